// Start-up probe: the program's real start-up and window, with a runner that ends the run as
// soon as the page shows its sign-in section. Prints the wall-clock time at that moment (to be
// set against the launch time) and the resident memory of the program and of its web
// processes. Used by run-startup-bench.sh.
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/startup.h"
#include "glib_log.h"
#include "shell/shell.h"
#include "wiring.h"

using namespace vantrel;

namespace {

long long now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// VmRSS of a process in KiB, 0 when unreadable.
long rss_kib(const std::string& pid) {
  std::ifstream in("/proc/" + pid + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

// The web view's helper processes are children of this one.
long children_rss_kib() {
  long total = 0;
  const std::string self = std::to_string(getpid());
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string content((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = content.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(content.substr(close + 2));
    std::string state, ppid;
    rest >> state >> ppid;
    if (ppid == self) total += rss_kib(pid);
  }
  return total;
}

struct Probe {
  WebKitWebView* view = nullptr;
  GtkWindow* window = nullptr;
  bool asked = false;
};

gboolean poll_page(gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  if (probe->asked) return G_SOURCE_CONTINUE;
  probe->asked = true;
  webkit_web_view_evaluate_javascript(
      probe->view,
      "(() => { const s = document.getElementById('login-section');"
      " return document.readyState === 'complete' && !!s && getComputedStyle(s).display !== 'none'"
      " && !!window.__VANTREL__; })()",
      -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        auto* p = static_cast<Probe*>(data);
        p->asked = false;
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), res, nullptr);
        const bool loaded = value && jsc_value_to_boolean(value);
        if (value) g_object_unref(value);
        if (!loaded) return;
        std::printf("loaded_at_ns=%lld\n", now_ns());
        std::printf("rss_kib=%ld\nweb_processes_rss_kib=%ld\n", rss_kib("self"),
                    children_rss_kib());
        std::fflush(stdout);
        gtk_widget_destroy(GTK_WIDGET(p->window));
      },
      probe);
  return G_SOURCE_CONTINUE;
}

Result<int> probe_runner(AppContext& context) {
  Dispatcher& dispatcher = context.dispatcher;
  auto app = shell::Shell::create(shell::ShellConfig{[&dispatcher](Invocation i, AppHandle h) {
    dispatcher.invoke_handler(std::move(i), std::move(h));
  }});
  if (!app.ok()) return err(app.error());
  if (auto opened = (*app)->open_main_window(); !opened.ok()) return err(opened.error());
  Probe probe{(*app)->main_web_view(), (*app)->main_window()};
  const guint source = g_timeout_add(5, poll_page, &probe);
  (*app)->run();
  g_source_remove(source);
  return 0;
}

}  // namespace

int main() {
  logging::install_glib_log_forwarding();
  StartupOptions options;
  options.build_commands = build_command_table;
  options.add_services = add_subsystem_services;
  options.run_window = probe_runner;
  return start_application(std::move(options));
}
