/*
 * Converts with the reentrant localtime_r into a zeroed tm, ignoring its result.
 */
#include "os/local_time.h"

namespace vantrel::os {

std::tm local_time_of(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

}  // namespace vantrel::os
