#include "shell/line_limiter.h"

namespace vantrel::shell {

bool LineLimiter::admit(Clock::time_point now) {
  // A quiet period ends the burst: the next refusals are written again.
  if (!flooding_ && suppressed_ == 0 && (!burst_start_ || now - *burst_start_ >= kPeriod)) {
    burst_start_ = now;
    written_ = 0;
  }
  if (!flooding_ && written_ < kBurst) {
    ++written_;
    return true;
  }
  ++suppressed_;
  return false;
}

std::optional<std::size_t> LineLimiter::end_period(Clock::time_point now) {
  if (suppressed_ == 0) {
    flooding_ = false;
    return std::nullopt;
  }
  const std::size_t count = suppressed_;
  suppressed_ = 0;
  flooding_ = true;
  burst_start_ = now;
  return count;
}

}  // namespace vantrel::shell
