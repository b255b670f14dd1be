// The number of files and sockets the program may hold open at once. The usual soft limit on
// Linux (1,024) is far below what the system allows, and a burst of platform calls, printer
// connections and the web view's own files can reach it; start-up lifts it as far as allowed.
#pragma once

#include <cstdint>
#include <limits>

#include "common/result.h"

namespace vantrel::os {

struct OpenFilesLimit {
  std::uint64_t before = 0;  // the soft limit the program was started with
  std::uint64_t after = 0;   // the soft limit now in force
};

// A soft limit of "unlimited" reads as this.
inline constexpr std::uint64_t kNoOpenFilesLimit = std::numeric_limits<std::uint64_t>::max();

// The soft limit now in force: kNoOpenFilesLimit when unlimited, 0 on a system without such a
// limit (Windows). The error names the failed step and the system's reason.
Result<std::uint64_t> open_files_limit();

// Raises the soft limit to the hard limit. On a system without such a limit (Windows) nothing
// changes and both numbers are 0. The error names the failed step and the system's reason.
Result<OpenFilesLimit> raise_open_files_limit();

}  // namespace vantrel::os
