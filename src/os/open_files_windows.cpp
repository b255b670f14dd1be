#include "os/open_files.h"

namespace vantrel::os {

// Windows sockets and file handles have no per-process soft limit to lift.
Result<OpenFilesLimit> raise_open_files_limit() {
  return OpenFilesLimit{};
}

}  // namespace vantrel::os
