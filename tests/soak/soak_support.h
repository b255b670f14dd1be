// What the soak tests share: a private cupsd of their own with the two capture queues, the test
// CA, the sandbox platform (HTTPS and WSS), the real WebSocket task with the program's print
// routine, an event recorder, and a clock that shortens the task's own waits (a parameter of
// the task, so the product's behaviour is unchanged; the connection's limits stay real).
#pragma once

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <boost/asio.hpp>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "commands/app_handle.h"
#include "e2e/capture_dir.h"
#include "e2e/e2e_orders.h"
#include "model/app_state.h"
#include "os/print_tool.h"
#include "os/spooler.h"
#include "platform/websocket_client.h"
#include "platform/websocket_task.h"
#include "platform/websocket_wiring.h"
#include "runtime/runtime.h"
#include "sandbox/sandbox_platform.h"
#include "sandbox_ws/sandbox_ws.h"
#include "support/run_program.h"
#include "support/scaled_clock.h"

namespace vantrel::soak {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Names of the two capture queues the soak tests print to; CaptureDir looks for each queue's jobs
// under capture().
inline constexpr const char* kQueue58 = "Vantrel_Receipt_58";
inline constexpr const char* kQueue80 = "Vantrel_Receipt_80";

using test_support::run_program;

// Falls back to the current directory when VANTREL_SOURCE_DIR is unset, so the helper scripts are
// then looked up relative to where the test runs.
inline fs::path source_dir() {
  const char* s = std::getenv("VANTREL_SOURCE_DIR");
  return s ? fs::path(s) : fs::path(".");
}

// Polls done every 5 ms until it returns true or the limit has passed; done is always checked
// first, so a condition that already holds returns true even with a zero limit.
inline bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

using vantrel::test_support::ScaledClock;

// Keeps every delivered event with its name and payload in arrival order under a mutex, since the
// task delivers from its own threads while the test reads; deliver always succeeds.
class EventLog final : public EventTarget {
 public:
  Status deliver(std::string_view event, const std::string& payload_json) override {
    std::lock_guard l(mu_);
    events_.emplace_back(std::string(event), payload_json);
    return {};
  }
  // Returns copies of the matching payloads in arrival order.
  std::vector<std::string> payloads(const std::string& name) const {
    std::lock_guard l(mu_);
    std::vector<std::string> out;
    for (const auto& [n, p] : events_)
      if (n == name) out.push_back(p);
    return out;
  }
  // Counts by copying every matching payload, so each call grows with the log's size.
  std::size_t count(const std::string& name) const { return payloads(name).size(); }
  void clear() {
    std::lock_guard l(mu_);
    events_.clear();
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::pair<std::string, std::string>> events_;
};

// Console lines of the task, kept short: a 16 MB message is not echoed in full.
class LineLog {
 public:
  // The returned sink captures this, so the LineLog has to outlive the task that writes to it;
  // only the first 300 characters of a line are kept.
  platform::ConsoleSink sink() {
    return [this](std::string_view line) {
      std::lock_guard l(mu_);
      lines_.emplace_back(line.substr(0, 300));
    };
  }
  // rfind with position 0 only matches at the start, so this counts lines that begin with prefix.
  std::size_t count_prefix(const std::string& prefix) const {
    std::lock_guard l(mu_);
    std::size_t n = 0;
    for (const auto& line : lines_) n += line.rfind(prefix, 0) == 0;
    return n;
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::string> lines_;
};

// Fulfils done only after the client coroutine has returned, which is what stop_task waits for.
inline runtime::Task<void> run_then_signal(platform::ConnectionContext context,
                                           platform::WebSocketTaskDeps deps, std::stop_token stop,
                                           std::shared_ptr<std::promise<void>> done) {
  co_await platform::run_websocket_client(std::move(context), std::move(deps), stop);
  done->set_value();
}

// One private cupsd per test program (folder from VANTREL_SOAK_DIR), started once.
class SoakTest : public ::testing::Test {
 protected:
  // On failure an ASSERT here returns from this function at once, so later steps are skipped;
  // CUPS_SERVER points CUPS clients at the private daemon's socket and SSL_CERT_FILE makes the
  // test CA trusted.
  static void SetUpTestSuite() {
    const char* dir = std::getenv("VANTREL_SOAK_DIR");
    ASSERT_NE(dir, nullptr) << "VANTREL_SOAK_DIR not set";
    cups_dir() = dir;
    const std::string script = (source_dir() / "tests/support/cups/private-cupsd").string();
    ASSERT_EQ(run_program({script, "start", cups_dir().string()}), 0);
    ::setenv("CUPS_SERVER", (cups_dir() / "cups.sock").c_str(), 1);
    // The certificates go to a sibling folder named after the CUPS folder, e.g. /tmp/soak gives
    // /tmp/soak-certs.
    certs() = cups_dir().parent_path() / (cups_dir().filename().string() + "-certs");
    ASSERT_EQ(run_program({"bash", (source_dir() / "tests/support/make-test-certs").string(),
                           certs().string()}),
              0);
    ::setenv("SSL_CERT_FILE", (certs() / "ca.pem").c_str(), 1);
  }
  // Stops the daemon with the same script that started it; the exit status is ignored.
  static void TearDownTestSuite() {
    const std::string script = (source_dir() / "tests/support/cups/private-cupsd").string();
    run_program({script, "stop", cups_dir().string()});
  }
  // Function-local statics hold the suite's paths, set once in SetUpTestSuite and read by the
  // static and per-test code alike.
  static fs::path& cups_dir() {
    static fs::path p;
    return p;
  }
  static fs::path& certs() {
    static fs::path p;
    return p;
  }
  static fs::path capture() { return cups_dir() / "capture"; }

  // Each test gets a fresh sandbox WebSocket server using the test certificate; the test requires
  // start() to return a false value.
  void SetUp() override {
    ws =
        std::make_unique<sandbox::SandboxWebSocket>(certs() / "server.pem", certs() / "server.key");
    ASSERT_FALSE(ws->start());
  }
  // The task is stopped first, so the client has finished before its server stops and the runtime
  // shuts down.
  void TearDown() override {
    stop_task();
    ws->stop();
    rt.shutdown();
  }

  PrintContext printing() {
    return PrintContext{&rt, os::make_system_spooler(), os::make_system_print_tool()};
  }

  // The scaled clock shortens the task's own waits by clock_factor; both ping limits are set far
  // beyond any run, and the task runs detached on a strand of rt, delivering events to events and
  // reading the printers cell.
  void start_task(int clock_factor = 100) {
    platform::WebSocketTaskDeps deps = platform::make_websocket_task_deps(printing());
    deps.clock = std::make_shared<ScaledClock>(clock_factor);
    deps.messages.console = lines.sink();
    deps.heartbeat_period = 1000h;  // pings are not what these tests look at
    deps.answer_limit = 1000h;  // on the scaled clock a slow first pong would read as a dead server
    done = std::make_shared<std::promise<void>>();
    asio::co_spawn(asio::make_strand(rt.executor()),
                   run_then_signal({ws->url("20417"), AppHandle(events), connected, printers},
                                   std::move(deps), stop.get_token(), done),
                   asio::detached);
  }
  // Waits up to 120 s for the task to finish and records a test failure if it does not; resetting
  // done makes a second call only request the stop again.
  void stop_task() {
    stop.request_stop();
    if (done) {
      EXPECT_EQ(done->get_future().wait_for(120s), std::future_status::ready);
      done.reset();
    }
  }

  runtime::Runtime rt{2, 2};
  std::unique_ptr<sandbox::SandboxWebSocket> ws;
  std::shared_ptr<EventLog> events = std::make_shared<EventLog>();
  LineLog lines;
  // Shared with the task: tests set the printer list through printers before or while it runs.
  Cell<bool> connected = make_cell(false);
  Cell<std::vector<PrinterConfig>> printers = make_cell(std::vector<PrinterConfig>{});
  std::stop_source stop;
  std::shared_ptr<std::promise<void>> done;
};

}  // namespace vantrel::soak
