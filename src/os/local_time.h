// The wall-clock reading of a moment under the system's time-zone rules.
#pragma once

#include <ctime>

namespace vantrel::os {

// Safe to call from any thread, unlike std::localtime; a moment the system cannot convert gives
// an all-zero reading.
std::tm local_time_of(std::time_t t);

}  // namespace vantrel::os
