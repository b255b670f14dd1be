#include "os/open_files.h"

namespace vantrel::os {

Result<std::uint64_t> open_files_limit() {
  return std::uint64_t{0};
}

// Windows sockets and file handles have no per-process soft limit to lift.
Result<OpenFilesLimit> raise_open_files_limit() {
  return OpenFilesLimit{};
}

}  // namespace vantrel::os
