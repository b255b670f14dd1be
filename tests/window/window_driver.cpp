// A test build of the program: the real start-up, commands, dispatcher and window layer with the
// page built in; only the window runner differs, driving the page from inside through its own
// web view (scripts evaluated in the page). Runs under Xvfb.
//   window_driver --run-window                 exactly the program's start-up and window
//   window_driver --first OUTDIR NONCE         size, sign-in page, calls, events, store, log
//   window_driver --second NONCE               local storage kept from the first run
#include <cairo.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include <fstream>

#include "app/glib_log.h"
#include "app/logging.h"
#include "app/startup.h"
#include "app/wiring.h"
#include "e2e/page_probe.h"
#include "json/json_writer.h"
#include "shell/shell.h"

using namespace vantrel;
using namespace vantrel::e2e;

namespace {

bool wait_for_sign_in(WebKitWebView* view) {
  const std::string probe =
      "const s = document.getElementById('login-section');"
      "return String(document.readyState === 'complete' && !!s && "
      "getComputedStyle(s).display !== 'none' && !!window.__VANTREL__ && "
      "!document.body.textContent.includes('应用初始化失败'));";
  return pump_until([&] { return js(view, probe, 2000) == "true"; }, 60000);
}

void check_window_size(GtkWindow* window) {
  int w = 0, h = 0;
  pump_until(
      [&] {
        gtk_window_get_size(window, &w, &h);
        return w == 1200 && h == 800;
      },
      30000);
  check(w == 1200 && h == 800, "window opens at 1200x800",
        std::to_string(w) + "x" + std::to_string(h));
  check(std::string(gtk_window_get_title(window)) == "Vantrel", "window title");
  check(gtk_window_get_icon(window) && gdk_pixbuf_get_width(gtk_window_get_icon(window)) == 128,
        "window icon is 128x128");

  gtk_window_resize(window, 400, 300);
  pump_until(
      [&] {
        gtk_window_get_size(window, &w, &h);
        return w != 1200 || h != 800;  // the resize took effect, as far as it may
      },
      30000);
  check(w == 800 && h == 600, "window refuses to shrink below 800x600",
        std::to_string(w) + "x" + std::to_string(h));

  // A window manager enforces the same limit from the hints on the X window (Xvfb runs none).
  gchar* hints = nullptr;
  g_spawn_command_line_sync(
      "sh -c 'xprop -id \"$(xdotool search --name ^Vantrel$ | head -n1)\" WM_NORMAL_HINTS'", &hints,
      nullptr, nullptr, nullptr);
  const std::string hint_text = hints ? hints : "";
  g_free(hints);
  check(hint_text.find("minimum size: 800 by 600") != std::string::npos,
        "the window tells the window manager its 800x600 minimum", hint_text);

  gtk_window_resize(window, 1500, 950);
  pump_until(
      [&] {
        gtk_window_get_size(window, &w, &h);
        return w == 1500 && h == 950;
      },
      30000);
  check(w == 1500 && h == 950, "window grows freely", std::to_string(w) + "x" + std::to_string(h));
  gtk_window_resize(window, 1200, 800);
  pause_ms(300);
}

void first_run(shell::Shell& app, const std::string& out_dir, const std::string& nonce) {
  WebKitWebView* view = app.main_web_view();
  check(wait_for_sign_in(view), "the page starts and shows its sign-in section");
  check_window_size(app.main_window());
  const std::string shot = out_dir + "/window-sign-in.png";
  check(save_snapshot(view, shot), "screenshot of the sign-in section", shot);

  check(js(view,
           "return await window.__VANTREL__.core.invoke('test_frontend_call', "
           "{message: 'hello 你好'});") == "后端成功接收到: hello 你好",
        "a page call reaches test_frontend_call and its answer comes back");
  check(js(view, "return await invoke('test_frontend_call', {message: ''});") == "后端成功接收到: ",
        "the page's own invoke reaches the backend");
  const std::string missing =
      js(view,
         "try { await window.__VANTREL__.core.invoke('no_such', {}); return 'resolved'; }"
         " catch (e) { return typeof e + ':' + e; }");
  check(missing == "string:command no_such not found", "an unknown command is rejected with text",
        missing);

  // Events: a listener of the test and one of the page itself (the connection badge).
  js(view,
     "window.__got = [];"
     "window.__unlisten = await window.__VANTREL__.event.listen('window-test', "
     "(e) => window.__got.push(e.event + ' ' + JSON.stringify(e.payload))); return 'ok';");
  (void)app.app_handle().emit_json_text("window-test", R"({"z":1,"a":[true,null],"m":"文本"})");
  (void)app.app_handle().emit_json_text("nobody-listens", "1");
  std::thread([handle = app.app_handle()] {
    (void)handle.emit_to_all_windows("websocket-status", Json("connected"));
  }).join();
  std::string got;
  pump_until(
      [&] {
        got = js(view, "return window.__got.join('|');", 2000);
        return !got.empty();
      },
      30000);
  check(got == R"(window-test {"z":1,"a":[true,null],"m":"文本"})",
        "an emitted event reaches the page listener with its key order", got);
  std::string badge;
  pump_until(
      [&] {
        badge = js(view, "return document.getElementById('connection-status').textContent;", 2000);
        return badge == "Connected";
      },
      30000);
  check(badge == "Connected", "an event from a worker thread reaches the page's own listener",
        badge);
  js(view, "window.__unlisten(); return 'ok';");
  (void)app.app_handle().emit_json_text("window-test", "2");
  pause_ms(300);
  check(js(view, "return String(window.__got.length);") == "1",
        "an unlistened event is not delivered");

  // Only the injected bridge (which knows this run's token) may call.
  const std::string forged =
      js(view,
         "return await window.webkit.messageHandlers.vantrel.postMessage(JSON.stringify("
         "{kind: 'invoke', cmd: 'test_frontend_call', args: {message: 'x'}}));");
  check(forged.find("\"ok\":false") != std::string::npos &&
            forged.find("拒绝调用") != std::string::npos,
        "a message without the bridge's token is refused", forged);

  // The protected store: the two secrets only.
  const std::string store =
      js(view,
         "const s = window.__VANTREL__.store; const out = [];"
         "out.push(String(await s.get('token')));"
         "await s.set('token', 'tok-1'); out.push(await s.get('token'));"
         "await s.set('loginPassword', 'p w'); out.push(await s.get('loginPassword'));"
         "await s.remove('token'); out.push(String(await s.get('token')));"
         "try { await s.set('userId', 'x'); out.push('accepted'); } catch (e) { out.push(e); }"
         "try { await s.set('token', 5); out.push('accepted'); } catch (e) { out.push(e); }"
         "return out.join('|');");
  check(store == "null|tok-1|p w|null|不允许的存储键: userId|保存凭据失败: 值必须是文本",
        "the protected store keeps the two secrets and refuses other keys", store);

  js(view, "localStorage.setItem('vantrel-window-test', '" + nonce + "'); return 'ok';");

  // A page of another origin gets no bridge.
  webkit_web_view_load_uri(view, "about:blank");
  pump_until(
      [&] {
        return !webkit_web_view_is_loading(view) &&
               g_strcmp0(webkit_web_view_get_uri(view), "about:blank") == 0;
      },
      30000);
  check(js(view, "return typeof window.__VANTREL__;") == "undefined",
        "a page of another origin gets no bridge object");
}

void second_run(shell::Shell& app, const std::string& nonce) {
  WebKitWebView* view = app.main_web_view();
  check(wait_for_sign_in(view), "the page starts again");
  const std::string kept = js(view, "return String(localStorage.getItem('vantrel-window-test'));");
  check(kept == nonce, "local storage survives a restart", kept);
}

// The start-up lines come first, then the setup line of the window layer.
void check_log_order() {
  std::ifstream in(logging::get_log_file_path());
  std::vector<std::string> wanted{"🚀", "✅ 系统兼容性检查通过", "🎯"};
  std::size_t next = 0;
  std::string line;
  while (next < wanted.size() && std::getline(in, line)) {
    if (line.find(wanted[next]) != std::string::npos) ++next;
  }
  check(next == wanted.size(), "the log holds the start-up lines followed by the setup line",
        logging::get_log_file_path().string());
}

struct Scenario {
  std::string mode, a, b;
  shell::Shell* app = nullptr;
};

Result<int> drive(AppContext& context, Scenario& scenario) {
  Dispatcher& dispatcher = context.dispatcher;
  auto app = shell::Shell::create(shell::ShellConfig{[&dispatcher](Invocation i, AppHandle h) {
    dispatcher.invoke_handler(std::move(i), std::move(h));
  }});
  if (!app.ok()) return err(app.error());
  if (auto opened = (*app)->open_main_window(); !opened.ok()) return err(opened.error());
  scenario.app = app->get();
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* s = static_cast<Scenario*>(data);
        if (s->mode == "--first") {
          first_run(*s->app, s->a, s->b);
        } else {
          second_run(*s->app, s->a);
        }
        gtk_widget_destroy(GTK_WIDGET(s->app->main_window()));  // ends run()
        return G_SOURCE_REMOVE;
      },
      &scenario);
  (*app)->run();
  return failure_count();
}

}  // namespace

int main(int argc, char** argv) {
  logging::install_glib_log_forwarding();
  StartupOptions options;
  options.build_commands = build_command_table;
  options.add_services = add_subsystem_services;
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "--run-window") {
    options.run_window = shell::run_window;
    return start_application(std::move(options));
  }
  if ((mode != "--first" || argc != 4) && (mode != "--second" || argc != 3)) {
    std::fprintf(stderr,
                 "usage: window_driver --run-window | --first OUTDIR NONCE | --second NONCE\n");
    return 2;
  }
  Scenario scenario{mode, argv[2], argc > 3 ? argv[3] : ""};
  options.run_window = [&scenario](AppContext& context) { return drive(context, scenario); };
  const int status = start_application(std::move(options));
  if (mode == "--first") check_log_order();
  std::printf("exit status %d, %d failure(s)\n", status, failure_count());
  return status == 0 && failure_count() == 0 ? 0 : 1;
}
