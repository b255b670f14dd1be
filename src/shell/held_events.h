// Events emitted while no page of a window listens (its web process crashed, or the page is
// reloading): kept, bounded, and handed to the next page in the order they were emitted, once
// that page says it is ready for them. Pure: no GTK here.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace vantrel::shell {

struct HeldEvent {
  std::uint64_t seq = 0;  // emission order, across all events of the run
  std::chrono::steady_clock::time_point at;
  std::string event;
  std::string payload_json;
  int attempts = 0;  // deliveries that failed so far
};

class HeldEvents {
 public:
  static constexpr std::size_t kMaxEvents = 100;
  static constexpr std::chrono::seconds kMaxAge{60};

  // Keeps `held` in emission order; beyond kMaxEvents the oldest is dropped and counted.
  void hold(HeldEvent held);

  struct Taken {
    std::vector<HeldEvent> events;  // oldest first
    std::size_t dropped = 0;        // too many or too old since the last take
  };
  // Everything held that is at most kMaxAge old at `now`; the store is empty afterwards.
  Taken take(std::chrono::steady_clock::time_point now);

  bool empty() const { return events_.empty(); }
  std::size_t size() const { return events_.size(); }

 private:
  std::deque<HeldEvent> events_;
  std::size_t dropped_ = 0;
};

}  // namespace vantrel::shell
