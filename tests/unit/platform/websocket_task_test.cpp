/*
 * Tests the WebSocket client task and its supervisor in virtual time. A Harness wires a scripted
 * FakeConnector, a shared ManualClock, a console line recorder and a recording event target into
 * run_websocket_client, spawns the task on a strand, and drives the io_context by polling all
 * ready work and then moving the clock to the next pending deadline. Each test scripts connection
 * outcomes and frames up front. It then checks the console lines, the "websocket-status" events,
 * the shared connected cell and the virtual times at which the connector was called.
 */
#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <map>
#include <string>
#include <vector>

#include "platform/websocket_supervisor.h"
#include "platform/websocket_task.h"
#include "unit/platform/ws_fakes.h"

namespace vantrel::platform {
namespace {

using namespace vantrel::platform::testing;
using Step = FakeConnection::Step;

// Context URL for every harness task; attempt_line uses it unless another URL is given.
const std::string kUrl = "wss://msg.example/app/v1/web_socket/7/u1";
// Filtered out by task_lines because the heartbeat's first ping races with the other lines of a
// new connection.
const std::string kHeartbeatLine = "💓 发送心跳包";
// Exact line expected when nothing arrives within 10 s of a heartbeat ping; the silent-server test
// counts it once.
const std::string kAnswerTimeoutLine =
    "WebSocket错误: timeout: nothing received from the server within 10 s of a heartbeat ping";

using namespace std::chrono_literals;

// A print routine that takes `d` of the task's time.
Task<Status> slow_print(std::shared_ptr<WsClock> clock, std::chrono::seconds d, bool* started) {
  *started = true;
  // Sleeps on the shared virtual clock with an empty stop token, so the print only finishes once
  // Harness::run has advanced time by `d`.
  co_await clock->sleep_until(clock->now() + d, {});
  co_return Status{};
}

// For example, attempt_line(2) gives the URL line ending in "(尝试第 2 次)", the form the task writes
// before each connector call.
std::string attempt_line(int n, const std::string& url = kUrl) {
  return "WebSocket连接URL: " + url + " (尝试第 " + std::to_string(n) + " 次)";
}

// Sets `*done` only after run_websocket_client has returned, so the flag tells the harness the
// task's coroutine really finished; `done` must outlive the coroutine.
Task<void> run_and_mark(ConnectionContext context, WebSocketTaskDeps deps, std::stop_token stop,
                        bool* done) {
  co_await run_websocket_client(std::move(context), std::move(deps), stop);
  *done = true;
}

// Owns every fake for one task run; the task keeps references to its members, so the harness must
// outlive the io_context work it spawned.
struct Harness {
  asio::io_context io;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  FakeConnector connector;
  LineRecorder lines;
  std::shared_ptr<RecordingTarget> target = std::make_shared<RecordingTarget>();
  // Events sent through this handle land in `target`, where statuses() and payloads() read them.
  AppHandle app{target};
  // The task sets this true on success; most tests expect it false again after a loss.
  Cell<bool> connected = make_cell(false);
  Cell<std::vector<PrinterConfig>> printers = make_cell(std::vector<PrinterConfig>{});
  // Requested directly by a test, or by the connector once its scripted outcomes run out and
  // stop_when_done points here.
  std::stop_source stop;
  bool done = false;

  // Stamps each connector call with virtual time, so tests measure reconnect waits by subtracting
  // call times.
  Harness() { connector.clock = clock; }

  // Fresh deps per task; tests that push orders take a copy and replace print_order.
  WebSocketTaskDeps deps() {
    WebSocketTaskDeps d;
    d.connect = connector.connector();
    d.clock = clock;
    d.messages.console = lines.sink();
    d.messages.print_order = nullptr;
    return d;
  }
  // Outcomes are consumed in call order, one per connector call; a test scripting N outcomes sees
  // call N+1 fail with "refused".
  std::shared_ptr<FakeConnection> add_connection(std::vector<Step> steps = {}) {
    auto c = std::make_shared<FakeConnection>(std::move(steps));
    connector.outcomes.push_back({c, {}});
    return c;
  }
  void add_failure(std::string text) { connector.outcomes.push_back({nullptr, std::move(text)}); }
  void start() {
    // Spawned detached, so failures show only through the recorded lines and events; `done` is
    // shared, so one harness starts one task.
    asio::co_spawn(asio::make_strand(io),
                   run_and_mark({kUrl, app, connected, printers}, deps(), stop.get_token(), &done),
                   asio::detached);
  }
  // Runs every ready step; while nothing is ready, moves virtual time to the next deadline.
  void run(const std::function<bool()>& until = nullptr) {
    while (true) {
      // restart is required because poll leaves the io_context stopped once it runs out of ready
      // handlers.
      io.restart();
      io.poll();
      // Checked after each poll so the predicate sees the effect of all ready work; a finished
      // task ends the run even without a predicate.
      if (done || (until && until())) return;
      // Returns when no sleeper is left, e.g. when the task waits on a read that nothing will
      // feed.
      if (!clock->advance()) return;
    }
  }
  std::vector<std::string> statuses() {
    std::vector<std::string> out;
    // Each payload is JSON text, so parsing yields the bare status word such as "connected".
    for (auto& p : target->payloads("websocket-status")) out.push_back(Json::parse(p));
    return out;
  }
  // The console lines without the heartbeat's, whose place among the others is not fixed.
  std::vector<std::string> task_lines() {
    std::vector<std::string> out;
    for (auto& l : lines.lines())
      if (l != kHeartbeatLine) out.push_back(l);
    return out;
  }
  std::vector<std::string> waits() {
    std::vector<std::string> out;
    for (auto& l : lines.lines())
      if (l.rfind("等待 ", 0) == 0) out.push_back(l);
    return out;
  }
};

TEST(WebSocketTask, FirstAttemptAfterALossIsNumberedTwoAndComesFiveSecondsLater) {
  Harness h;
  h.add_connection({FakeConnection::end()});
  h.connector.stop_when_done = &h.stop;  // the attempt after the loss ends the test
  h.start();
  h.run();
  ASSERT_EQ(h.connector.calls.size(), 2u);
  // First call at 0 s, second at 5 s: the lost connection waits the initial 5 s before attempt 2.
  EXPECT_EQ(h.connector.calls[1].at - h.connector.calls[0].at, std::chrono::seconds(5));
  EXPECT_EQ(h.task_lines(), (std::vector<std::string>{attempt_line(1), "WebSocket连接成功",
                                                      "WebSocket连接断开，准备重连...",
                                                      "等待 5 秒后重连...", attempt_line(2)}));
  EXPECT_EQ(h.statuses(), (std::vector<std::string>{"connected", "disconnected"}));
  EXPECT_FALSE(h.connected->get());
}

TEST(WebSocketTask, GivesUpAfter999AttemptsAnd998WaitsInVirtualTime) {
  Harness h;  // every attempt fails
  h.start();
  h.run();
  ASSERT_TRUE(h.done);
  EXPECT_EQ(h.connector.calls.size(), 999u);
  auto waits = h.waits();
  ASSERT_EQ(waits.size(), 998u);
  EXPECT_EQ(std::vector<std::string>(waits.begin(), waits.begin() + 6),
            (std::vector<std::string>{"等待 5 秒后重连...", "等待 10 秒后重连...",
                                      "等待 20 秒后重连...", "等待 40 秒后重连...",
                                      "等待 60 秒后重连...", "等待 60 秒后重连..."}));
  EXPECT_EQ(waits.back(), "等待 60 秒后重连...");
  // Waits of 5+10+20+40 = 75 s, then 994 waits capped at 60 s = 59 640 s, totalling 59 715 s
  // across the 998 waits.
  EXPECT_EQ(h.clock->elapsed(), std::chrono::seconds(59'715));
  auto lines = h.lines.lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 3], attempt_line(999));
  EXPECT_EQ(lines[lines.size() - 2], "WebSocket连接失败: refused");
  EXPECT_EQ(lines.back(), "WebSocket重连次数已达上限 (999), 停止重连");
  auto statuses = h.statuses();
  // 999 "failed" statuses, one per refused attempt, plus one more when the limit is reached.
  EXPECT_EQ(statuses.size(), 1000u);  // one per failed attempt, then the limit
  EXPECT_TRUE(std::all_of(statuses.begin(), statuses.end(), [](auto& s) { return s == "failed"; }));
  EXPECT_FALSE(h.connected->get());
}

TEST(WebSocketTask, ASuccessfulConnectionResetsTheWaitAndTheCount) {
  Harness h;
  h.add_failure("a");
  h.add_failure("b");
  h.add_failure("c");
  h.add_connection({FakeConnection::close()});
  h.connector.stop_when_done = &h.stop;
  h.start();
  h.run();
  // Doubling 5, 10, 20 across the failures, then back to 5 after the successful connection closes.
  EXPECT_EQ(h.waits(), (std::vector<std::string>{"等待 5 秒后重连...", "等待 10 秒后重连...",
                                                 "等待 20 秒后重连...", "等待 5 秒后重连..."}));
  EXPECT_EQ(h.lines.count(attempt_line(2)), 2u);  // once in the failure series, once after the loss
  EXPECT_EQ(h.lines.lines().back(), attempt_line(2));
  // The close frame adds a "disconnected" of its own before the loss adds another, as in the
  // close_frame row below.
  EXPECT_EQ(h.statuses(), (std::vector<std::string>{"failed", "failed", "failed", "connected",
                                                    "disconnected", "disconnected"}));
}

struct EndingCase {
  const char* name;
  Step step;
  std::vector<std::string> lines_after_success;
  std::vector<std::string> statuses;
};

class ReadLoopEnding : public ::testing::TestWithParam<EndingCase> {};

TEST_P(ReadLoopEnding, GivesItsLinesAndEvents) {
  Harness h;
  // The binary frame comes first and must add no console line, since the expected lines after
  // success hold only the ending's.
  h.add_connection({FakeConnection::binary("\x01\x02"), GetParam().step});
  h.connector.stop_when_done = &h.stop;
  h.start();
  h.run();
  auto lines = h.task_lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[1], "WebSocket连接成功");
  // Drops the URL and success lines at the front and the wait and next-attempt lines at the end.
  std::vector<std::string> after(lines.begin() + 2, lines.end() - 2);  // up to the wait
  EXPECT_EQ(after, GetParam().lines_after_success);
  EXPECT_EQ(h.statuses(), GetParam().statuses);
  EXPECT_FALSE(h.connected->get());
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReadLoopEnding,
    ::testing::Values(EndingCase{"close_frame",
                                 FakeConnection::close(),
                                 {"WebSocket连接被服务器关闭", "WebSocket连接断开，准备重连..."},
                                 {"connected", "disconnected", "disconnected"}},
                      EndingCase{"read_error",
                                 FakeConnection::error("boom"),
                                 {"WebSocket错误: boom", "WebSocket连接断开，准备重连..."},
                                 {"connected", "error", "disconnected"}},
                      EndingCase{"end_of_stream",
                                 FakeConnection::end(),
                                 {"WebSocket连接断开，准备重连..."},
                                 {"connected", "disconnected"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WebSocketTask, ControlFramesAreWrittenAndPingsAnsweredWithTheSamePayload) {
  Harness h;
  auto conn = h.add_connection({FakeConnection::ping("abc"), FakeConnection::pong("xyz"),
                                FakeConnection::ping(""), FakeConnection::close()});
  h.connector.stop_when_done = &h.stop;
  h.start();
  h.run();
  auto lines = h.task_lines();
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.begin() + 5),
            (std::vector<std::string>{"💓 收到Ping，发送Pong响应", "💓 收到Pong响应",
                                      "💓 收到Ping，发送Pong响应"}));
  // The fake records a pong for each ping it reads; the empty payload is echoed too.
  EXPECT_EQ(conn->pongs(), (std::vector<std::string>{"abc", ""}));
}

TEST(WebSocketTask, HeartbeatPingsAtOnceThenEveryThirtySecondsAndStopsAfterAFailedSend) {
  Harness h;
  auto conn = h.add_connection();  // only the Pongs arrive
  conn->answer_pings();
  h.start();
  // The first ping goes out as soon as the connection is up, at virtual time zero.
  h.run([&] { return conn->pings().size() >= 1; });
  EXPECT_EQ(h.clock->elapsed(), std::chrono::seconds(0));
  EXPECT_EQ(conn->pings(), std::vector<std::string>{""});
  EXPECT_TRUE(h.connected->get());
  h.run([&] { return conn->pings().size() >= 3; });
  // Pings at 0, 30 and 60 s; with answer_pings each is followed by a Pong, so no timeout
  // interrupts them.
  EXPECT_EQ(h.clock->elapsed(), std::chrono::seconds(60));
  EXPECT_EQ(h.lines.count(kHeartbeatLine), 3u);

  conn->fail_pings();
  // The ping at 90 s fails to send; the run then stops because advance finds no sleeper left.
  h.run();  // the failed send ends the heartbeat; then nothing is left to wake
  EXPECT_EQ(conn->pings().size(), 4u);
  EXPECT_EQ(h.lines.count("❌ 心跳发送失败，连接可能已断开"), 1u);
  EXPECT_EQ(h.clock->elapsed(), std::chrono::seconds(90));
  // The connection goes on until the read side reports its end.
  EXPECT_TRUE(h.connected->get());
  EXPECT_EQ(h.statuses(), std::vector<std::string>{"connected"});
  EXPECT_FALSE(h.done);

  h.connector.stop_when_done = &h.stop;
  conn->push(FakeConnection::close());
  h.run();
  // The close frame and the following loss each report "disconnected".
  EXPECT_EQ(h.statuses(), (std::vector<std::string>{"connected", "disconnected", "disconnected"}));
}

TEST(WebSocketTask, HeartbeatDeliversOverdueTicksOneAfterAnother) {
  asio::io_context io;
  auto conn = std::make_shared<FakeConnection>();
  auto sender = std::make_shared<WsSender>(conn);
  auto clock = std::make_shared<ManualClock>();
  LineRecorder lines;
  std::stop_source stop;
  asio::co_spawn(io,
                 run_heartbeat(sender, clock, heartbeat_interval, lines.sink(), stop.get_token()),
                 asio::detached);
  // One poll is enough for the immediate ping, before any time passes.
  io.poll();
  EXPECT_EQ(conn->pings().size(), 1u);
  // Time jumps to 95 s while the heartbeat waits: the ticks of 30, 60 and 90 s all go out now,
  // none skipped, and the next one waits for 120 s.
  clock->jump_to(std::chrono::seconds(95));
  io.restart();
  io.poll();
  EXPECT_EQ(conn->pings().size(), 4u);
  EXPECT_EQ(lines.count("💓 发送心跳包"), 4u);
  // Only the 120 s tick is left pending, proving the ticks at 30, 60 and 90 s were not re-queued.
  EXPECT_TRUE(clock->advance());
  EXPECT_EQ(clock->elapsed(), std::chrono::seconds(120));
  // Stops the heartbeat and polls so the coroutine ends before the fakes and io_context are
  // destroyed.
  stop.request_stop();
  io.restart();
  io.poll();
}

TEST(WebSocketTask, AStoppedTaskDropsItsConnectionAndWritesNothingMore) {
  Harness h;
  auto conn = h.add_connection();
  h.start();
  h.run([&] { return h.connected->get(); });
  auto before = h.task_lines();
  h.stop.request_stop();
  h.run();
  EXPECT_TRUE(h.done);
  EXPECT_TRUE(conn->aborted());
  // After the stop, neither a disconnect line nor a reconnect attempt is written.
  EXPECT_EQ(h.task_lines(), before);
  EXPECT_EQ(h.statuses(), std::vector<std::string>{"connected"});
}

TEST(WebSocketTask, AServerThatAnswersPingsStaysConnectedIndefinitely) {
  Harness h;
  auto conn = h.add_connection();
  conn->answer_pings();
  h.start();
  h.run([&] { return h.clock->elapsed() >= 24h; });
  // 24 h is 2880 periods of 30 s, plus the ping at time zero: 2881 pings.
  EXPECT_EQ(conn->pings().size(), 2881u);
  EXPECT_EQ(h.statuses(), std::vector<std::string>{"connected"});
  EXPECT_TRUE(h.connected->get());
  EXPECT_EQ(h.lines.count_prefix("WebSocket错误: "), 0u);
}

TEST(WebSocketTask, ASilentServerIsLeftTenSecondsAfterTheFirstUnansweredPing) {
  Harness h;
  auto conn = h.add_connection();
  conn->answer_pings();
  h.connector.stop_when_done = &h.stop;  // the attempt after the loss ends the test
  h.start();
  // Time reaches 60 s with the pings of 0, 30 and 60 s each answered.
  h.run([&] { return h.clock->elapsed() >= 60s; });  // pings of 0, 30 and 60 s answered
  conn->answer_pings(false);                         // the platform freezes
  h.run([&] { return h.clock->elapsed() >= 1h; });
  EXPECT_EQ(h.lines.count(kAnswerTimeoutLine), 1u);
  EXPECT_EQ(h.statuses(), (std::vector<std::string>{"connected", "error", "disconnected"}));
  EXPECT_TRUE(conn->aborted());
  ASSERT_EQ(h.connector.calls.size(), 2u);
  // Unanswered ping at 90 s, left at 100 s, the next attempt after the usual 5 s.
  EXPECT_EQ(h.connector.calls[1].at - h.connector.calls[0].at, 105s);
}

TEST(WebSocketTask, TimeSpentHandlingAMessageIsNotCountedAgainstTheServer) {
  // A pushed order prints for 45 s; the Pong to the ping of 30 s waits unread until then.
  Harness h;
  bool printing = false;
  auto conn = h.add_connection({FakeConnection::text(order_array_text("FULL-1"))});
  conn->answer_pings();
  auto deps = h.deps();
  // The print takes 45 s of virtual time while the read side cannot reach the Pong; no timeout or
  // error must result.
  deps.messages.print_order = [&](AppHandle, Cell<std::vector<PrinterConfig>>, OrderData) {
    return slow_print(h.clock, 45s, &printing);
  };
  asio::co_spawn(
      asio::make_strand(h.io),
      run_and_mark({kUrl, h.app, h.connected, h.printers}, deps, h.stop.get_token(), &h.done),
      asio::detached);
  // Ten virtual minutes, well past the print and several heartbeat periods.
  h.run([&] { return h.clock->elapsed() >= 10min; });
  EXPECT_TRUE(printing);
  EXPECT_EQ(h.target->payloads("new-order").size(), 1u);
  EXPECT_EQ(h.statuses(), std::vector<std::string>{"connected"});
  EXPECT_EQ(h.lines.count_prefix("WebSocket错误: "), 0u);
}

TEST(WebSocketSupervisor, ASecondSignInHandlesWhatTheFirstConnectionHadReceived) {
  // While the first connection prints a pushed order, twenty notices wait behind it and the user
  // signs in again.
  Harness h;
  std::vector<Step> steps{FakeConnection::text(order_array_text("FULL-1"))};
  // Distinct notices "Order: 10001" to "Order: 10020", so the map below can count each one
  // separately.
  for (int i = 1; i <= 20; ++i)
    steps.push_back(FakeConnection::text("Order: " + std::to_string(10000 + i)));
  auto first = h.add_connection(steps);
  auto second = h.add_connection();
  bool printing = false;
  auto deps = h.deps();
  deps.messages.print_order = [&](AppHandle, Cell<std::vector<PrinterConfig>>, OrderData) {
    return slow_print(h.clock, 60s, &printing);
  };
  const std::string url2 = "wss://msg.example/app/v1/web_socket/7/u2";
  WebSocketSupervisor supervisor(h.io.get_executor(), deps);
  supervisor.replace({kUrl, h.app, h.connected, h.printers});
  // Stops once the print has started; it then sleeps 60 s of virtual time with the notices still
  // queued.
  h.run([&] { return printing; });
  supervisor.replace({url2, h.app, h.connected, h.printers});
  h.run([&] { return h.connector.calls.size() == 2 && h.connected->get(); });
  std::map<std::string, int> announced;
  for (auto& p : h.target->payloads("new-order-notification")) ++announced[p];
  EXPECT_EQ(announced.size(), 20u);
  // Each notice announced exactly once, neither dropped by the replaced connection nor repeated by
  // the new one.
  for (auto& [payload, n] : announced) EXPECT_EQ(n, 1) << payload;
  EXPECT_EQ(h.target->payloads("new-order").size(), 1u);
  EXPECT_TRUE(first->aborted());
  ASSERT_EQ(h.connector.calls.size(), 2u);
  EXPECT_EQ(h.connector.calls[1].url, url2);
  // The new task's first call waits until the print of the first connection has finished.
  EXPECT_EQ(h.connector.calls[1].at - h.connector.calls[0].at, 60s);  // after the hand-over
  EXPECT_EQ(h.lines.count("WebSocket连接断开，准备重连..."), 0u);
  // Stops the supervisor and runs to the end so no task outlives the harness.
  supervisor.stop();
  h.run();
}

TEST(WebSocketSupervisor, ASecondSignInReplacesTheFirstTask) {
  Harness h;
  auto first = h.add_connection();
  auto second = h.add_connection();
  const std::string url2 = "wss://msg.example/app/v1/web_socket/7/u2";
  {
    // Scoped so that the supervisor's destruction at the block end can be checked to stop the
    // second task.
    WebSocketSupervisor supervisor(h.io.get_executor(), h.deps());
    supervisor.replace({kUrl, h.app, h.connected, h.printers});
    h.run([&] { return h.connector.calls.size() == 1 && h.connected->get(); });
    supervisor.replace({url2, h.app, h.connected, h.printers});
    h.run([&] { return h.connector.calls.size() == 2; });
    // Runs until the second connection has sent its first heartbeat ping.
    h.run([&] { return second->pings().size() >= 1; });
    EXPECT_TRUE(first->aborted());
    EXPECT_FALSE(second->aborted());
    EXPECT_EQ(h.connector.calls[1].url, url2);
    // The first task ended silently: no disconnect line or event of its own.
    EXPECT_EQ(h.task_lines(),
              (std::vector<std::string>{attempt_line(1), "WebSocket连接成功", attempt_line(1, url2),
                                        "WebSocket连接成功"}));
    EXPECT_EQ(h.statuses(), (std::vector<std::string>{"connected", "connected"}));
    EXPECT_TRUE(h.connected->get());
    // Only the ping at time zero; no virtual time passed before the first task was replaced.
    EXPECT_EQ(first->pings().size(), 1u);  // its heartbeat stopped with it
  }
  h.run();  // the supervisor's end stops the second task too
  EXPECT_TRUE(second->aborted());
}

}  // namespace
}  // namespace vantrel::platform
