// POSIX: mkstemps creates the file with O_EXCL and mode 0600.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "os/print_tool_temp_file.h"

namespace vantrel::os {

namespace {
constexpr const char* kSuffix = ".bin";

std::string os_error(int code) {
  return std::string(strerror(code)) + " (os error " + std::to_string(code) + ")";
}
}  // namespace

// The six X's are the part mkstemps replaces; the folder, prefix and suffix stay as written.
std::filesystem::path TempPrintFile::pattern(const std::filesystem::path& folder) {
  return folder / (std::string("vantrel-print-XXXXXX") + kSuffix);
}

Result<TempPrintFile> TempPrintFile::create(const std::filesystem::path& folder,
                                            std::span<const std::uint8_t> bytes) {
  std::string name = pattern(folder).string();
  // The second argument is the suffix length, 4 for ".bin", so mkstemps fills only the X's before
  // it; it rewrites `name` in place to the path it created.
  int fd = mkstemps(name.data(), static_cast<int>(std::char_traits<char>::length(kSuffix)));
  if (fd < 0) return err(os_error(errno));
  // From here the object owns the path, so each early return below deletes the partly written
  // file.
  TempPrintFile file{std::filesystem::path(name)};
  std::size_t done = 0;
  // write may take fewer bytes than asked; the loop goes on from `done` until every byte is
  // written and retries after a signal.
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of zero bytes sets no errno, so it is reported as EIO.
      int code = n < 0 ? errno : EIO;
      ::close(fd);
      return err(os_error(code));  // `file` removes what was made
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return err(os_error(errno));
  return file;
}

}  // namespace vantrel::os
