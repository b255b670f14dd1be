// Order latency on this machine: from the platform's WebSocket message to the receipt's bytes at
// the spooler (the document ended there), over N orders one after the other, for
//   notice: a notice with the order id; the page's part (fetch the order over HTTPS, then the
//           manual print routine) is played by the event receiver here, as the page does it;
//   pushed: a complete order in array form, printed by the WebSocket task itself.
// The spooler is the fake one (in memory) or CUPS (CUPS_SERVER, first capture queue).
//   order_latency fake|cups [N]    prints "road spooler median_ms p99_ms" lines on stderr
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "e2e/e2e_orders.h"
#include "fake_spooler.h"
#include "logging/logging.h"
#include "os/print_tool.h"
#include "os/spooler.h"
#include "platform/order_queries.h"
#include "platform/websocket_client.h"
#include "platform/websocket_task.h"
#include "platform/websocket_wiring.h"
#include "printing/print_routine.h"
#include "sandbox/sandbox_platform.h"
#include "sandbox_ws/sandbox_ws.h"
#include "support/temp_folder.h"

using namespace vantrel;
namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

namespace {

// Passes every call through and notes when a document has been handed over completely.
class TimingSpooler final : public os::Spooler {
 public:
  explicit TimingSpooler(std::shared_ptr<os::Spooler> inner) : inner_(std::move(inner)) {}
  Clock::time_point wait_next() {
    std::unique_lock l(mu_);
    cv_.wait(l, [&] { return !done_.empty(); });
    auto t = done_.front();
    done_.erase(done_.begin());
    return t;
  }
  std::uint32_t enum_printers_size() override { return inner_->enum_printers_size(); }
  bool enum_printers(std::uint32_t size, std::vector<os::SpoolerPrinter>& r) override {
    return inner_->enum_printers(size, r);
  }
  bool open_printer(const std::string& name, os::SpoolerHandle& h) override {
    return inner_->open_printer(name, h);
  }
  std::uint32_t start_doc(os::SpoolerHandle h, const std::string& d, os::SpoolDataType t) override {
    return inner_->start_doc(h, d, t);
  }
  bool start_page(os::SpoolerHandle h) override { return inner_->start_page(h); }
  bool write(os::SpoolerHandle h, const std::uint8_t* data, std::uint32_t size,
             std::uint32_t& written) override {
    return inner_->write(h, data, size, written);
  }
  bool end_page(os::SpoolerHandle h) override { return inner_->end_page(h); }
  bool end_doc(os::SpoolerHandle h) override {
    const bool ok = inner_->end_doc(h);
    std::lock_guard l(mu_);
    done_.push_back(Clock::now());
    cv_.notify_all();
    return ok;
  }
  bool close_printer(os::SpoolerHandle h) override { return inner_->close_printer(h); }
  std::uint32_t last_error() override { return inner_->last_error(); }

 private:
  std::shared_ptr<os::Spooler> inner_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Clock::time_point> done_;
};

runtime::Task<void> fetch_and_print(std::string id, std::string api_host,
                                    std::shared_ptr<platform::HttpsAgent> agent,
                                    Cell<std::vector<PrinterConfig>> printers, AppHandle app,
                                    PrintContext printing) {
  // Named, not a braced temporary: see the g++ 12 note in runtime.h.
  platform::QueryOptions options{std::move(api_host), platform::kRequestTimeLimit,
                                 std::move(agent)};
  auto order =
      co_await platform::get_order_detail("20417", std::move(id), "tok-bench", std::move(options));
  if (!order.ok()) {
    std::fprintf(stderr, "fetch failed: %s\n", order.error().c_str());
    co_return;
  }
  (void)co_await print_order_to_enabled_printers(std::move(*order), printers, app, printing);
}

// The page's part of a notice: fetch the announced order, then print it.
class PageStandIn final : public EventTarget {
 public:
  PageStandIn(runtime::Runtime& rt, std::string api_host, Cell<std::vector<PrinterConfig>> p,
              PrintContext printing)
      : rt_(rt), api_host_(std::move(api_host)), printers_(std::move(p)), printing_(printing) {}
  void set_self(std::weak_ptr<EventTarget> self) { self_ = std::move(self); }
  Status deliver(std::string_view event, const std::string& payload_json) override {
    if (event != "new-order-notification") return {};
    std::string id = Json::parse(payload_json).value("order_id", "");
    asio::co_spawn(rt_.executor(),
                   fetch_and_print(std::move(id), api_host_, agent_, printers_,
                                   AppHandle(self_.lock()), printing_),
                   asio::detached);
    return {};
  }

 private:
  runtime::Runtime& rt_;
  std::string api_host_;
  // As in the program: one TLS context and the host's session shared by every fetch.
  std::shared_ptr<platform::HttpsAgent> agent_ = std::make_shared<platform::HttpsAgent>();
  Cell<std::vector<PrinterConfig>> printers_;
  PrintContext printing_;
  std::weak_ptr<EventTarget> self_;
};

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const std::size_t i = static_cast<std::size_t>(p * (v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "fake";
  const int n = argc > 2 ? std::atoi(argv[2]) : 200;
  const char* ca = std::getenv("SSL_CERT_FILE");
  if (!ca || (mode != "fake" && mode != "cups")) {
    std::fprintf(stderr, "usage: SSL_CERT_FILE=CA order_latency fake|cups [N]\n");
    return 2;
  }
  const std::filesystem::path certs = std::filesystem::path(ca).parent_path();
  const test_support::TempFolder log_dir("vantrel-bench-log");
  (void)logging::install(log_dir.path() / "bench.log");

  sandbox::SandboxPlatform platform({certs / "server.pem", certs / "server.key"});
  sandbox::SandboxWebSocket ws(certs / "server.pem", certs / "server.key");
  if (platform.start() || ws.start()) return 1;

  runtime::Runtime rt{2, 2};
  std::shared_ptr<os::Spooler> inner;
  std::string printer;
  if (mode == "fake") {
    auto fake = std::make_shared<test::FakeSpooler>();
    fake->add_printer("Bench_Receipt_80", true);
    inner = fake;
    printer = "Bench_Receipt_80";
  } else {
    inner = os::make_system_spooler();
    printer = "Vantrel_Receipt_80";
  }
  auto spooler = std::make_shared<TimingSpooler>(inner);
  PrintContext printing{&rt, spooler, os::make_system_print_tool()};
  auto printers = make_cell(std::vector<PrinterConfig>{{printer, 80, true, true, 0}});
  auto page = std::make_shared<PageStandIn>(rt, platform.host(), printers, printing);
  page->set_self(page);

  platform::WebSocketTaskDeps deps = platform::make_websocket_task_deps(printing);
  std::stop_source stop;
  auto finished = std::make_shared<std::promise<void>>();
  asio::co_spawn(
      asio::make_strand(rt.executor()),
      platform::run_websocket_client({ws.url("20417"), AppHandle(page), make_cell(false), printers},
                                     std::move(deps), stop.get_token()),
      [finished](std::exception_ptr) { finished->set_value(); });
  if (!ws.wait_for_sessions(1, std::chrono::seconds(20))) return 1;

  for (const std::string road : {"notice", "pushed"}) {
    std::vector<double> ms;
    for (int i = 0; i < n + 10; ++i) {  // the first 10 warm up
      const OrderData order = e2e::sample_order("BENCH-" + road + "-" + std::to_string(i), i);
      std::string message;
      if (road == "notice") {
        platform.script("/app/v1/order/get_by_id", {200, e2e::detail_answer(order)});
        message = R"({"type":"order","data":{"order_id":")" + order.order_id + R"("}})";
      } else {
        message = e2e::order_array_text(order);
      }
      const auto start = Clock::now();
      ws.send_text(message);
      const auto done = spooler->wait_next();
      if (i >= 10) ms.push_back(std::chrono::duration<double, std::milli>(done - start).count());
    }
    std::fprintf(stderr, "%s %s %.2f %.2f\n", road.c_str(), mode.c_str(), percentile(ms, 0.5),
                 percentile(ms, 0.99));
  }
  stop.request_stop();
  ws.stop();
  finished->get_future().wait_for(std::chrono::seconds(10));
  platform.stop();
  rt.shutdown();
  return 0;
}
