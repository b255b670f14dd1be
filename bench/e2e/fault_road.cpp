// The fault road: how many orders a restaurant loses to the faults it meets, measured on the real
// order road. A probe build of the program (the real start-up, commands, print routine, WebSocket
// task and window; only the window runner differs, so that it can read the page) signs in with
// its page against the sandbox platform (HTTPS and WSS, in this process) and switches on both
// capture queues of a private cupsd. Then each scenario sends its own fresh orders through one
// fault:
//   detail-500        the order-detail answers are HTTP 500 for 30 s while 60 notices come
//                     (about 2 a second), then normal again
//   platform-restart  100 notices with detail answers 300-800 ms late; twice the platform's HTTPS
//                     side goes down for a second and comes back on its port, cutting the
//                     answers on their way ("stream truncated") and refusing connections
//   stalled-fetches   8 detail fetches hang (the platform never answers them), then 20 more
//                     notices come, one every half second
//   cupsd-stopped     120 complete orders pushed, 2 a second; the print server is down for 20 s
//   queue-rejects     60 pushed orders while the 80 mm queue refuses jobs (cupsreject)
//   queue-deleted     60 pushed orders while the 80 mm queue is deleted (lpadmin -x)
//   big-text          one 16 MiB WebSocket text that is not JSON, then one notice
// After its fault a scenario waits until all its orders printed or its settling time is up.
// Per order, counted at the end of the run: printed (a whole receipt on every enabled queue),
// lost (not), duplicates (receipts beyond the first on a queue) and marked (the page shows it as
// not printed or not fetched: see kMarkSelector).
//   fault-road OUTDIR [--marks SELECTOR] [--only NAME,...]      (under Xvfb)
// SSL_CERT_FILE: the test CA, the sandbox's server.pem/key beside it; CUPS_SERVER: the private
// cupsd's socket, its folder holding capture/. Writes OUTDIR/table.txt, result.txt (key=value)
// and console.txt (the program's console); progress goes to standard error.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/startup.h"
#include "e2e/e2e_orders.h"
#include "e2e/fault_watch.h"
#include "e2e/page_probe.h"
#include "glib_log.h"
#include "sandbox/sandbox_platform.h"
#include "sandbox_ws/sandbox_ws.h"
#include "shell/shell.h"
#include "wiring.h"

using namespace vantrel;
using namespace vantrel::bench;
namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {

// What the page shows, lastingly, of an order that did not print (the "Not printed" line in its
// block) or a notice whose order could not be fetched (its entry above the list); --marks gives
// another. An element counts for the order ids its order block (.order-item) holds, or, outside
// a block, for those it holds itself (text or data-order-id).
constexpr const char* kMarkSelector = ".order-unprinted, .unfetched-item";

constexpr const char* kQueue58 = "Vantrel_Receipt_58";
constexpr const char* kQueue80 = "Vantrel_Receipt_80";
const std::vector<std::string> kQueues = {kQueue58, kQueue80};
constexpr const char* kDetailPath = "/app/v1/order/get_by_id";
constexpr const char* kUserId = "20417";
constexpr const char* kUsername = "fault-road";
constexpr int kRestaurantId = 7;

// Console texts of the program counted per scenario, to say which failures it met.
constexpr const char* kTruncated = "stream truncated";
constexpr const char* kRefused = "Connection refused";
const std::string kFailed58 = std::string("Failed to print to ") + kQueue58;
const std::string kFailed80 = std::string("Failed to print to ") + kQueue80;

// The whole run stops by itself: scenarios that would start later are skipped.
constexpr auto kRunLimit = std::chrono::minutes(22);
// A scenario's sends and faults take about a minute; one that takes this long hangs.
constexpr seconds kScriptLimit{300};

std::string random_text(std::size_t n) {
  static constexpr char kChars[] = "abcdefghijkmnpqrstuvwxyz23456789";
  std::random_device random;
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(kChars[random() % (sizeof kChars - 1)]);
  return out;
}

double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

std::string seconds_text(double ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", ms / 1000);
  return text;
}

// Of equal length within a scenario, so that no order's id is a part of another's.
std::vector<std::string> order_ids(const std::string& prefix, int n) {
  std::vector<std::string> ids;
  for (int i = 1; i <= n; ++i) {
    char id[32];
    std::snprintf(id, sizeof id, "%s-%04d", prefix.c_str(), i);
    ids.push_back(id);
  }
  return ids;
}

// The platform's side of the order details: each order's answer by its id, how often each was
// asked for, and the fault of the scenario in progress, which may change any answer.
class DetailDesk {
 public:
  using Fault = std::function<sandbox::ScriptedReply(const std::string& id, int nth,
                                                     sandbox::ScriptedReply normal)>;
  explicit DetailDesk(std::string token) : token_(std::move(token)) {}

  void add(const std::string& id, int serial) {
    std::lock_guard lock(mu_);
    answers_[id] = e2e::detail_answer(e2e::sample_order(id, serial));
  }
  void set_fault(Fault fault) {
    std::lock_guard lock(mu_);
    fault_ = std::move(fault);
    served_.clear();
  }
  int asked(const std::string& id) const {
    std::lock_guard lock(mu_);
    auto it = asked_.find(id);
    return it == asked_.end() ? 0 : it->second;
  }
  // Answers given since the fault was set, by kind ("200", "500", "stall" ...).
  std::map<std::string, int> served() const {
    std::lock_guard lock(mu_);
    return served_;
  }

  std::optional<sandbox::ScriptedReply> answer(const sandbox::RecordedRequest& request) {
    const std::string id = request.query_param("id").value_or("");
    std::lock_guard lock(mu_);
    const int nth = ++asked_[id];
    sandbox::ScriptedReply reply;
    if (request.header("authorization") != token_) {
      reply = {200, R"({"status_code":401,"message":"登录已过期，请重新登录","data":null})"};
    } else if (auto it = answers_.find(id); it != answers_.end()) {
      reply = {200, it->second};
    } else {
      reply = {200, R"({"status_code":404,"message":"订单不存在","data":null})"};
    }
    if (fault_) reply = fault_(id, nth, std::move(reply));
    ++served_[reply.stall ? "stall" : std::to_string(reply.status)];
    return reply;
  }

 private:
  std::string token_;
  mutable std::mutex mu_;
  std::map<std::string, std::string> answers_;
  std::map<std::string, int> asked_;
  std::map<std::string, int> served_;
  Fault fault_;
};

struct Group {
  std::string label;
  std::vector<std::string> ids;
  bool notices = true;  // false: complete orders pushed
};

struct Scenario;

struct Road {
  fs::path out;
  fs::path cups_dir;
  fs::path cupsd_script;
  std::string password;
  std::string mark_selector;
  sandbox::SandboxPlatform* platform = nullptr;
  sandbox::SandboxWebSocket* ws = nullptr;
  DetailDesk* desk = nullptr;
  ReceiptWatch* receipts = nullptr;
  ConsoleTap* console = nullptr;
  shell::Shell* app = nullptr;
  Clock::time_point started;
  std::vector<Scenario*> scenarios;
  std::string error;
};

struct Scenario {
  std::string name;
  std::vector<Group> groups;
  std::function<void(Road&, Scenario&)> script;  // sends and faults, on a thread of its own
  seconds settle{60};                            // waiting after the fault, at most

  // Filled in by the script (read once it ended) and the run.
  std::map<std::string, Clock::time_point> sent;  // by the orders' timeline only
  Clock::time_point fault_end{};
  std::unique_ptr<std::mutex> notes_mu = std::make_unique<std::mutex>();
  std::vector<std::string> notes;
  std::set<std::string> marked;
  std::map<std::string, std::size_t> console_before, console_after;
  std::map<std::string, int> served;
  bool ran = false;
  bool abandoned = false;  // its script hangs still

  void note(std::string text) {
    std::lock_guard lock(*notes_mu);
    notes.push_back(std::move(text));
  }
  std::vector<std::string> all_ids() const {
    std::vector<std::string> ids;
    for (const auto& g : groups) ids.insert(ids.end(), g.ids.begin(), g.ids.end());
    return ids;
  }
  std::size_t console_delta(const std::string& text) const {
    auto after = console_after.count(text) ? console_after.at(text) : 0;
    auto before = console_before.count(text) ? console_before.at(text) : 0;
    return after - before;
  }
};

// ---- the platform's side, from the scenario's thread ----

void sleep_until(Clock::time_point t) {
  std::this_thread::sleep_until(t);
}

bool connected(const Road& road) {
  const auto sessions = road.ws->sessions();
  return !sessions.empty() && !sessions.back().ended;
}

// A push goes to a live connection only, as the platform's would.
void push(Road& road, Scenario& s, const std::string& id, const std::string& text) {
  for (int i = 0; i < 300 && !connected(road); ++i) std::this_thread::sleep_for(milliseconds(100));
  s.sent[id] = Clock::now();
  if (!road.ws->send_text(text)) s.note("push of " + id + " failed");
}

std::string notice_text(const std::string& id) {
  return R"({"type":"order","data":{"order_id":")" + id + R"("}})";
}

void notice(Road& road, Scenario& s, const std::string& id) {
  push(road, s, id, notice_text(id));
}

void pushed_order(Road& road, Scenario& s, const std::string& id, int serial) {
  push(road, s, id, e2e::order_array_text(e2e::sample_order(id, serial)));
}

// Steps at fixed offsets from `t0`, one after the other.
using Timeline = std::vector<std::pair<milliseconds, std::function<void()>>>;
void play(Clock::time_point t0, Timeline steps) {
  std::stable_sort(steps.begin(), steps.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [at, step] : steps) {
    sleep_until(t0 + at);
    step();
  }
}

// Orders on one timeline, faults on another, so that a slow fault step never holds up an order.
void play_both(Clock::time_point t0, Timeline orders, Timeline faults) {
  std::thread fault_thread([&] { play(t0, std::move(faults)); });
  play(t0, std::move(orders));
  fault_thread.join();
}

void cups_tool(Scenario& s, const std::vector<std::string>& args) {
  if (run_tool(args)) return;
  std::string command;
  for (const auto& a : args) command += (command.empty() ? "" : " ") + a;
  s.note("`" + command + "` failed");
}

// ---- the scenarios ----

Scenario detail_500() {
  Scenario s;
  s.name = "detail-500";
  s.groups = {{"detail-500", order_ids("F1", 60)}};
  s.settle = seconds(180);
  s.script = [](Road& road, Scenario& s) {
    const auto& ids = s.groups[0].ids;
    const auto t0 = Clock::now();
    const auto until = t0 + seconds(30);
    road.desk->set_fault([until](const std::string&, int, sandbox::ScriptedReply normal) {
      if (Clock::now() < until)
        return sandbox::ScriptedReply{500, R"({"status_code":500,"message":"服务器内部错误"})"};
      return normal;
    });
    Timeline orders;
    for (std::size_t i = 0; i < ids.size(); ++i)
      orders.emplace_back(milliseconds(500 * i), [&, i] { notice(road, s, ids[i]); });
    play(t0, std::move(orders));
    sleep_until(until);
    s.fault_end = until;
  };
  return s;
}

Scenario platform_restart() {
  Scenario s;
  s.name = "platform-restart";
  s.groups = {{"platform-restart", order_ids("F2", 100)}};
  s.settle = seconds(120);
  s.script = [](Road& road, Scenario& s) {
    const auto& ids = s.groups[0].ids;
    auto random = std::make_shared<std::mt19937>(20417);  // the same delays in every run
    road.desk->set_fault([random](const std::string&, int, sandbox::ScriptedReply normal) {
      normal.delay = milliseconds(std::uniform_int_distribution<int>(300, 800)(*random));
      return normal;
    });
    const auto t0 = Clock::now();
    Timeline orders, faults;
    for (std::size_t i = 0; i < ids.size(); ++i)
      orders.emplace_back(milliseconds(200 * i), [&, i] { notice(road, s, ids[i]); });
    for (int at : {6600, 13200}) {
      faults.emplace_back(milliseconds(at), [&] { road.platform->halt(); });
      faults.emplace_back(milliseconds(at + 1000), [&] {
        if (auto failure = road.platform->resume()) s.note("resume: " + *failure);
        s.fault_end = Clock::now();
      });
    }
    play_both(t0, std::move(orders), std::move(faults));
  };
  return s;
}

Scenario stalled_fetches() {
  Scenario s;
  s.name = "stalled-fetches";
  s.groups = {{"stalled-fetches: the 8 that hang", order_ids("F3S", 8)},
              {"stalled-fetches: the 20 after", order_ids("F3", 20)}};
  s.settle = seconds(60);
  s.script = [](Road& road, Scenario& s) {
    const auto& hang = s.groups[0].ids;
    const auto& after = s.groups[1].ids;
    const std::set<std::string> stalled(hang.begin(), hang.end());
    // Only the first fetch of each hangs: a later one (a retry) is answered.
    road.desk->set_fault([stalled](const std::string& id, int nth, sandbox::ScriptedReply normal) {
      if (nth == 1 && stalled.count(id)) normal.stall = true;
      return normal;
    });
    for (const auto& id : hang) {
      notice(road, s, id);
      std::this_thread::sleep_for(milliseconds(100));
    }
    auto all_hanging = [&] {
      for (const auto& id : hang)
        if (road.desk->asked(id) == 0) return false;
      return true;
    };
    for (int i = 0; i < 150 && !all_hanging(); ++i) std::this_thread::sleep_for(milliseconds(100));
    if (!all_hanging()) s.note("not all 8 hanging fetches were asked for");
    Timeline orders;
    for (std::size_t i = 0; i < after.size(); ++i)
      orders.emplace_back(milliseconds(500 * i), [&, i] { notice(road, s, after[i]); });
    play(Clock::now(), std::move(orders));
    s.fault_end = Clock::now();
  };
  return s;
}

Scenario cupsd_stopped() {
  Scenario s;
  s.name = "cupsd-stopped";
  s.groups = {{"cupsd-stopped", order_ids("F4A", 120), false}};
  s.settle = seconds(45);
  s.script = [](Road& road, Scenario& s) {
    const auto& ids = s.groups[0].ids;
    const std::string script = road.cupsd_script.string(), dir = road.cups_dir.string();
    Timeline orders, faults;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      orders.emplace_back(milliseconds(500 * i),
                          [&, i] { pushed_order(road, s, ids[i], static_cast<int>(i) + 1); });
    }
    faults.emplace_back(seconds(20), [&] { cups_tool(s, {script, "stop", dir}); });
    faults.emplace_back(seconds(40), [&] {
      cups_tool(s, {script, "resume", dir});
      s.fault_end = Clock::now();
    });
    play_both(Clock::now(), std::move(orders), std::move(faults));
  };
  return s;
}

// 60 pushed orders, 2 a second, between the 80 mm queue's fault and its repair. The program may
// fall behind the orders while the queue fails, so the fault lasts until the last order is out
// on the 58 mm queue (which it prints first) and a while longer.
void orders_through_queue_fault(Road& road, Scenario& s, const std::vector<std::string>& fault,
                                const std::vector<std::string>& repair) {
  const auto& ids = s.groups[0].ids;
  cups_tool(s, fault);
  Timeline orders;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    orders.emplace_back(milliseconds(500 * i),
                        [&, i] { pushed_order(road, s, ids[i], static_cast<int>(i) + 1); });
  }
  play(Clock::now(), std::move(orders));
  auto last_out = [&] {
    for (const auto& a : road.receipts->arrivals(ids.back()))
      if (a.queue == kQueue58) return true;
    return false;
  };
  for (int i = 0; i < 600 && !last_out(); ++i) std::this_thread::sleep_for(milliseconds(100));
  std::this_thread::sleep_for(seconds(5));
  cups_tool(s, repair);
  s.fault_end = Clock::now();
}

Scenario queue_rejects() {
  Scenario s;
  s.name = "queue-rejects";
  s.groups = {{"queue-rejects (80 mm)", order_ids("F4B", 60), false}};
  s.settle = seconds(45);
  s.script = [](Road& road, Scenario& s) {
    orders_through_queue_fault(road, s, {"cupsreject", kQueue80}, {"cupsaccept", kQueue80});
  };
  return s;
}

Scenario queue_deleted() {
  Scenario s;
  s.name = "queue-deleted";
  s.groups = {{"queue-deleted (80 mm)", order_ids("F4C", 60), false}};
  s.settle = seconds(45);
  s.script = [](Road& road, Scenario& s) {
    // Put back as private-cupsd made it.
    const std::string device = "capture:" + (road.cups_dir / "capture" / kQueue80).string();
    orders_through_queue_fault(
        road, s, {"lpadmin", "-x", kQueue80},
        {"lpadmin", "-p", kQueue80, "-E", "-v", device, "-o", "printer-is-shared=false"});
  };
  return s;
}

Scenario big_text() {
  Scenario s;
  s.name = "big-text";
  s.groups = {{"big-text: the notice after", order_ids("F5", 1)}};
  s.settle = seconds(0);
  s.script = [](Road& road, Scenario& s) {
    const std::string& id = s.groups[0].ids[0];
    for (int i = 0; i < 300 && !connected(road); ++i)
      std::this_thread::sleep_for(milliseconds(100));
    std::this_thread::sleep_for(seconds(2));  // the scenarios before have settled
    const WebMemory web_before = web_memory();
    const long self_before = self_rss_kib();
    const std::size_t sessions = road.ws->session_count();
    // Garbled text of the platform: no JSON, no order id marker.
    const std::string piece = "~garbled platform text 0123456789~ ";
    std::string big;
    big.reserve(16u << 20);
    while (big.size() < (16u << 20)) big += piece;
    big.resize(16u << 20);
    const auto big_at = Clock::now();
    if (!road.ws->send_text(std::move(big))) s.note("the big text was not sent");
    notice(road, s, id);

    long web_peak = web_before.rss_kib, self_peak = self_before;
    auto printed = [&] {
      std::set<std::string> queues;
      for (const auto& a : road.receipts->arrivals(id)) queues.insert(a.queue);
      return queues.size() == kQueues.size();
    };
    auto sample = [&] {
      web_peak = std::max(web_peak, web_memory().rss_kib);
      self_peak = std::max(self_peak, self_rss_kib());
    };
    const auto limit = Clock::now() + seconds(60);
    while (!printed() && Clock::now() < limit) {
      sample();
      std::this_thread::sleep_for(milliseconds(100));
    }
    const auto settle = Clock::now() + seconds(5);
    while (Clock::now() < settle) {
      sample();
      std::this_thread::sleep_for(milliseconds(100));
    }
    const WebMemory web_after = web_memory();
    const long self_after = self_rss_kib();
    auto mib = [](long kib) {
      char text[32];
      std::snprintf(text, sizeof text, "%.0f MiB", static_cast<double>(kib) / 1024);
      return std::string(text);
    };
    s.note("web process RSS " + mib(web_before.rss_kib) + " -> " + mib(web_after.rss_kib) + " (" +
           (web_after.rss_kib >= web_before.rss_kib ? "+" : "") +
           mib(web_after.rss_kib - web_before.rss_kib) + ", peak " + mib(web_peak) +
           (web_after.processes == 1 ? ")"
                                     : "; " + std::to_string(web_after.processes) + " processes)"));
    s.note("program RSS (sandbox in it) " + mib(self_before) + " -> " + mib(self_after) +
           " (peak " + mib(self_peak) + ")");
    if (printed()) {
      Clock::time_point last{};
      for (const auto& a : road.receipts->arrivals(id)) last = std::max(last, a.at);
      s.note("notice's receipts " + seconds_text(ms_between(s.sent[id], last)) +
             " after it was sent (" + seconds_text(ms_between(big_at, last)) +
             " after the big text)");
    }
    if (road.ws->session_count() != sessions) s.note("the WebSocket reconnected");
    s.fault_end = Clock::now();
  };
  return s;
}

// ---- the page ----

// The scenario's order ids that the page marks (see kMarkSelector).
std::set<std::string> marked_ids(Road& road, const std::vector<std::string>& ids) {
  Json list = Json::array();
  for (const auto& id : ids) list.push_back(id);
  const std::string body =
      "const ids = " + write_compact(list) +
      "; const found = new Set();"
      "const own = (n) => ids.filter((id) => (n.textContent || '').includes(id) ||"
      "  (n.getAttribute && n.getAttribute('data-order-id') === id));"
      "for (const el of document.querySelectorAll(" +
      e2e::js_string(road.mark_selector) +
      ")) {"
      "  own(el.closest('.order-item') || el).forEach((id) => found.add(id));"
      "}"
      "return JSON.stringify([...found]);";
  const std::string answer = e2e::js(road.app->main_web_view(), body, 5000);
  std::set<std::string> out;
  auto parsed = Json::parse(answer, nullptr, false);
  if (parsed.is_array())
    for (const auto& id : parsed)
      if (id.is_string()) out.insert(id.get<std::string>());
  return out;
}

bool sign_in(Road& road) {
  WebKitWebView* view = road.app->main_web_view();
  e2e::wait_js(view,
               "return String(!!window.__VANTREL__ && "
               "!document.getElementById('login-section').classList.contains('hidden'));",
               "true", 30000);
  // The page binds its form a moment after it shows; submit until the sign-in goes through.
  std::string badge;
  for (int attempt = 0; attempt < 5 && badge != "Connected"; ++attempt) {
    e2e::pause_ms(1000);
    e2e::js(view,
            "if (!document.getElementById('main-section').classList.contains('hidden')) "
            "return 'in';"
            "document.getElementById('username').value = " +
                e2e::js_string(kUsername) +
                ";"
                "document.getElementById('password').value = " +
                e2e::js_string(road.password) +
                ";"
                "document.getElementById('login-form').requestSubmit(); return 'ok';");
    badge = e2e::wait_js(view, "return document.getElementById('connection-status').textContent;",
                         "Connected", 8000);
  }
  if (badge != "Connected") {
    road.error = "the page did not sign in (badge: " + badge + ")";
    return false;
  }
  // Switched on from the page (it prints a fetched order only on the printers it knows are on).
  const std::string both_enabled =
      "const list = await window.__VANTREL__.core.invoke('get_printers', {});"
      "return String((Array.isArray(list) ? list : []).filter((p) => p.is_enabled && "
      "(p.name === '" +
      std::string(kQueue58) + "' || p.name === '" + kQueue80 + "')).length);";
  std::string enabled;
  for (int attempt = 0; attempt < 4 && enabled != "2"; ++attempt) {
    e2e::wait_js(view,
                 "return String(document.querySelectorAll('#printer-list .printer-item').length);",
                 "2", 15000);
    e2e::js(view, "document.getElementById('enable-all-printers').click(); return 'ok';");
    enabled = e2e::wait_js(view, both_enabled, "2", 10000);
  }
  if (enabled != "2") {
    road.error = "the page did not switch both printers on (" + enabled + ")";
    return false;
  }
  e2e::pause_ms(1000);  // the page's own list of switches follows the answers
  return true;
}

// ---- running ----

bool all_printed(Road& road, const Scenario& s) {
  for (const auto& id : s.all_ids()) {
    std::set<std::string> queues;
    for (const auto& a : road.receipts->arrivals(id))
      if (a.whole) queues.insert(a.queue);
    if (queues.size() < kQueues.size()) return false;
  }
  return true;
}

void run_scenario(Road& road, Scenario& s) {
  const auto ids = s.all_ids();
  for (const auto& g : s.groups)
    for (std::size_t i = 0; i < g.ids.size(); ++i)
      if (g.notices) road.desk->add(g.ids[i], static_cast<int>(i) + 1);
  road.receipts->expect(ids);
  std::fprintf(stderr, "fault road: %s (%zu orders) ...\n", s.name.c_str(), ids.size());
  s.console_before = road.console->counts();
  s.ran = true;

  // Shared: a script that hangs is left behind (see main).
  auto script_done = std::make_shared<std::atomic<bool>>(false);
  const auto script_start = Clock::now();
  std::thread script([&road, &s, script_done] {
    s.script(road, s);
    *script_done = true;
  });
  auto next_look = Clock::now();
  std::optional<Clock::time_point> deadline;
  e2e::pump_until(
      [&] {
        const auto now = Clock::now();
        if (now >= next_look) {
          for (const auto& id : marked_ids(road, ids)) s.marked.insert(id);
          next_look = Clock::now() + seconds(1);
        }
        if (!*script_done) return now - script_start >= kScriptLimit;
        if (!deadline) deadline = std::max(s.fault_end, now) + s.settle;
        return all_printed(road, s) || now >= *deadline || now - road.started >= kRunLimit;
      },
      60 * 60 * 1000);
  if (*script_done) {
    script.join();
  } else {
    script.detach();
    s.abandoned = true;
    s.note("its sends and faults did not finish within " + std::to_string(kScriptLimit.count()) +
           " s");
  }
  e2e::pause_ms(3000);  // a second receipt of an order would be on its way by now
  for (const auto& id : marked_ids(road, ids)) s.marked.insert(id);
  s.console_after = road.console->counts();
  s.served = road.desk->served();
  road.desk->set_fault(nullptr);
  std::size_t printed = 0;
  for (const auto& id : ids) printed += road.receipts->arrivals(id).empty() ? 0 : 1;
  std::fprintf(stderr, "fault road: %s done: %zu of %zu orders with a receipt, %zu marked\n",
               s.name.c_str(), printed, ids.size(), s.marked.size());
}

void run_all(Road& road) {
  if (!sign_in(road)) {
    std::fprintf(stderr, "fault road: %s\n", road.error.c_str());
    return;
  }
  std::fprintf(stderr, "fault road: signed in, both printers on\n");
  road.started = Clock::now();
  for (Scenario* s : road.scenarios) {
    if (Clock::now() - road.started >= kRunLimit) {
      s->note("skipped: the run's time limit was reached");
      continue;
    }
    run_scenario(road, *s);
  }
  // Marks that last: one more look at the end for every order of the run.
  for (Scenario* s : road.scenarios)
    if (s->ran)
      for (const auto& id : marked_ids(road, s->all_ids())) s->marked.insert(id);
}

Result<int> drive(AppContext& context, Road& road) {
  Dispatcher& dispatcher = context.dispatcher;
  auto app = shell::Shell::create(shell::ShellConfig{[&dispatcher](Invocation i, AppHandle h) {
    dispatcher.invoke_handler(std::move(i), std::move(h));
  }});
  if (!app.ok()) return err(app.error());
  if (auto opened = (*app)->open_main_window(); !opened.ok()) return err(opened.error());
  road.app = app->get();
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* r = static_cast<Road*>(data);
        run_all(*r);
        gtk_widget_destroy(GTK_WIDGET(r->app->main_window()));  // ends run()
        return G_SOURCE_REMOVE;
      },
      &road);
  (*app)->run();
  return 0;
}

// ---- the table ----

struct Row {
  std::string label;
  std::size_t pushed = 0, printed = 0, lost = 0, duplicates = 0, marked = 0;
  std::vector<std::string> notes;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

Row row_of(Road& road, const Scenario& s, const Group& g) {
  Row r;
  r.label = g.label;
  r.pushed = g.ids.size();
  std::map<std::string, std::size_t> on_queue;
  std::size_t partial = 0, marked_printed = 0;
  std::vector<double> latencies;
  for (const auto& id : g.ids) {
    std::map<std::string, int> count;
    std::map<std::string, Clock::time_point> first;
    for (const auto& a : road.receipts->arrivals(id)) {
      if (!a.whole) {
        ++partial;
        continue;
      }
      if (count[a.queue]++ == 0) first[a.queue] = a.at;
    }
    for (const auto& [queue, n] : count) {
      on_queue[queue] += n > 0;
      r.duplicates += n > 1 ? static_cast<std::size_t>(n - 1) : 0;
    }
    const bool printed = first.size() == kQueues.size();
    r.printed += printed;
    if (s.marked.count(id)) {
      ++r.marked;
      marked_printed += printed;
    }
    if (printed && s.sent.count(id)) {
      Clock::time_point last{};
      for (const auto& [queue, at] : first) last = std::max(last, at);
      latencies.push_back(ms_between(s.sent.at(id), last));
    }
  }
  r.lost = r.pushed - r.printed;
  if (!g.notices || r.printed != r.pushed) {
    std::string per_queue;
    for (const auto& q : kQueues)
      per_queue += (per_queue.empty() ? "" : ", ") + q.substr(q.size() - 2) + " mm " +
                   std::to_string(on_queue[q]);
    r.notes.push_back("on the queues: " + per_queue);
  }
  if (!latencies.empty() && s.name == "stalled-fetches")
    r.notes.push_back("notice -> both receipts: median " + seconds_text(median(latencies)) +
                      ", max " +
                      seconds_text(*std::max_element(latencies.begin(), latencies.end())));
  if (partial) r.notes.push_back(std::to_string(partial) + " receipt(s) without their end");
  if (marked_printed) r.notes.push_back(std::to_string(marked_printed) + " marked but printed");
  return r;
}

std::vector<Row> rows_of(Road& road, const Scenario& s) {
  std::vector<Row> rows;
  for (const auto& g : s.groups) rows.push_back(row_of(road, s, g));
  if (!s.ran) {
    for (auto& r : rows) r = Row{r.label, 0, 0, 0, 0, 0, s.notes};
    return rows;
  }
  // What the program met, once per scenario (on its first row).
  Row& first = rows.front();
  std::string served;
  for (const auto& [kind, n] : s.served)
    served += (served.empty() ? "" : ", ") + std::to_string(n) + "x " + kind;
  if (!served.empty()) first.notes.push_back("detail answers: " + served);
  if (auto n = s.console_delta(kTruncated))
    first.notes.push_back(std::to_string(n) + " console lines 'stream truncated'");
  if (auto n = s.console_delta(kRefused))
    first.notes.push_back(std::to_string(n) + " console lines 'Connection refused'");
  const auto f58 = s.console_delta(kFailed58), f80 = s.console_delta(kFailed80);
  if (f58 || f80)
    first.notes.push_back("print failures reported (console): 58 mm " + std::to_string(f58) +
                          ", 80 mm " + std::to_string(f80));
  for (const auto& n : s.notes) first.notes.push_back(n);
  return rows;
}

std::string join(const std::vector<std::string>& parts, const std::string& separator) {
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : separator) + p;
  return out;
}

// "stalled-fetches: the 8 that hang" -> "stalled_fetches_the_8_that_hang"
std::string key_of(const std::string& label) {
  std::string key;
  for (char c : label) {
    const bool word = std::isalnum(static_cast<unsigned char>(c));
    if (word)
      key.push_back(c);
    else if (!key.empty() && key.back() != '_')
      key.push_back('_');
  }
  while (!key.empty() && key.back() == '_') key.pop_back();
  return key;
}

// Lines of result.txt: KEY=pushed printed lost duplicates marked
void write_table(Road& road) {
  std::ostringstream table, result;
  char line[512];
  std::snprintf(line, sizeof line, "| %-34s | %6s | %7s | %4s | %10s | %6s | %s\n", "scenario",
                "pushed", "printed", "lost", "duplicates", "marked", "notes");
  table << line;
  table << "|" << std::string(36, '-')
        << "|--------|---------|------|------------|--------|------\n";
  if (!road.error.empty()) table << "| RUN FAILED: " << road.error << "\n";
  for (Scenario* s : road.scenarios) {
    for (const Row& r : rows_of(road, *s)) {
      std::snprintf(line, sizeof line, "| %-34s | %6zu | %7zu | %4zu | %10zu | %6zu | ",
                    r.label.c_str(), r.pushed, r.printed, r.lost, r.duplicates, r.marked);
      table << line << join(r.notes, "; ") << "\n";
      result << key_of(r.label) << "=" << r.pushed << " " << r.printed << " " << r.lost << " "
             << r.duplicates << " " << r.marked << "\n";
    }
  }
  table << "\nmarks counted with the selector: " << road.mark_selector << "\n";
  if (auto n = road.receipts->unknown()) table << n << " receipt(s) held no order of the run\n";
  std::ofstream(road.out / "table.txt") << table.str();
  std::ofstream(road.out / "result.txt")
      << (road.error.empty() ? "" : "error=" + road.error + "\n") << result.str();
}

}  // namespace

int main(int argc, char** argv) {
  const char* ca = std::getenv("SSL_CERT_FILE");
  const char* cups = std::getenv("CUPS_SERVER");
  if (argc < 2 || !ca || !cups) {
    std::fprintf(stderr,
                 "usage: SSL_CERT_FILE=CA CUPS_SERVER=SOCKET fault-road OUTDIR "
                 "[--marks SELECTOR] [--only NAME,...]\n");
    return 2;
  }
  Road road;
  road.out = argv[1];
  road.mark_selector = kMarkSelector;
  std::set<std::string> only;
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--marks") {
      road.mark_selector = argv[i + 1];
    } else if (option == "--only") {
      std::stringstream names(argv[i + 1]);
      for (std::string name; std::getline(names, name, ',');) only.insert(name);
    } else {
      std::fprintf(stderr, "fault-road: unknown option %s\n", option.c_str());
      return 2;
    }
  }
  fs::create_directories(road.out);
  road.cups_dir = fs::path(cups).parent_path();
  road.cupsd_script = fs::path(VANTREL_SOURCE_DIR) / "tests" / "support" / "cups" / "private-cupsd";
  road.password = random_text(16);  // never written anywhere
  const std::string token = random_text(32);

  std::vector<Scenario> scenarios;
  for (auto* make : {detail_500, platform_restart, stalled_fetches, cupsd_stopped, queue_rejects,
                     queue_deleted, big_text})
    scenarios.push_back(make());
  for (auto& s : scenarios)
    if (only.empty() || only.count(s.name)) road.scenarios.push_back(&s);
  if (road.scenarios.empty()) {
    std::fprintf(stderr, "fault-road: no scenario by those names\n");
    return 2;
  }

  ConsoleTap console(road.out / "console.txt", {kTruncated, kRefused, kFailed58, kFailed80});
  ReceiptWatch receipts(road.cups_dir / "capture", kQueues);
  if (!console.ok() || !receipts.ok()) {
    std::fprintf(stderr, "fault-road: cannot watch the console or the capture queues\n");
    return 1;
  }
  const fs::path certs = fs::path(ca).parent_path();
  sandbox::SandboxPlatform platform({certs / "server.pem", certs / "server.key"});
  sandbox::SandboxWebSocket ws(certs / "server.pem", certs / "server.key");
  if (platform.start() || ws.start()) {
    std::fprintf(stderr, "fault-road: the sandbox platform did not start\n");
    return 1;
  }
  ::setenv("VANTREL_API_HOST", platform.host().c_str(), 1);
  ::setenv("VANTREL_MESSAGE_HOST", ws.host().c_str(), 1);
  DetailDesk desk(token);
  const std::string login = e2e::login_answer(token, kUserId, kUsername, kRestaurantId);
  platform.respond("/app/v1/login", [login](const sandbox::RecordedRequest&) {
    return std::optional<sandbox::ScriptedReply>({200, login});
  });
  const std::string no_orders = e2e::list_answer({});
  platform.respond("/app/v1/order/get_by_rd_two", [no_orders](const sandbox::RecordedRequest&) {
    return std::optional<sandbox::ScriptedReply>({200, no_orders});
  });
  platform.respond(kDetailPath,
                   [&desk](const sandbox::RecordedRequest& r) { return desk.answer(r); });
  road.platform = &platform;
  road.ws = &ws;
  road.desk = &desk;
  road.receipts = &receipts;
  road.console = &console;

  logging::install_glib_log_forwarding();
  StartupOptions options;
  options.build_commands = build_command_table;
  options.add_services = add_subsystem_services;
  options.run_window = [&road](AppContext& context) { return drive(context, road); };
  const int status = start_application(std::move(options));
  ws.stop();
  platform.stop();
  if (status != 0 && road.error.empty()) road.error = "exit status " + std::to_string(status);
  write_table(road);
  for (Scenario* s : road.scenarios) {
    if (s->abandoned) {
      // Its thread still uses what would now be destroyed.
      std::fflush(nullptr);
      std::_Exit(1);
    }
  }
  return road.error.empty() ? 0 : 1;
}
