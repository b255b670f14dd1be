// Sign-in against the sandbox platform starts the WebSocket task for the signed-in user through
// the supervisor, and a second sign-in replaces that task instead of adding one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>

#include "platform/login.h"
#include "platform/websocket_client.h"
#include "platform/websocket_supervisor.h"
#include "platform/websocket_wiring.h"
#include "sandbox/demo_platform.h"
#include "sandbox/sandbox_platform.h"
#include "sandbox_ws/sandbox_ws.h"
#include "unit/platform/ws_sandbox_fixture.h"

namespace vantrel::platform::testing {
namespace {

using namespace std::chrono_literals;

// Runs login on the run time and hands its result to the promise, so the test thread can block on
// the future.
Task<void> sign_in(LoginRequest request, std::shared_ptr<AppState> state, AppHandle handle,
                   LoginOptions options, std::promise<Result<LoginResponse>>* done) {
  done->set_value(
      co_await login(std::move(request), std::move(state), std::move(handle), std::move(options)));
}

TEST(WebSocketLogin, EachSignInStartsTheTaskAndReplacesThePreviousOne) {
  // One CA for both servers: the API and the message channel.
  auto certs = sandbox::test_certificates();
  ::setenv("SSL_CERT_FILE", (certs / "ca.pem").c_str(), 1);
  sandbox::SandboxPlatform api({certs / "server.pem", certs / "server.key"});
  // Demo mode lets the sandbox accept the demo credentials used below; the sessions are later
  // checked against the demo user id.
  api.enable_demo(true);
  ASSERT_FALSE(api.start());
  sandbox::SandboxWebSocket channel(certs / "server.pem", certs / "server.key");
  ASSERT_FALSE(channel.start());

  runtime::Runtime rt(2, 1);
  LineRecorder lines;
  auto target = std::make_shared<RecordingTarget>();
  WebSocketTaskDeps deps;
  deps.connect = connect_websocket;
  deps.clock = std::make_shared<ScaledClock>(1000);
  deps.messages.console = lines.sink();
  // With the heartbeat period and answer limit at 1000 hours, neither can fire during the test, so
  // only sign-in decides when sessions start and end.
  deps.heartbeat_period = std::chrono::hours(1000);
  deps.answer_limit = std::chrono::hours(1000);
  auto supervisor = std::make_shared<WebSocketSupervisor>(rt.executor(), deps);
  auto state = std::make_shared<AppState>();

  for (std::size_t i = 1; i <= 2; ++i) {
    LoginOptions options;
    options.hosts = {api.host(), channel.host()};
    // Login starts its connection through the supervisor, so the second sign-in goes to replace
    // instead of adding a task.
    options.start_connection_task = start_through(supervisor);
    std::promise<Result<LoginResponse>> done;
    rt.spawn(
        sign_in({sandbox::kDemoUsername, sandbox::kDemoPasswordBase64, "password", "platform", 1},
                state, AppHandle(target), options, &done));
    auto response = done.get_future().get();
    ASSERT_TRUE(response.ok()) << response.error();
    ASSERT_TRUE(response->success) << response->message;
    // After the i-th sign-in, the channel has seen i sessions and the page has had i status
    // events, one per connection.
    ASSERT_TRUE(channel.wait_for_sessions(i, 10s));
    ASSERT_TRUE(eventually([&] { return target->payloads("websocket-status").size() == i; }));
  }
  // The replacement ends the first session; the second stays open and the connected flag stays
  // set.
  ASSERT_TRUE(eventually([&] { return channel.sessions().front().ended; }));
  auto sessions = channel.sessions();
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_EQ(sessions[0].user, sandbox::kDemoUserId);
  EXPECT_EQ(sessions[1].user, sandbox::kDemoUserId);
  EXPECT_FALSE(sessions[1].ended);
  EXPECT_TRUE(state->websocket_connected->get());
  // The replaced task must not write this line when its connection ends.
  EXPECT_EQ(lines.count("WebSocket连接断开，准备重连..."), 0u);

  // The tasks are stopped before the servers they talk to.
  supervisor->stop();
  rt.shutdown();
  channel.stop();
  api.stop();
}

}  // namespace
}  // namespace vantrel::platform::testing
