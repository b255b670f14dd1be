/*
 * Converts with localtime_s, result first unlike localtime_r, into a zeroed tm.
 */
#include "os/local_time.h"

namespace vantrel::os {

std::tm local_time_of(std::time_t t) {
  std::tm tm{};
  localtime_s(&tm, &t);
  return tm;
}

}  // namespace vantrel::os
