// 500 orders pushed in bursts while the platform drops the connection at a fixed interval:
// every order is printed exactly once on each enabled queue, in the order pushed. Like a real
// platform, the sandbox delivers again, after the reconnection, the orders the program never
// received (those still in flight when the connection went down).
#include <cstdlib>

#include "printing/receipt_builder.h"
#include "soak/soak_support.h"

namespace vantrel::soak {
namespace {

int env_int(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v ? std::atoi(v) : fallback;
}

std::string order_id(int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "SOAK-%04d", i);
  return buf;
}

// Order ids of the new-order events, in arrival order.
std::vector<std::string> delivered_ids(const EventLog& events) {
  std::vector<std::string> ids;
  for (const auto& p : events.payloads("new-order"))
    ids.push_back(Json::parse(p).value("order_id", ""));
  return ids;
}

using OrderBurstSoak = SoakTest;

TEST_F(OrderBurstSoak, EveryOrderIsPrintedOnceAndInOrderAcrossDrops) {
  const int total = env_int("VANTREL_SOAK_ORDERS", 500);
  const int burst = env_int("VANTREL_SOAK_BURST", 25);
  const auto drop_every = std::chrono::milliseconds(env_int("VANTREL_SOAK_DROP_MS", 1000));
  const auto burst_gap = std::chrono::milliseconds(env_int("VANTREL_SOAK_GAP_MS", 200));

  std::vector<OrderData> orders;
  for (int i = 1; i <= total; ++i) orders.push_back(e2e::sample_order(order_id(i), i));
  printers->set({{kQueue58, 58, true, true, 0}, {kQueue80, 80, false, true, 1}});
  e2e::CaptureDir q58(capture(), kQueue58), q80(capture(), kQueue80);

  start_task();
  ASSERT_TRUE(ws->wait_for_sessions(1, 60s));

  std::atomic<bool> pushing{true};
  std::atomic<int> drops{0};
  std::thread dropper([&] {
    auto next = std::chrono::steady_clock::now() + drop_every;
    while (pushing) {
      std::this_thread::sleep_for(10ms);
      if (std::chrono::steady_clock::now() < next) continue;
      next += drop_every;
      if (ws->drop()) ++drops;
    }
  });

  // Generous: a small machine shared with other work may take several times the usual minute.
  const auto deadline = std::chrono::steady_clock::now() + 420s;
  std::size_t session = 0;
  int next = 0;    // the first order not yet sent on the current connection
  int resent = 0;  // sent on a connection that went down before they were received
  while (static_cast<int>(events->count("new-order")) < total &&
         std::chrono::steady_clock::now() < deadline) {
    // A new connection: everything received on the old one has been handled by now (its read
    // loop ended before the task reconnected), so what was not received is sent again.
    if (ws->session_count() != session) {
      session = ws->session_count();
      const int received = static_cast<int>(events->count("new-order"));
      resent += std::max(0, next - received);
      next = received;
    }
    const auto sessions = ws->sessions();
    if (sessions.empty() || sessions.back().ended) {
      std::this_thread::sleep_for(5ms);
      continue;
    }
    const int end = std::min(total, next + burst);
    for (; next < end; ++next) {
      if (!ws->send_text(e2e::order_array_text(orders[next]))) break;
    }
    eventually(
        [&] {
          return static_cast<int>(events->count("new-order")) >= next ||
                 ws->session_count() != session;
        },
        30s);
    std::this_thread::sleep_for(burst_gap);
  }
  pushing = false;
  dropper.join();

  const std::vector<std::string> ids = delivered_ids(*events);
  std::vector<std::string> want;
  for (const auto& o : orders) want.push_back(o.order_id);
  EXPECT_EQ(ids, want) << "new-order events must name every order once, in order";
  EXPECT_GE(drops.load(), 3) << "the connection should have been dropped during the run";
  EXPECT_GE(ws->session_count(), 4u);
  EXPECT_EQ(events->count("print-error"), 0u);

  ASSERT_TRUE(eventually(
      [&] { return q58.pending() >= orders.size() && q80.pending() >= orders.size(); }, 240s));
  std::this_thread::sleep_for(500ms);  // a duplicate would have landed by now
  auto jobs58 = q58.take();
  auto jobs80 = q80.take();
  ASSERT_EQ(jobs58.size(), orders.size());
  ASSERT_EQ(jobs80.size(), orders.size());
  int mismatches = 0;
  for (std::size_t i = 0; i < orders.size(); ++i) {
    mismatches += jobs58[i] != *format_receipt(orders[i], 58, 0);
    mismatches += jobs80[i] != *format_receipt(orders[i], 80, 1);
  }
  EXPECT_EQ(mismatches, 0) << "captured receipts differ from the orders in push order";
  std::printf("soak: %d orders, %d drops, %zu connections, %d sent again\n", total, drops.load(),
              ws->session_count(), resent);
}

}  // namespace
}  // namespace vantrel::soak
