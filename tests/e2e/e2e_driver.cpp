// The end-to-end road of an order, as a restaurant meets it: a test build of the program (the
// real start-up, commands, print routine, WebSocket task and window; only the window runner
// differs and drives the page from inside) against the sandbox platform (HTTPS and WSS on
// 127.0.0.1, in this process) and a private cupsd with a 58 mm and an 80 mm capture queue.
//   e2e_driver OUTDIR CAPTUREDIR     (run by run-e2e.sh under Xvfb)
// Secrets of the run are made here and never printed; run-e2e.sh looks for them in the console
// output through the files this program leaves (secrets.txt, outside the checked outputs).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "app/startup.h"
#include "e2e/capture_dir.h"
#include "e2e/e2e_orders.h"
#include "e2e/page_probe.h"
#include "glib_log.h"
#include "logging/logging.h"
#include "printing/receipt_builder.h"
#include "sandbox/sandbox_platform.h"
#include "sandbox_ws/sandbox_ws.h"
#include "shell/shell.h"
#include "wiring.h"

using namespace vantrel;
using namespace vantrel::e2e;
namespace fs = std::filesystem;

namespace {

// The names of the two capture queues; they must match the queues of the private cupsd and the
// printer names the backend reports.
constexpr const char* kQueue58 = "Vantrel_Receipt_58";
constexpr const char* kQueue80 = "Vantrel_Receipt_80";
constexpr const char* kUsername = "chuanwei88";
constexpr const char* kUserId = "20417";
// Together with `kUserId`, this forms the WebSocket channel path checked in `sign_in`,
// `/app/v1/web_socket/7/20417`.
constexpr int kRestaurantId = 7;

struct Secrets {
  std::string password;
  std::string token;
};

// Seeds `rand` from the process id and the time, so two runs almost never share secrets.
Secrets make_secrets() {
  // Different in every run, so a hit in the log can only come from this run.
  std::srand(static_cast<unsigned>(::getpid()) ^ static_cast<unsigned>(std::time(nullptr)));
  // Each piece is a six-digit number from 100000 to 999999, for example "Pw-483920-kx".
  auto piece = [] { return std::to_string(100000 + std::rand() % 900000); };
  return {"Pw-" + piece() + "-kx", "tok-" + piece() + piece() + "-e2e"};
}

// Standard Base64, with `=` padding up to a multiple of four characters, used to check the
// password as the platform receives it.
std::string base64(const std::string& in) {
  static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // `val` collects input bits and `bits` counts how many of them are still waiting beyond the next
  // 6-bit group; a character is emitted whenever a full group is ready.
  int val = 0, bits = -6;
  for (unsigned char c : in) {
    val = (val << 8) + c;
    bits += 8;
    while (bits >= 0) {
      out.push_back(t[(val >> bits) & 0x3F]);
      bits -= 6;
    }
  }
  // Left-over bits are shifted to the top of one last group. For a single input byte: 6 bits go
  // out in the loop, the remaining 2 go out here shifted left by 4, and then two `=` characters
  // are appended.
  if (bits > -6) out.push_back(t[((val << 8) >> (bits + 8)) & 0x3F]);
  while (out.size() % 4) out.push_back('=');
  return out;
}

struct PrinterSetting {
  int width = 0;
  int font_size = 0;
};

// State shared by all stages. `platform`, `ws` and `app` point to objects owned by `main` and by
// `start_application`.
struct Run {
  fs::path out;
  fs::path capture;
  Secrets secrets;
  sandbox::SandboxPlatform* platform = nullptr;
  sandbox::SandboxWebSocket* ws = nullptr;
  shell::Shell* app = nullptr;
  std::map<std::string, PrinterSetting> printers;
  // The byte size of every receipt, per queue, which `check_log` later looks for in the log.
  std::map<std::string, std::vector<std::size_t>> printed_sizes;  // per queue, for the log
};

void snapshot(Run& run, WebKitWebView* view, const std::string& name) {
  const std::string path = (run.out / name).string();
  check(save_snapshot(view, path), "screenshot " + name);
}

// Waits (turning the main loop) until both queues got `count` new jobs, then compares each job
// with the receipt of `order` for that queue's width and font size.
void expect_printed(Run& run, CaptureDir& q58, CaptureDir& q80, const OrderData& order,
                    const std::string& stage) {
  // Waits for one new job on each queue, with a 90-second limit. A timeout is not fatal here: the
  // job count is checked next.
  pump_until([&] { return q58.pending() >= 1 && q80.pending() >= 1; }, 90000);
  for (auto* entry : {&q58, &q80}) {
    const std::string queue = entry == &q58 ? kQueue58 : kQueue80;
    const PrinterSetting setting = run.printers[queue];
    auto jobs = entry->take();
    // Exactly one receipt is expected on each queue; two would mean a duplicate print.
    check(jobs.size() == 1, stage + ": one receipt on " + queue, std::to_string(jobs.size()));
    auto expected = format_receipt(order, setting.width, setting.font_size);
    // Without a job or an expected receipt, the byte comparison is skipped and only the count
    // check above records the failure.
    if (!jobs.empty() && expected.ok()) {
      check(jobs[0] == *expected,
            stage + ": " + queue + " holds the receipt for " + std::to_string(setting.width) +
                " mm byte for byte",
            std::to_string(jobs[0].size()) + " vs " + std::to_string(expected->size()) + " bytes");
      // The expected size is recorded, which is the same as the captured size whenever the check
      // above passed.
      run.printed_sizes[queue].push_back(expected->size());
    }
  }
}

const char* kBadge =
    "const b = document.getElementById('connection-status');"
    "return b.textContent + '|' + b.className + '|' + getComputedStyle(b).backgroundColor;";
// The text, class and computed colour of the badge while connected, joined by `|` the same way
// `kBadge` builds them.
const char* kGreen = "Connected|status connected|rgb(56, 161, 105)";

void sign_in(Run& run, WebKitWebView* view, GtkWindow* window) {
  const std::string shown =
      "const s = document.getElementById('login-section');"
      "return String(document.readyState === 'complete' && !!window.__VANTREL__ && "
      "!s.classList.contains('hidden') && getComputedStyle(s).display !== 'none');";
  // Waits until the page has fully loaded, its bridge object exists, and the sign-in section is
  // visible.
  check(wait_js(view, shown, "true", 60000) == "true", "the page shows its sign-in section");
  snapshot(run, view, "01-sign-in.png");

  // Typed as a user types: key presses through the X server into the focused fields. Each
  // field is given time to receive its keys before the focus moves on.
  const std::string user_value = "return document.getElementById('username').value;";
  const std::string pass_length =
      "return String(document.getElementById('password').value.length);";
  // The field gets focus from script; the characters themselves come from real key events, so the
  // page's input handlers run as they would for a user.
  js(view, "document.getElementById('username').focus(); return 'ok';");
  check(type_keys(window, kUsername), "xdotool types the user name");
  const std::string typed_user = wait_js(view, user_value, kUsername, 30000);
  check(typed_user == kUsername, "the user name field holds what was typed", typed_user);
  js(view, "document.getElementById('password').focus(); return 'ok';");
  check(type_keys(window, run.secrets.password), "xdotool types the password");
  // Only the length of the password is read back, so its value never shows up in a check message.
  const std::string want_length = std::to_string(run.secrets.password.size());
  check(wait_js(view, pass_length, want_length, 30000) == want_length,
        "the password field holds as many characters as were typed");
  check(press_key(window, "Return"), "Return submits the sign-in form");

  const std::string main_shown =
      "return String(!document.getElementById('main-section').classList.contains('hidden') && "
      "document.querySelectorAll('#printer-list .printer-item').length);";
  // Waits until the main section is shown and lists the two capture printers, which proves the
  // sign-in went through.
  const std::string printers = wait_js(view, main_shown, "2", 60000);
  check(printers == "2", "signed in: the main section lists the two capture printers", printers);
  const std::string badge = wait_js(view, kBadge, kGreen, 60000);
  check(badge == kGreen, "the connection badge is green", badge);

  // What the platform received: the account, the password as the page encodes it.
  bool body_ok = false;
  // If the page signed in more than once, the last login request decides the result.
  for (const auto& r : run.platform->requests()) {
    if (r.path != "/app/v1/login") continue;
    auto body = Json::parse(r.body, nullptr, false);
    // The page sends the password Base64-encoded and fixes the method, type and terminal fields.
    body_ok = body.is_object() && body.value("username", "") == kUsername &&
              body.value("password", "") == base64(run.secrets.password) &&
              body.value("login_method", "") == "password" &&
              body.value("login_type", "") == "platform" && body.value("terminal", 0) == 1;
  }
  check(body_ok, "the platform received the typed account (password Base64, fixed fields)");
  // Exactly one WebSocket session is expected, on the channel of the user id that the scripted
  // login answer returned.
  check(run.ws->session_count() == 1 &&
            run.ws->sessions()[0].target == std::string("/app/v1/web_socket/7/") + kUserId,
        "the WebSocket task connected to the user's channel");
}

// What the backend holds for the printers: both enabled, 58 and 80 mm, at `font_size`.
void read_printers(Run& run, WebKitWebView* view, int font_size) {
  // Asks the backend through the page's `invoke` bridge, so the real command table answers.
  const std::string listed = js(view, "return JSON.stringify(await invoke('get_printers', {}));");
  auto list = Json::parse(listed, nullptr, false);
  int enabled = 0;
  run.printers.clear();
  if (list.is_array()) {
    for (const auto& p : list) {
      if (!p.is_object()) continue;
      // A printer without `font_size` is recorded as -1, so it can never match the size expected
      // below.
      run.printers[p.value("name", "")] = {p.value("width", 0), p.value("font_size", -1)};
      enabled += p.value("is_enabled", false) ? 1 : 0;
    }
  }
  check(enabled == 2 && run.printers[kQueue58].width == 58 && run.printers[kQueue80].width == 80 &&
            run.printers[kQueue58].font_size == font_size &&
            run.printers[kQueue80].font_size == font_size,
        "the backend holds both printers enabled, 58 and 80 mm, font size " +
            std::to_string(font_size),
        listed);
}

void enable_printers(Run& run, WebKitWebView* view) {
  // Each switch clicked like a user would; the page waits for each answer before the next.
  for (int i = 0; i < 2; ++i) {
    // Only a switch that is off gets clicked, so running this again does not turn a printer back
    // off.
    js(view, "const t = document.querySelectorAll('#printer-list .printer-toggle')[" +
                 std::to_string(i) + "]; if (!t.checked) t.click(); return 'ok';");
    // Waits for the page's state to show the printer as enabled before the next switch is clicked.
    wait_js(view, "return String(appState.printers[" + std::to_string(i) + "].is_enabled);", "true",
            30000);
  }
  const std::string summary =
      wait_js(view, "return document.getElementById('printer-summary').textContent;",
              "总打印机数: 2已启用: 2", 30000);
  check(summary == "总打印机数: 2已启用: 2", "both printers are enabled on the page", summary);

  // Font size 0 is expected before the user picks one in `stage_drop`.
  read_printers(run, view, 0);
}

void stage_notice(Run& run, WebKitWebView* view, CaptureDir& q58, CaptureDir& q80) {
  const OrderData order = sample_order("E2E-1001", 101);
  // Scripts the order-detail answer that the page fetches when it receives this notice.
  run.platform->script("/app/v1/order/get_by_id", {200, detail_answer(order)});
  // A notice carries only the order id; the page must fetch the details before it prints.
  check(run.ws->send_text(R"({"type":"order","data":{"order_id":"E2E-1001"}})"),
        "(a) the platform sends a notice");
  expect_printed(run, q58, q80, order, "(a) notice");

  const std::string modal = wait_js(view,
                                    "const m = document.getElementById('new-order-modal');"
                                    "return String(!m.classList.contains('hidden')) + '|' + "
                                    "document.getElementById('modal-order-id').textContent + '|' + "
                                    "document.getElementById('modal-order-status').textContent;",
                                    "true|订单 #E2E-1001|✅ 已自动打印完成", 60000);
  check(modal == "true|订单 #E2E-1001|✅ 已自动打印完成",
        "(a) the new-order dialog shows the order as printed", modal);
  snapshot(run, view, "02-notice-dialog.png");

  // Only the last detail request counts, and it must carry the user's token in the authorization
  // header.
  bool fetched = false;
  for (const auto& r : run.platform->requests()) {
    if (r.path != "/app/v1/order/get_by_id") continue;
    fetched = r.header("authorization") == run.secrets.token &&
              r.query_param("user_id") == kUserId && r.query_param("id") == "E2E-1001";
  }
  check(fetched, "(a) the page fetched the order with the user's token");
  js(view, "document.getElementById('modal-close').click(); return 'ok';");
}

std::size_t detail_requests(Run& run) {
  std::size_t n = 0;
  for (const auto& r : run.platform->requests()) n += r.path == "/app/v1/order/get_by_id";
  return n;
}

void stage_pushed(Run& run, WebKitWebView* view, CaptureDir& q58, CaptureDir& q80,
                  const std::string& id, const std::string& stage) {
  const OrderData order = sample_order(id, 202);
  // The detail-request count before the push, so the check below can show the page did not fetch
  // the order again.
  const std::size_t fetches = detail_requests(run);
  check(run.ws->send_text(order_array_text(order)), stage + " the platform pushes an order");
  expect_printed(run, q58, q80, order, stage);
  const std::string listed =
      wait_js(view,
              "return String(document.getElementById('recent-orders').textContent.includes("
              "'Order #" +
                  id + "'));",
              "true", 60000);
  check(listed == "true", stage + " the page lists the pushed order");
  pause_ms(2000);  // a second print would be well under way by now
  check(q58.pending() == 0 && q80.pending() == 0, stage + " the order is not printed twice",
        std::to_string(q58.pending()) + "/" + std::to_string(q80.pending()));
  // A pushed order already carries its details, so printing it must not trigger a fetch.
  check(detail_requests(run) == fetches, stage + " the page did not fetch the pushed order");
}

void stage_drop(Run& run, WebKitWebView* view, CaptureDir& q58, CaptureDir& q80) {
  check(run.ws->drop(), "(c) the platform drops the connection");
  const std::string red = "Disconnected|status disconnected|rgb(229, 62, 62)";
  const std::string badge = wait_js(view, kBadge, red, 60000);
  check(badge == red, "(c) the badge turns red", badge);
  snapshot(run, view, "04-disconnected.png");

  // Waits for a second session in total, which shows the connection task reconnected by itself
  // after the drop.
  check(run.ws->wait_for_sessions(2, std::chrono::seconds(60)), "(c) the task reconnects");
  const std::string green = wait_js(view, kBadge, kGreen, 60000);
  check(green == kGreen, "(c) the badge is green again", green);
  snapshot(run, view, "05-reconnected.png");

  // The user picks the medium size; the next receipts are printed with it.
  js(view,
     "document.querySelector('input[name=\"font-size\"][value=\"1\"]').click(); return 'ok';");
  wait_js(view, "return String(appState.globalFontSize);", "1", 30000);
  // `read_printers` refreshes `run.printers`, so `expect_printed` builds the expected receipts at
  // the new font size.
  read_printers(run, view, 1);
  stage_pushed(run, view, q58, q80, "E2E-3003", "(c)");
}

// How many receipts of each order id arrived on one queue (recorded for the log check).
std::map<std::string, int> receipts_by_order(Run& run, CaptureDir& queue, const std::string& name,
                                             const std::vector<std::string>& ids) {
  std::map<std::string, int> count;
  // Counts one receipt for each id found in its bytes; every receipt is also recorded for the log
  // check.
  for (const auto& job : queue.take()) {
    run.printed_sizes[name].push_back(job.size());
    const std::string text(job.begin(), job.end());
    for (const auto& id : ids) count[id] += text.find(id) != std::string::npos ? 1 : 0;
  }
  return count;
}

// The web process dies while notices stream in: the page comes back signed in, with its
// printers and badge, and every notice (those sent while no page listened included) prints
// exactly once on each queue.
void stage_crash(Run& run, WebKitWebView* view, CaptureDir& q58, CaptureDir& q80) {
  std::vector<std::string> ids;
  // Eight notice ids, E2E-C01 to E2E-C08: three are sent before the crash, three while the page is
  // down, and two after it comes back.
  for (int i = 1; i <= 8; ++i) ids.push_back("E2E-C0" + std::to_string(i));
  for (std::size_t i = 0; i < ids.size(); ++i) {
    run.platform->script("/app/v1/order/get_by_id",
                         {200, detail_answer(sample_order(ids[i], 300 + static_cast<int>(i)))});
  }
  auto notify = [&](std::size_t i) {
    return run.ws->send_text(R"({"type":"order","data":{"order_id":")" + ids[i] + R"("}})");
  };
  auto printed = [&](std::size_t n) {
    return pump_until([&] { return q58.pending() >= n && q80.pending() >= n; }, 30000);
  };
  // The number of login requests before the crash; after recovery the count must be unchanged.
  const std::size_t logins = [&] {
    std::size_t n = 0;
    for (const auto& r : run.platform->requests()) n += r.path == "/app/v1/login";
    return n;
  }();

  bool sent = true;
  for (std::size_t i = 0; i < 3; ++i) sent &= notify(i);
  check(sent && printed(3), "(d) three notices print before the crash");

  // The search name has 15 characters, matching how Linux truncates process names.
  const auto web = own_descendants("WebKitWebProces");
  check(!web.empty(), "(d) the program's own web process is found",
        std::to_string(web.size()) + " process(es)");
  // SIGKILL gives the web process no chance to clean up, as in a real crash.
  for (pid_t pid : web) ::kill(pid, SIGKILL);
  // Sent while the page is gone or reloading: held for the page that comes back.
  for (std::size_t i = 3; i < 6; ++i) sent &= notify(i);
  check(sent, "(d) three notices sent while the page is down");

  const std::string back =
      "return String(!document.getElementById('main-section').classList.contains('hidden') && "
      "document.querySelectorAll('#printer-list .printer-item').length);";
  check(wait_js(view, back, "2", 30000) == "2",
        "(d) the page comes back on its main section with both printers");
  const std::string badge = wait_js(view, kBadge, kGreen, 15000);
  check(badge == kGreen, "(d) the badge is green again", badge);
  const std::string enabled =
      wait_js(view, "return document.getElementById('printer-summary').textContent;",
              "总打印机数: 2已启用: 2", 10000);
  check(enabled == "总打印机数: 2已启用: 2", "(d) both printers show enabled", enabled);

  for (std::size_t i = 6; i < ids.size(); ++i) sent &= notify(i);
  // The result is not checked here: any lost receipt shows up in the per-id counts below.
  printed(ids.size());
  pause_ms(3000);  // a duplicate would be on its way by now
  snapshot(run, view, "06-after-crash.png");

  auto c58 = receipts_by_order(run, q58, kQueue58, ids);
  auto c80 = receipts_by_order(run, q80, kQueue80, ids);
  // For example, if E2E-C04 printed twice on 58 mm and never on 80 mm, that id adds 1 to `lost`
  // and 1 to `duplicated`.
  int lost = 0, duplicated = 0, p58 = 0, p80 = 0;
  for (const auto& id : ids) {
    p58 += c58[id];
    p80 += c80[id];
    lost += (c58[id] == 0) + (c80[id] == 0);
    duplicated += std::max(0, c58[id] - 1) + std::max(0, c80[id] - 1);
  }
  std::printf("crash stage: pushed %zu, printed 58 mm %d, 80 mm %d, lost %d, duplicated %d\n",
              ids.size(), p58, p80, lost, duplicated);
  check(lost == 0 && duplicated == 0, "(d) every notice printed exactly once on each queue",
        "lost " + std::to_string(lost) + ", duplicated " + std::to_string(duplicated));
  std::size_t logins_after = 0;
  for (const auto& r : run.platform->requests()) logins_after += r.path == "/app/v1/login";
  // An unchanged login count means the reloaded page resumed the session it had, instead of
  // signing in again.
  check(logins_after == logins, "(d) the page resumed without signing in again");
}

// The page tries to leave (a script sets the location, a link opens a new window): the window
// stays on the app's page and the notices that follow still print exactly once.
void stage_leave(Run& run, WebKitWebView* view, CaptureDir& q58, CaptureDir& q80) {
  const std::vector<std::string> ids{"E2E-L01", "E2E-L02"};
  for (std::size_t i = 0; i < ids.size(); ++i) {
    run.platform->script("/app/v1/order/get_by_id",
                         {200, detail_answer(sample_order(ids[i], 400 + static_cast<int>(i)))});
  }
  // `js_string` quotes the address so it can be placed inside the script.
  const std::string elsewhere = js_string("https://" + run.platform->host() + "/");
  // Tries both ways of leaving: assigning the location, and opening a new window.
  js(view, "location = " + elsewhere + "; return 'ok';");
  js(view, "window.open(" + elsewhere + ", '_blank'); return 'ok';");
  pause_ms(1500);
  // After the pause, the view must still show the app's own page address.
  const std::string uri = webkit_web_view_get_uri(view);
  check(uri == "vantrel://app/index.html", "(e) the window stays on the app's page", uri);
  bool sent = true;
  for (const auto& id : ids) {
    sent &= run.ws->send_text(R"({"type":"order","data":{"order_id":")" + id + R"("}})");
  }
  // Waits for two new jobs on each queue; any shortfall is caught in the counts below.
  pump_until([&] { return q58.pending() >= ids.size() && q80.pending() >= ids.size(); }, 30000);
  pause_ms(2000);
  auto c58 = receipts_by_order(run, q58, kQueue58, ids);
  auto c80 = receipts_by_order(run, q80, kQueue80, ids);
  int lost = 0, duplicated = 0;
  for (const auto& id : ids) {
    lost += (c58[id] == 0) + (c80[id] == 0);
    duplicated += std::max(0, c58[id] - 1) + std::max(0, c80[id] - 1);
  }
  std::printf("leave stage: pushed %zu, lost %d, duplicated %d\n", ids.size(), lost, duplicated);
  check(sent && lost == 0 && duplicated == 0,
        "(e) notices after the refused navigation print exactly once on each queue");
}

// Stages run in order and build on each other: sign-in, printers, notice, push, drop, crash,
// leave. Each stage expects the state the one before it left.
void scenario(Run& run) {
  WebKitWebView* view = run.app->main_web_view();
  GtkWindow* window = run.app->main_window();
  CaptureDir q58(run.capture, kQueue58), q80(run.capture, kQueue80);

  sign_in(run, view, window);
  // A failed sign-in stops the scenario; failures in later stages are recorded and the scenario
  // carries on.
  if (failure_count() > 0) return;  // nothing further can work without a sign-in
  enable_printers(run, view);
  snapshot(run, view, "02-printers-enabled.png");
  stage_notice(run, view, q58, q80);
  stage_pushed(run, view, q58, q80, "E2E-2002", "(b)");
  js(view, "document.getElementById('toast-close').click(); return 'ok';");
  pause_ms(300);
  snapshot(run, view, "main-window.png");
  stage_drop(run, view, q58, q80);
  stage_crash(run, view, q58, q80);
  stage_leave(run, view, q58, q80);
}

Result<int> drive(AppContext& context, Run& run) {
  Dispatcher& dispatcher = context.dispatcher;
  // The shell sends each bridge call to the application's dispatcher, as the real window runner
  // does.
  auto app = shell::Shell::create(shell::ShellConfig{[&dispatcher](Invocation i, AppHandle h) {
    dispatcher.invoke_handler(std::move(i), std::move(h));
  }});
  if (!app.ok()) return err(app.error());
  if (auto opened = (*app)->open_main_window(); !opened.ok()) return err(opened.error());
  run.app = app->get();
  // The scenario runs from an idle callback, inside the GTK main loop that `run()` starts, so it
  // can turn the loop while it waits.
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* r = static_cast<Run*>(data);
        scenario(*r);
        gtk_widget_destroy(GTK_WIDGET(r->app->main_window()));  // ends run()
        return G_SOURCE_REMOVE;
      },
      &run);
  (*app)->run();
  // The scenario's result is reported through `failure_count()`, not through this return value.
  return 0;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::size_t count_of(const std::string& text, const std::string& needle) {
  std::size_t n = 0;
  // The next search starts one character after each match, so overlapping matches all count.
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// The day's log: start-up lines, one standard-print pair per receipt, no secret.
void check_log(const Run& run) {
  // Reads the log file after `start_application` has returned, so it holds the whole run.
  const std::string log = read_file(logging::get_log_file_path());
  check(log.find("[INFO] 🚀 Vantrel启动") != std::string::npos, "the log holds the start line");
  for (const auto& [queue, sizes] : run.printed_sizes) {
    // The trailing newline stops the queue name from matching a longer name that begins with it.
    check(count_of(log, "[INFO] 🖨️ [DEBUG] 开始打印到打印机: " + queue + "\n") ==
              sizes.size(),
          "the log holds one print start per receipt on " + queue);
    bool lengths = true;
    for (auto n : sizes)
      lengths &= log.find("[DEBUG] 🖨️ [DEBUG] 打印内容长度: " + std::to_string(n) +
                          " 字节") != std::string::npos;
    check(lengths, "the log holds each receipt's length for " + queue);
  }
  // Both the plain password and its Base64 form must be missing from the log.
  check(log.find(run.secrets.password) == std::string::npos &&
            log.find(base64(run.secrets.password)) == std::string::npos,
        "the password is not in the log");
  check(log.find(run.secrets.token) == std::string::npos, "the token is not in the log");
}

}  // namespace

// Exit code 2 means wrong usage, 1 means a failed start or check, and 0 means every check passed.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: e2e_driver OUTDIR CAPTUREDIR\n");
    return 2;
  }
  Run run;
  run.out = argv[1];
  run.capture = argv[2];
  run.secrets = make_secrets();
  {
    // For run-e2e.sh's look at the console output; never printed.
    std::ofstream secrets(run.out / "secrets.txt");
    secrets << run.secrets.password << "\n"
            << base64(run.secrets.password) << "\n"
            << run.secrets.token << "\n";
  }

  const char* ca = std::getenv("SSL_CERT_FILE");
  // The sandbox servers use the certificate and key stored next to the CA file named in
  // `SSL_CERT_FILE`; without that variable, relative paths are used.
  const fs::path certs = ca ? fs::path(ca).parent_path() : fs::path();
  sandbox::SandboxPlatform platform({certs / "server.pem", certs / "server.key"});
  sandbox::SandboxWebSocket ws(certs / "server.pem", certs / "server.key");
  if (auto failure = platform.start()) {
    std::fprintf(stderr, "sandbox platform: %s\n", failure->c_str());
    return 1;
  }
  if (auto failure = ws.start()) {
    std::fprintf(stderr, "sandbox WebSocket: %s\n", failure->c_str());
    return 1;
  }
  ::setenv("VANTREL_API_HOST", platform.host().c_str(), 1);
  ::setenv("VANTREL_MESSAGE_HOST", ws.host().c_str(), 1);
  // Login answers carry this run's token and user id, which later checks look for in requests.
  platform.script("/app/v1/login",
                  {200, login_answer(run.secrets.token, kUserId, kUsername, kRestaurantId)});
  // The order list the page loads after sign-in, holding one earlier order.
  platform.script("/app/v1/order/get_by_rd_two",
                  {200, list_answer({sample_order("E2E-0999", 99)})});
  run.platform = &platform;
  run.ws = &ws;

  logging::install_glib_log_forwarding();
  StartupOptions options;
  options.build_commands = build_command_table;
  options.add_services = add_subsystem_services;
  // Only the window runner is replaced; start-up, commands and services are the real ones.
  options.run_window = [&run](AppContext& context) { return drive(context, run); };
  const int status = start_application(std::move(options));
  // Checked after the application has shut down, while the sandbox servers are still running.
  check_log(run);
  ws.stop();
  platform.stop();
  std::printf("exit status %d, %d failure(s)\n", status, failure_count());
  return status == 0 && failure_count() == 0 ? 0 : 1;
}
