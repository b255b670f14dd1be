// Runs the real WebSocket task (Beast client, TLS) against the sandbox WSS server on 127.0.0.1,
// with its own test CA trusted through SSL_CERT_FILE.
#pragma once

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "platform/websocket_client.h"
#include "platform/websocket_task.h"
#include "runtime/runtime.h"
#include "sandbox_ws/sandbox_ws.h"
#include "support/scaled_clock.h"
#include "support/temp_folder.h"
#include "unit/platform/ws_fakes.h"

namespace vantrel::platform::testing {

// Makes the test CA and server certificates once per process; gives their folder, which goes
// when the process ends.
inline std::filesystem::path ws_test_certificates() {
  static const test_support::TempFolder folder("vantrel-ws-certs");
  static const std::filesystem::path dir = [] {
    const char* source = std::getenv("VANTREL_SOURCE_DIR");
    std::filesystem::path script =
        std::filesystem::path(source ? source : ".") / "tests" / "support" / "make-test-certs";
    const std::filesystem::path& d = folder.path();
    std::string s = script.string(), ds = d.string();
    char* argv[] = {const_cast<char*>("bash"), s.data(), ds.data(), nullptr};
    pid_t pid = 0;
    int status = 0;
    if (posix_spawn(&pid, "/bin/bash", nullptr, nullptr, argv, environ) != 0 ||
        waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      ADD_FAILURE() << "make-test-certs failed";
    }
    ::setenv("SSL_CERT_FILE", (d / "ca.pem").c_str(), 1);
    return d;
  }();
  return dir;
}

using vantrel::test_support::ScaledClock;

inline bool eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

inline runtime::Task<void> run_then_signal(ConnectionContext context, WebSocketTaskDeps deps,
                                           std::stop_token stop,
                                           std::shared_ptr<std::promise<void>> done) {
  co_await run_websocket_client(std::move(context), std::move(deps), stop);
  done->set_value();
}

class SandboxWsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto certs = ws_test_certificates();
    server =
        std::make_unique<sandbox::SandboxWebSocket>(certs / "server.pem", certs / "server.key");
    auto failure = server->start();
    ASSERT_FALSE(failure) << *failure;
  }
  void TearDown() override {
    stop_task();
    server->stop();
    rt.shutdown();
  }

  WebSocketTaskDeps deps() {
    WebSocketTaskDeps d;
    d.connect = connect_websocket;
    d.clock = std::make_shared<ScaledClock>(1000);
    d.messages.console = lines.sink();
    d.messages.print_order = print_order;
    d.limits = limits;
    d.heartbeat_period = heartbeat_period;
    d.answer_limit = answer_limit;
    return d;
  }
  void start_task(const std::string& user = "u1") {
    task_done = std::make_shared<std::promise<void>>();
    asio::co_spawn(asio::make_strand(rt.executor()),
                   run_then_signal({server->url(user), AppHandle(target), connected, printers},
                                   deps(), stop.get_token(), task_done),
                   asio::detached);
  }
  void stop_task() {
    stop.request_stop();
    if (task_done) {
      EXPECT_EQ(task_done->get_future().wait_for(std::chrono::seconds(10)),
                std::future_status::ready);
      task_done.reset();
    }
  }
  std::vector<std::string> statuses() {
    std::vector<std::string> out;
    for (auto& p : target->payloads("websocket-status")) out.push_back(Json::parse(p));
    return out;
  }
  bool has_line_starting(const std::string& prefix) { return lines.count_prefix(prefix) > 0; }
  // Connected, and the first heartbeat answered: the server writes nothing more of its own.
  bool connected_and_answered() {
    return server->wait_for_sessions(1, std::chrono::seconds(10)) &&
           eventually([&] { return statuses().size() == 1; }) &&
           eventually([&] { return lines.count("💓 收到Pong响应") == 1; });
  }

  runtime::Runtime rt{2, 2};
  std::unique_ptr<sandbox::SandboxWebSocket> server;
  LineRecorder lines;
  std::shared_ptr<RecordingTarget> target = std::make_shared<RecordingTarget>();
  Cell<bool> connected = make_cell(false);
  Cell<std::vector<PrinterConfig>> printers = make_cell(std::vector<PrinterConfig>{});
  PrintOrderFn print_order;
  WsConnectLimits limits;
  // Long enough that only the first heartbeat goes out during a test, unless one shortens it.
  std::chrono::milliseconds heartbeat_period = std::chrono::hours(1000);
  // The clock runs a thousand times fast: a real-time answer limit of its own for tests that
  // look at it, so that a busy machine never turns a slow Pong into a timeout elsewhere.
  std::chrono::milliseconds answer_limit = std::chrono::hours(1000);
  std::stop_source stop;
  std::shared_ptr<std::promise<void>> task_done;
};

}  // namespace vantrel::platform::testing
