// Keeps a flood of one kind of log line (calls refused by the bridge) from filling the log: the
// first few lines of a burst are written, the rest only counted, and the count is written as one
// summary line per period for as long as the flood lasts. Pure: the caller supplies the time
// and runs the period's timer.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

namespace vantrel::shell {

class LineLimiter {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kBurst = 5;
  static constexpr std::chrono::seconds kPeriod{60};

  // Whether this line may be written; when not, it is counted for the next summary.
  bool admit(Clock::time_point now);
  // Called once per period while lines are being held back: the count to write as the summary
  // (nothing when none was held back in that period, and the timer may stop).
  std::optional<std::size_t> end_period(Clock::time_point now);
  // Whether lines are being held back, so a period timer must run.
  bool holding_back() const { return suppressed_ > 0 || flooding_; }

 private:
  std::optional<Clock::time_point> burst_start_;
  std::size_t written_ = 0;
  std::size_t suppressed_ = 0;
  bool flooding_ = false;  // a summary was written in the last period: no new burst yet
};

}  // namespace vantrel::shell
