/*
 * Opens files through wide-character calls. The append opener gets a shared handle from
 * CreateFileW and turns it into a C stream in two steps, each undoing the one before on failure.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <string>

#include "os/file_open.h"

namespace vantrel::os {

Result<File> open_file(const std::filesystem::path& path, const char* mode) {
  // Widened byte by byte, which holds for fopen's ASCII mode letters.
  std::wstring wmode(mode, mode + std::char_traits<char>::length(mode));
  File f(_wfopen(path.c_str(), wmode.c_str()));
  if (!f) return err(errno_message(errno));
  return f;
}

Result<File> open_for_append(const std::filesystem::path& path) {
  HANDLE h = CreateFileW(path.c_str(), FILE_APPEND_DATA,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  // CreateFileW reports through GetLastError, so this text uses the system category, not errno.
  if (h == INVALID_HANDLE_VALUE) return err(std::system_category().message(GetLastError()));
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_APPEND | _O_BINARY);
  if (fd == -1) {
    CloseHandle(h);
    return err(errno_message(errno));
  }
  // From here the descriptor owns the handle, so a failure closes the descriptor, not the handle.
  File f(_fdopen(fd, "ab"));
  if (!f) {
    int saved = errno;
    _close(fd);
    return err(errno_message(saved));
  }
  return f;
}

}  // namespace vantrel::os
