#include "shell/held_events.h"

#include <algorithm>

namespace vantrel::shell {

void HeldEvents::hold(HeldEvent held) {
  // A delivery that failed comes back after later events were held: keep emission order.
  auto at = std::upper_bound(events_.begin(), events_.end(), held.seq,
                             [](std::uint64_t seq, const HeldEvent& e) { return seq < e.seq; });
  events_.insert(at, std::move(held));
  while (events_.size() > kMaxEvents) {
    events_.pop_front();
    ++dropped_;
  }
}

HeldEvents::Taken HeldEvents::take(std::chrono::steady_clock::time_point now) {
  Taken taken;
  taken.dropped = dropped_;
  dropped_ = 0;
  for (auto& e : events_) {
    if (now - e.at > kMaxAge) {
      ++taken.dropped;
    } else {
      taken.events.push_back(std::move(e));
    }
  }
  events_.clear();
  return taken;
}

}  // namespace vantrel::shell
