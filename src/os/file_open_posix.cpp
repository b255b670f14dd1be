/*
 * Opens files through narrow paths. The append opener creates new files with mode 0600, then wraps
 * the descriptor in a stream.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "os/file_open.h"

namespace vantrel::os {

Result<File> open_file(const std::filesystem::path& path, const char* mode) {
  File f(std::fopen(path.c_str(), mode));
  if (!f) return err(errno_message(errno));
  return f;
}

Result<File> open_for_append(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd == -1) return err(errno_message(errno));
  File f(::fdopen(fd, "a"));
  if (!f) {
    // errno is saved first because close may overwrite it.
    int saved = errno;
    ::close(fd);
    return err(errno_message(saved));
  }
  return f;
}

}  // namespace vantrel::os
