/*
 * Reads and lifts RLIMIT_NOFILE; each failure names its step along with strerror's text.
 */
#include <sys/resource.h>

#include <cerrno>
#include <cstring>

#include "os/open_files.h"

namespace vantrel::os {

Result<std::uint64_t> open_files_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
    return err(std::string("read the open-files limit: ") + std::strerror(errno));
  // RLIM_INFINITY becomes the sentinel rather than its raw value.
  if (limit.rlim_cur == RLIM_INFINITY) return kNoOpenFilesLimit;
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

Result<OpenFilesLimit> raise_open_files_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
    return err(std::string("read the open-files limit: ") + std::strerror(errno));
  // Both numbers start at the current soft limit, so the early return reports no change.
  OpenFilesLimit out{limit.rlim_cur, limit.rlim_cur};
  // Already at the hard limit, so setrlimit is skipped.
  if (limit.rlim_cur == limit.rlim_max) return out;
  limit.rlim_cur = limit.rlim_max;
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
    return err(std::string("raise the open-files limit: ") + std::strerror(errno));
  out.after = limit.rlim_cur;
  return out;
}

}  // namespace vantrel::os
