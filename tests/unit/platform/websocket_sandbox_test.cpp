/*
 * Drives the WebSocket task against the sandbox message server of SandboxWsTest: start_task opens
 * a connection, the server's wait helpers synchronise with it, and statuses() and lines give the
 * page's status events and the console lines. The cases cover the handshake and first heartbeat,
 * ping answers, text and binary messages, a server close, a drop, a stalled server, refused
 * connections, a wrong certificate and a connect time limit. Replacement through
 * WebSocketSupervisor is checked on its own and in the middle of a stream of notices. Two
 * parameter tables cover what the peer does after its Close frame and which protocol errors end a
 * read.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio.hpp>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "platform/websocket_supervisor.h"
#include "unit/platform/ws_sandbox_fixture.h"

namespace vantrel::platform::testing {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

TEST_F(SandboxWsTest, OpensWithABareHandshakeAndPingsAtOnce) {
  // The user part is percent-encoded; the server decodes it, so the session's user reads "u/1 x".
  start_task("u%2F1%20x");
  ASSERT_TRUE(server->wait_for_sessions(1, 10s));
  ASSERT_TRUE(server->wait_for_pings(1, 10s));  // the first heartbeat, without waiting a period
  auto s = server->sessions().front();
  EXPECT_EQ(s.user, "u/1 x");
  EXPECT_EQ(s.pings, Strings{""});
  // The handshake must carry none of these headers.
  for (auto& [name, value] : s.headers) {
    EXPECT_NE(name, "user-agent");
    EXPECT_NE(name, "authorization");
    EXPECT_NE(name, "sec-websocket-protocol");
    EXPECT_NE(name, "sec-websocket-extensions");
  }
  EXPECT_TRUE(eventually([&] { return connected->get(); }));
  // The first console line names the URL and counts attempts from 1; a reconnect gives attempt 2,
  // as the close test checks.
  EXPECT_EQ(lines.lines().front(),
            "WebSocket连接URL: " + server->url("u%2F1%20x") + " (尝试第 1 次)");
  EXPECT_TRUE(eventually([&] { return lines.count("💓 发送心跳包") == 1; }));
}

TEST_F(SandboxWsTest, APingIsAnsweredByOnePongWithTheSamePayload) {
  start_task();
  ASSERT_TRUE(server->wait_for_sessions(1, 10s));
  ASSERT_TRUE(server->ping("abc"));
  ASSERT_TRUE(server->wait_for_pongs(1, 10s));
  ASSERT_TRUE(server->ping(""));
  ASSERT_TRUE(server->wait_for_pongs(2, 10s));
  std::this_thread::sleep_for(100ms);  // no second answer trails behind
  EXPECT_EQ(server->sessions().back().pongs, (Strings{"abc", ""}));
  EXPECT_EQ(lines.count("💓 收到Ping，发送Pong响应"), 2u);
}

TEST_F(SandboxWsTest, TextMessagesReachTheHandlingAndBinaryOnesAreIgnored) {
  start_task();
  ASSERT_TRUE(server->wait_for_sessions(1, 10s));
  // The binary frame comes first, so if it were handled, the message-line count below would be 2,
  // not 1.
  server->send_binary(std::string("\x00\xff", 2));
  server->send_text("New Order: 12345");
  ASSERT_TRUE(eventually([&] { return !target->payloads("new-order-notification").empty(); }));
  // The number after the prefix in the text becomes order_id in the notification payload.
  EXPECT_EQ(target->payloads("new-order-notification"), Strings{R"({"order_id":"12345"})"});
  EXPECT_EQ(lines.count_prefix("收到WebSocket消息: "), 1u);
}

TEST_F(SandboxWsTest, ACloseFrameGivesDisconnectedTwiceAndTheTaskReconnects) {
  start_task();
  ASSERT_TRUE(server->wait_for_sessions(1, 10s));
  ASSERT_TRUE(eventually([&] { return statuses().size() == 1; }));
  // One close with code 1000 yields disconnected twice before the new session's connected.
  server->close(1000, "bye");
  ASSERT_TRUE(server->wait_for_sessions(2, 10s));
  ASSERT_TRUE(eventually([&] { return statuses().size() == 4; }));
  EXPECT_EQ(statuses(), (Strings{"connected", "disconnected", "disconnected", "connected"}));
  EXPECT_EQ(lines.count("WebSocket连接被服务器关闭"), 1u);
  EXPECT_EQ(lines.count("WebSocket连接URL: " + server->url("u1") + " (尝试第 2 次)"), 1u);
}

TEST_F(SandboxWsTest, ADroppedConnectionIsAReadErrorAndTheTaskReconnects) {
  start_task();
  ASSERT_TRUE(server->wait_for_sessions(1, 10s));
  ASSERT_TRUE(eventually([&] { return statuses().size() == 1; }));
  // Dropping the socket without a Close frame surfaces as a read error, so the second status is
  // error instead of disconnected.
  server->drop();
  ASSERT_TRUE(server->wait_for_sessions(2, 10s));
  ASSERT_TRUE(eventually([&] { return statuses().size() == 4; }));
  EXPECT_EQ(statuses(), (Strings{"connected", "error", "disconnected", "connected"}));
  EXPECT_TRUE(has_line_starting("WebSocket错误: "));
}

TEST_F(SandboxWsTest, AStalledServerIsLeftAfterTheFirstPingGoesUnanswered) {
  answer_limit = 2000s;  // 2 s of real time on this clock: the next session's Pong is in time
  // Only the first session ignores pings. The reconnect lands on a normal session, which is why
  // connected is true at the end.
  server->stall_next_sessions(1);
  start_task();
  ASSERT_TRUE(server->wait_for_sessions(2, 10s));
  ASSERT_TRUE(eventually([&] { return statuses().size() == 4; }));
  EXPECT_EQ(statuses(), (Strings{"connected", "error", "disconnected", "connected"}));
  EXPECT_EQ(lines.count("WebSocket错误: timeout: nothing received from the server within 2000 s "
                        "of a heartbeat ping"),
            1u);
  EXPECT_TRUE(connected->get());
}

TEST_F(SandboxWsTest, RefusedConnectionsFailAndAreRetried) {
  server->refuse_connections(true);
  start_task();
  ASSERT_TRUE(eventually([&] { return statuses().size() >= 2; }));
  EXPECT_EQ(statuses()[0], "failed");
  EXPECT_EQ(lines.lines().at(1),
            "WebSocket连接失败: connecting to " + server->host() + ": Connection refused");
  // Once connections are accepted again, the retrying task connects without being restarted.
  server->refuse_connections(false);
  ASSERT_TRUE(server->wait_for_sessions(1, 10s));
  EXPECT_TRUE(eventually([&] { return connected->get(); }));
}

TEST_F(SandboxWsTest, ACertificateForAnotherHostIsRefused) {
  auto certs = ws_test_certificates();
  server->stop();
  // A certificate for another host name replaces the server's own, so the task's connection must
  // fail at the TLS handshake.
  server = std::make_unique<sandbox::SandboxWebSocket>(certs / "wrong-host.pem",
                                                       certs / "wrong-host.key");
  ASSERT_FALSE(server->start());
  start_task();
  ASSERT_TRUE(eventually([&] { return !statuses().empty(); }));
  EXPECT_EQ(statuses()[0], "failed");
  EXPECT_TRUE(has_line_starting("WebSocket连接失败: TLS handshake: certificate verify failed"))
      << lines.lines().at(1);
  // The failed handshake never becomes a session on the server.
  EXPECT_EQ(server->session_count(), 0u);
}

TEST_F(SandboxWsTest, AnAttemptThatNeverCompletesFailsAtTheConnectLimit) {
  // A listener that never accepts: TCP completes in the kernel, TLS never starts.
  asio::io_context io;
  // Port 0 lets the system pick a free port. The acceptor listens, but accept is never called.
  asio::ip::tcp::acceptor silent(io, {asio::ip::make_address("127.0.0.1"), 0});
  auto port = silent.local_endpoint().port();
  // The attempt must fail at this limit instead of hanging, and the failure line quotes it as 300
  // ms.
  limits.connect_limit = 300ms;
  task_done = std::make_shared<std::promise<void>>();
  // Spawned directly instead of through start_task, so the URL can point at the silent port.
  asio::co_spawn(
      asio::make_strand(rt.executor()),
      run_then_signal({"wss://127.0.0.1:" + std::to_string(port) + "/app/v1/web_socket/7/u1",
                       AppHandle(target), connected, printers},
                      deps(), stop.get_token(), task_done),
      asio::detached);
  ASSERT_TRUE(eventually([&] { return !statuses().empty(); }));
  EXPECT_EQ(statuses()[0], "failed");
  EXPECT_EQ(lines.lines().at(1), "WebSocket连接失败: timeout: no connection within 300 ms");
}

TEST_F(SandboxWsTest, ASecondSignInReplacesTheFirstConnection) {
  WebSocketSupervisor supervisor(rt.executor(), deps());
  // Each replace starts a task for the given address; the second must end the first's session, not
  // run beside it.
  supervisor.replace({server->url("first"), AppHandle(target), connected, printers});
  ASSERT_TRUE(server->wait_for_sessions(1, 10s));
  ASSERT_TRUE(eventually([&] { return statuses().size() == 1; }));
  supervisor.replace({server->url("second"), AppHandle(target), connected, printers});
  ASSERT_TRUE(server->wait_for_sessions(2, 10s));
  // wait_for_end(0s) checks at once whether the first session has ended; otherwise eventually
  // keeps polling.
  ASSERT_TRUE(server->wait_for_end(0s) ||
              eventually([&] { return server->sessions().front().ended; }));
  auto sessions = server->sessions();
  EXPECT_EQ(sessions[0].user, "first");
  EXPECT_EQ(sessions[1].user, "second");
  EXPECT_TRUE(sessions[0].ended);
  EXPECT_FALSE(sessions[1].ended);
  ASSERT_TRUE(eventually([&] { return statuses().size() >= 2; }));
  // The pause gives any late status from the first task time to show up before the check.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(statuses(), (Strings{"connected", "connected"}));  // nothing more from the first
  EXPECT_EQ(lines.count("WebSocket连接断开，准备重连..."), 0u);
  // Only the second task answers a ping now.
  server->ping("only-once");
  // One ping, one pong line: the replaced task no longer answers.
  ASSERT_TRUE(server->wait_for_pongs(1, 10s));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(lines.count("💓 收到Ping，发送Pong响应"), 1u);
  supervisor.stop();
}

// How the platform behaves after its Close frame.
enum class AfterClose { clean_shutdown, tcp_reset, kept_open };

// name becomes the test's suffix through the name generator of the instantiation.
struct CloseCase {
  const char* name;
  AfterClose after;
};

class SandboxCloseTest : public SandboxWsTest, public ::testing::WithParamInterface<CloseCase> {
 protected:
  // Waits for connected_and_answered, then ends the connection from the server the way the case
  // names: a plain close, a close followed by a TCP reset, or a close with the socket held open.
  void connect_then_close() {
    start_task();
    ASSERT_TRUE(connected_and_answered());
    switch (GetParam().after) {
      case AfterClose::clean_shutdown:
        ASSERT_TRUE(server->close(1000, "bye"));
        break;
      case AfterClose::tcp_reset:
        ASSERT_TRUE(server->close_then_reset());
        break;
      case AfterClose::kept_open:
        ASSERT_TRUE(server->close_then_hold());
        break;
    }
  }
};

TEST_P(SandboxCloseTest, IsReportedAtOnceWhateverThePeerDoesAfter) {
  limits.close_limit = std::chrono::hours(1);  // the report must not wait for the handshake's end
  connect_then_close();
  ASSERT_TRUE(eventually([&] { return statuses().size() >= 2; }));
  EXPECT_EQ(statuses()[1], "disconnected");
  EXPECT_EQ(lines.count("WebSocket连接被服务器关闭"), 1u);
  EXPECT_FALSE(has_line_starting("WebSocket错误: "));
  // With an hour-long close limit, a peer holding the socket keeps the task from finishing the
  // close. So no reconnect has happened yet, and the flag is already false.
  if (GetParam().after == AfterClose::kept_open) {
    EXPECT_FALSE(connected->get());
    EXPECT_EQ(statuses(), (Strings{"connected", "disconnected"}));
  }
}

TEST_P(SandboxCloseTest, EndsTheConnectionWithinTheCloseLimitAndReconnects) {
  // 300 ms bounds the wait for the closing handshake, so even the held-open socket is given up and
  // the task reconnects.
  limits.close_limit = 300ms;
  connect_then_close();
  // On failure, the message shows the console lines and the server's counters to tell where the
  // reconnect stalled.
  ASSERT_TRUE(server->wait_for_sessions(2, 10s))
      << ::testing::PrintToString(lines.lines()) << " accepts=" << server->tcp_accepts()
      << " written=" << server->frames_written() << " ended=" << server->sessions().front().ended;
  ASSERT_TRUE(eventually([&] { return statuses().size() == 4; }));
  EXPECT_EQ(statuses(), (Strings{"connected", "disconnected", "disconnected", "connected"}));
  EXPECT_EQ(lines.count("WebSocket连接被服务器关闭"), 1u);
  EXPECT_FALSE(has_line_starting("WebSocket错误: "));
  EXPECT_TRUE(eventually([&] { return connected->get(); }));
}

INSTANTIATE_TEST_SUITE_P(Table, SandboxCloseTest,
                         ::testing::Values(CloseCase{"clean_shutdown", AfterClose::clean_shutdown},
                                           CloseCase{"tcp_reset", AfterClose::tcp_reset},
                                           CloseCase{"kept_open", AfterClose::kept_open}),
                         [](const auto& info) { return std::string(info.param.name); });

// send writes the offending data to the server's connection; cause is the read error text the
// console must show.
struct ProtocolErrorCase {
  const char* name;
  std::function<void(sandbox::SandboxWebSocket&)> send;
  std::string cause;
};

class SandboxProtocolErrorTest : public SandboxWsTest,
                                 public ::testing::WithParamInterface<ProtocolErrorCase> {};

TEST_P(SandboxProtocolErrorTest, TheReadErrorNamesTheProtocolError) {
  // The sandbox has stopped reading after a raw frame: nobody answers the client's Close.
  limits.close_limit = 300ms;
  start_task();
  ASSERT_TRUE(connected_and_answered());
  GetParam().send(*server);
  ASSERT_TRUE(server->wait_for_sessions(2, 20s))
      << ::testing::PrintToString(lines.lines()) << " accepts=" << server->tcp_accepts()
      << " written=" << server->frames_written() << " ended=" << server->sessions().front().ended;
  ASSERT_TRUE(eventually([&] { return statuses().size() == 4; }));
  EXPECT_EQ(statuses(), (Strings{"connected", "error", "disconnected", "connected"}));
  EXPECT_EQ(lines.count("WebSocket错误: " + GetParam().cause), 1u);
  // Exactly one error line in total, so ending the broken connection adds no second error.
  EXPECT_EQ(lines.count_prefix("WebSocket错误: "), 1u);
}

// The oversized case sends 16 * 1024 * 1024 + 1 bytes, one more than 16 MiB, so the client's
// message limit is at most 16 MiB.
INSTANTIATE_TEST_SUITE_P(
    Table, SandboxProtocolErrorTest,
    ::testing::Values(
        ProtocolErrorCase{"invalid_utf8",
                          [](auto& s) { s.send_raw(std::string("\x81\x02\xc3\x28", 4)); },
                          "The WebSocket frame payload was not valid utf8"},
        ProtocolErrorCase{"message_too_big",
                          [](auto& s) { s.send_text(std::string(16 * 1024 * 1024 + 1, 'a')); },
                          "The WebSocket message exceeded the locally configured limit"},
        ProtocolErrorCase{"illegal_opcode", [](auto& s) { s.send_raw(std::string("\x83\x00", 2)); },
                          "The WebSocket frame contained an illegal opcode"},
        ProtocolErrorCase{"reserved_bits", [](auto& s) { s.send_raw(std::string("\xc1\x01x", 3)); },
                          "The WebSocket frame contained illegal reserved bits"}),
    [](const auto& info) { return std::string(info.param.name); });

// Holds a pushed order's printing until the test opens the gate.
struct PrintGate {
  // Written on a run-time thread and read by the test thread, hence atomics. started shows the
  // print has begun; open lets it finish.
  std::atomic<bool> started{false};
  std::atomic<bool> open{false};
};

// Polls the gate every millisecond with a timer on its own executor instead of blocking, so the
// run time's threads stay free for the other connection while the print waits.
Task<Status> held_print(std::shared_ptr<PrintGate> gate) {
  gate->started = true;
  auto ex = co_await asio::this_coro::executor;
  while (!gate->open) {
    asio::steady_timer poll(ex, 1ms);
    co_await poll.async_wait(asio::use_awaitable);
  }
  co_return Status{};
}

TEST_F(SandboxWsTest, ASecondSignInMidStreamAnnouncesEveryNoticeExactlyOnce) {
  // A pushed order holds the first connection's reading while fifty notices arrive behind it and
  // the user signs in again; fifty more then come on the new connection.
  auto gate = std::make_shared<PrintGate>();
  // Replaces printing so the pushed order stays in print until the gate opens.
  print_order = [gate](AppHandle, Cell<std::vector<PrinterConfig>>, OrderData) {
    return held_print(gate);
  };
  WebSocketSupervisor supervisor(rt.executor(), deps());
  supervisor.replace({server->url("first"), AppHandle(target), connected, printers});
  ASSERT_TRUE(server->wait_for_sessions(1, 10s));
  ASSERT_TRUE(eventually([&] { return connected->get(); }));
  server->send_text(order_array_text("FULL-1"));
  for (int i = 1; i <= 50; ++i) server->send_text("Order: " + std::to_string(10000 + i));
  // 51 frames written by the server: the order plus the fifty notices.
  ASSERT_TRUE(server->wait_for_written(51, 10s));
  ASSERT_TRUE(eventually([&] { return gate->started.load(); }));

  // The second sign-in happens while the print still holds the first connection; only then does
  // the gate open.
  supervisor.replace({server->url("second"), AppHandle(target), connected, printers});
  gate->open = true;
  ASSERT_TRUE(server->wait_for_sessions(2, 10s));
  for (int i = 51; i <= 100; ++i) server->send_text("Order: " + std::to_string(10000 + i));
  ASSERT_TRUE(
      eventually([&] { return target->payloads("new-order-notification").size() >= 100; }, 30s))
      << target->payloads("new-order-notification").size() << " of 100 announced";
  // 100 distinct payloads, each counted once, means the first connection's fifty were neither lost
  // nor announced twice.
  std::map<std::string, int> announced;
  for (auto& p : target->payloads("new-order-notification")) ++announced[p];
  EXPECT_EQ(announced.size(), 100u);
  for (auto& [payload, n] : announced) EXPECT_EQ(n, 1) << payload;
  // The held order is announced once even though its connection was replaced.
  EXPECT_EQ(target->payloads("new-order").size(), 1u);
  EXPECT_TRUE(server->sessions().front().ended);
  EXPECT_EQ(lines.count("WebSocket连接断开，准备重连..."), 0u);
  supervisor.stop();
}

}  // namespace
}  // namespace vantrel::platform::testing
