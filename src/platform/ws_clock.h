// Time as the connection task sees it: the reconnection waits and the heartbeat's ticks. The
// real clock sleeps on a steady timer; tests run the task in virtual time.
#pragma once

#include <chrono>
#include <memory>
#include <stop_token>

#include "runtime/runtime.h"

namespace vantrel::platform {

class WsClock {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  virtual ~WsClock() = default;
  virtual time_point now() = 0;
  // Completes at `deadline` (at once when it has passed), or as soon as a stop is requested.
  virtual runtime::Task<void> sleep_until(time_point deadline, std::stop_token stop) = 0;
};

std::shared_ptr<WsClock> make_steady_clock();

}  // namespace vantrel::platform
