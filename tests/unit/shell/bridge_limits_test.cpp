#include <gtest/gtest.h>

#include "shell/held_events.h"
#include "shell/line_limiter.h"

using namespace vantrel::shell;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;
const Clock::time_point t0 = Clock::time_point() + 1000h;

HeldEvent event(std::uint64_t seq, Clock::time_point at) {
  return HeldEvent{seq, at, "new-order-notification",
                   "{\"order_id\":\"" + std::to_string(seq) + "\"}", 0};
}

std::vector<std::uint64_t> seqs(const std::vector<HeldEvent>& events) {
  std::vector<std::uint64_t> out;
  for (const auto& e : events) out.push_back(e.seq);
  return out;
}

TEST(HeldEvents, HandedOverInEmissionOrderOnce) {
  HeldEvents held;
  held.hold(event(2, t0));
  held.hold(event(3, t0));
  held.hold(event(1, t0));  // a delivery that failed after 2 and 3 were held
  held.hold(event(4, t0));
  auto taken = held.take(t0 + 1s);
  EXPECT_EQ(seqs(taken.events), (std::vector<std::uint64_t>{1, 2, 3, 4}));
  EXPECT_EQ(taken.dropped, 0u);
  EXPECT_EQ(taken.events[0].payload_json, R"({"order_id":"1"})");
  EXPECT_TRUE(held.empty());
  EXPECT_TRUE(held.take(t0 + 2s).events.empty());
}

TEST(HeldEvents, BoundedByCountAndAge) {
  HeldEvents held;
  for (std::uint64_t i = 1; i <= HeldEvents::kMaxEvents + 7; ++i) held.hold(event(i, t0));
  EXPECT_EQ(held.size(), HeldEvents::kMaxEvents);
  auto taken = held.take(t0 + 5s);
  ASSERT_EQ(taken.events.size(), HeldEvents::kMaxEvents);
  EXPECT_EQ(taken.events.front().seq, 8u);  // the newest are kept
  EXPECT_EQ(taken.events.back().seq, HeldEvents::kMaxEvents + 7);
  EXPECT_EQ(taken.dropped, 7u);

  held.hold(event(1, t0));
  held.hold(event(2, t0 + 30s));
  held.hold(event(3, t0 + 61s));
  taken = held.take(t0 + 61s);
  EXPECT_EQ(seqs(taken.events), (std::vector<std::uint64_t>{2, 3}));
  EXPECT_EQ(taken.dropped, 1u);
}

// A flood of refusals: the first few lines, then one summary per period with the count, and a
// fresh burst only after a quiet period.
TEST(LineLimiter, FirstFewThenOneSummaryPerPeriod) {
  LineLimiter limiter;
  int written = 0;
  for (int i = 0; i < 1723; ++i)
    written += limiter.admit(t0 + std::chrono::milliseconds(i)) ? 1 : 0;
  EXPECT_EQ(written, static_cast<int>(LineLimiter::kBurst));
  EXPECT_TRUE(limiter.holding_back());
  EXPECT_EQ(limiter.end_period(t0 + 60s), std::optional<std::size_t>(1723 - LineLimiter::kBurst));

  // The flood goes on: nothing written one by one, only the next summary.
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(limiter.admit(t0 + 61s));
  EXPECT_EQ(limiter.end_period(t0 + 120s), std::optional<std::size_t>(10));
  // A quiet period ends the flood; the next refusals are written again.
  EXPECT_EQ(limiter.end_period(t0 + 180s), std::nullopt);
  EXPECT_FALSE(limiter.holding_back());
  EXPECT_TRUE(limiter.admit(t0 + 181s));
}

TEST(LineLimiter, FewRefusalsAreAllWritten) {
  LineLimiter limiter;
  for (int round = 0; round < 3; ++round) {
    for (std::size_t i = 0; i < LineLimiter::kBurst; ++i) {
      EXPECT_TRUE(limiter.admit(t0 + std::chrono::minutes(2 * round) + std::chrono::seconds(i)));
    }
  }
  EXPECT_FALSE(limiter.holding_back());
}

}  // namespace
