// Memory and idle CPU of the running program: a probe build (the real start-up, commands,
// WebSocket task and window; only the window runner differs) signs in against the sandbox
// platform, enables the printers, notes the resident memory, has the platform push N complete
// orders (printed through CUPS_SERVER, listed by the page), notes the memory again, then stays
// connected and idle (heartbeats only) for S seconds and notes the CPU time used.
//   app_probe RESULTFILE [N] [S]     (under Xvfb; SSL_CERT_FILE names the test CA)
// RESULTFILE receives key=value lines; the program's own console output goes to stdout.
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/startup.h"
#include "e2e/e2e_orders.h"
#include "e2e/page_probe.h"
#include "glib_log.h"
#include "sandbox/sandbox_platform.h"
#include "sandbox_ws/sandbox_ws.h"
#include "shell/shell.h"
#include "wiring.h"

using namespace vantrel;
using namespace vantrel::e2e;
namespace fs = std::filesystem;

namespace {

struct ProcStat {
  long rss_kib = 0;
  double cpu_s = 0;
};

std::vector<std::string> stat_fields(const std::string& pid) {
  std::ifstream in("/proc/" + pid + "/stat");
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> out;
  const auto close = content.rfind(')');
  if (close == std::string::npos) return out;
  std::istringstream rest(content.substr(close + 2));
  std::string f;
  while (rest >> f) out.push_back(f);
  return out;  // out[0] is field 3 (state)
}

ProcStat proc_stat(const std::string& pid) {
  ProcStat s;
  auto f = stat_fields(pid);
  if (f.size() < 22) return s;
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  s.cpu_s = (std::stod(f[11]) + std::stod(f[12])) / tick;  // utime, stime
  s.rss_kib = std::stol(f[21]) * (sysconf(_SC_PAGESIZE) / 1024);
  return s;
}

// The web view's helper processes are children of this one.
ProcStat children_stat() {
  ProcStat total;
  const std::string self = std::to_string(getpid());
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    auto f = stat_fields(pid);
    if (f.size() < 2 || f[1] != self) continue;
    auto s = proc_stat(pid);
    total.rss_kib += s.rss_kib;
    total.cpu_s += s.cpu_s;
  }
  return total;
}

struct Probe {
  std::string result_file;
  int orders = 1000;
  int idle_s = 120;
  sandbox::SandboxWebSocket* ws = nullptr;
  shell::Shell* app = nullptr;
  std::ostringstream out;
};

void settle(int ms) {
  pause_ms(ms);
}

void scenario(Probe& p) {
  WebKitWebView* view = p.app->main_web_view();
  wait_js(view,
          "return String(!!window.__VANTREL__ && "
          "!document.getElementById('login-section').classList.contains('hidden'));",
          "true", 20000);
  // The page binds its form a moment after it shows; submit until the sign-in goes through.
  std::string badge;
  for (int attempt = 0; attempt < 5 && badge != "Connected"; ++attempt) {
    pause_ms(1000);
    js(view,
       "if (!document.getElementById('main-section').classList.contains('hidden')) return 'in';"
       "document.getElementById('username').value = 'bench';"
       "document.getElementById('password').value = 'bench-pass';"
       "document.getElementById('login-form').requestSubmit(); return 'ok';");
    badge = wait_js(view, "return document.getElementById('connection-status').textContent;",
                    "Connected", 5000);
  }
  js(view, "document.getElementById('enable-all-printers').click(); return 'ok';");
  settle(3000);
  auto self = proc_stat("self");
  auto web = children_stat();
  p.out << "signed_in=" << (badge == "Connected") << "\n";
  p.out << "rss_after_sign_in_kib=" << self.rss_kib << "\n";
  p.out << "web_rss_after_sign_in_kib=" << web.rss_kib << "\n";

  for (int i = 1; i <= p.orders; ++i)
    p.ws->send_text(order_array_text(sample_order("MEM-" + std::to_string(i), i)));
  const std::string want = std::to_string(p.orders);
  const std::string count =
      wait_js(view, "return document.getElementById('order-count').textContent;", want, 600000);
  p.out << "orders_listed=" << count << "\n";
  settle(3000);
  self = proc_stat("self");
  web = children_stat();
  p.out << "rss_after_orders_kib=" << self.rss_kib << "\n";
  p.out << "web_rss_after_orders_kib=" << web.rss_kib << "\n";

  // Idle: nothing but the main loop itself (no polling of the harness) for the whole period.
  const auto cpu0 = proc_stat("self").cpu_s;
  const auto web0 = children_stat().cpu_s;
  const auto pings0 = p.ws->sessions().back().pings.size();
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_timeout_add_seconds(
      static_cast<guint>(p.idle_s),
      [](gpointer l) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(l));
        return G_SOURCE_REMOVE;
      },
      loop);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  p.out << "idle_s=" << p.idle_s << "\n";
  p.out << "idle_cpu_s=" << (proc_stat("self").cpu_s - cpu0) << "\n";
  p.out << "idle_web_cpu_s=" << (children_stat().cpu_s - web0) << "\n";
  p.out << "idle_pings=" << (p.ws->sessions().back().pings.size() - pings0) << "\n";
  p.out << "still_connected="
        << (js(view, "return document.getElementById('connection-status').textContent;") ==
            "Connected")
        << "\n";
}

Result<int> drive(AppContext& context, Probe& probe) {
  Dispatcher& dispatcher = context.dispatcher;
  auto app = shell::Shell::create(shell::ShellConfig{[&dispatcher](Invocation i, AppHandle h) {
    dispatcher.invoke_handler(std::move(i), std::move(h));
  }});
  if (!app.ok()) return err(app.error());
  if (auto opened = (*app)->open_main_window(); !opened.ok()) return err(opened.error());
  probe.app = app->get();
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* p = static_cast<Probe*>(data);
        scenario(*p);
        gtk_widget_destroy(GTK_WIDGET(p->app->main_window()));
        return G_SOURCE_REMOVE;
      },
      &probe);
  (*app)->run();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* ca = std::getenv("SSL_CERT_FILE");
  if (argc < 2 || !ca) {
    std::fprintf(stderr, "usage: SSL_CERT_FILE=CA app_probe RESULTFILE [N] [S]\n");
    return 2;
  }
  Probe probe;
  probe.result_file = argv[1];
  if (argc > 2) probe.orders = std::atoi(argv[2]);
  if (argc > 3) probe.idle_s = std::atoi(argv[3]);
  const fs::path certs = fs::path(ca).parent_path();
  sandbox::SandboxPlatform platform({certs / "server.pem", certs / "server.key"});
  sandbox::SandboxWebSocket ws(certs / "server.pem", certs / "server.key");
  if (platform.start() || ws.start()) return 1;
  ::setenv("VANTREL_API_HOST", platform.host().c_str(), 1);
  ::setenv("VANTREL_MESSAGE_HOST", ws.host().c_str(), 1);
  for (int i = 0; i < 5; ++i)  // one per submit attempt
    platform.script("/app/v1/login", {200, login_answer("tok-bench", "20417", "bench", 7)});
  platform.script("/app/v1/order/get_by_rd_two", {200, list_answer({})});
  probe.ws = &ws;

  logging::install_glib_log_forwarding();
  StartupOptions options;
  options.build_commands = build_command_table;
  options.add_services = add_subsystem_services;
  options.run_window = [&probe](AppContext& context) { return drive(context, probe); };
  const int status = start_application(std::move(options));
  ws.stop();
  platform.stop();
  std::ofstream(probe.result_file) << probe.out.str();
  return status;
}
