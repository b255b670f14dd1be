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

#include "app/startup.h"
#include "e2e/page_probe.h"
#include "glib_log.h"
#include "json/json_writer.h"
#include "logging/logging.h"
#include "shell/shell.h"
#include "wiring.h"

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

// A plain HTTP server on 127.0.0.1 with a page of its own: somewhere a navigation could go.
struct OtherSite {
  static gboolean answer(GSocketService*, GSocketConnection* connection, GObject*, gpointer) {
    static const char page[] =
        "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n"
        "<html><body>another site</body></html>";
    GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
    g_output_stream_write_all(out, page, sizeof page - 1, nullptr, nullptr, nullptr);
    g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
    return TRUE;
  }
  GSocketService* service = nullptr;
  guint16 port = 0;
  OtherSite() {
    service = g_socket_service_new();
    port = g_socket_listener_add_any_inet_port(G_SOCKET_LISTENER(service), nullptr, nullptr);
    g_signal_connect(service, "incoming", G_CALLBACK(answer), nullptr);
    g_socket_service_start(service);
  }
  ~OtherSite() {
    g_socket_service_stop(service);
    g_socket_listener_close(G_SOCKET_LISTENER(service));
    g_object_unref(service);
  }
};

std::size_t log_count(const std::string& needle) {
  std::ifstream in(logging::get_log_file_path());
  std::size_t n = 0;
  std::string line;
  while (std::getline(in, line)) n += line.find(needle) != std::string::npos ? 1 : 0;
  return n;
}

bool run_xdotool(const std::string& args) {
  gint status = -1;
  const std::string command = "xdotool " + args;
  return g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, &status, nullptr) &&
         g_spawn_check_wait_status(status, nullptr);
}

void give_dragged_uri(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint,
                      gpointer uri) {
  gchar* uris[] = {const_cast<gchar*>(static_cast<std::string*>(uri)->c_str()), nullptr};
  gtk_selection_data_set_uris(data, uris);
}

void forget_uri(gpointer uri, GClosure*) {
  delete static_cast<std::string*>(uri);
}

// Drags a file from a window of this program onto the page, with the real pointer of the X
// server, as a user drags one from a file manager.
bool drag_file_onto_page(const std::string& file_uri) {
  GtkWidget* source = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(source), "vantrel-drag-source");
  gtk_window_set_default_size(GTK_WINDOW(source), 120, 120);
  gtk_window_move(GTK_WINDOW(source), 1500, 100);
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(source), box);
  GtkTargetEntry uri_list{const_cast<gchar*>("text/uri-list"), 0, 0};
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, &uri_list, 1, GDK_ACTION_COPY);
  auto* uri = new std::string(file_uri);
  g_signal_connect_data(box, "drag-data-get", G_CALLBACK(give_dragged_uri), uri, forget_uri,
                        GConnectFlags(0));
  gtk_widget_show_all(source);
  pause_ms(500);

  bool ok = run_xdotool("mousemove 1560 160");
  pause_ms(100);
  ok = ok && run_xdotool("mousedown 1");
  pause_ms(100);
  // Small steps first so the toolkit sees a drag start, then over the page's empty area.
  for (int x = 1550; ok && x >= 1500; x -= 10) {
    ok = run_xdotool("mousemove " + std::to_string(x) + " 160");
    pause_ms(50);
  }
  for (int step = 1; ok && step <= 10; ++step) {
    ok = run_xdotool("mousemove " + std::to_string(1500 - step * 130) + " " +
                     std::to_string(160 + step * 50));
    pause_ms(80);
  }
  pause_ms(300);
  ok = ok && run_xdotool("mouseup 1");
  pause_ms(1000);
  gtk_widget_destroy(source);
  return ok;
}

// The window shows the app's page and nothing else: a dropped file, a navigation asked for by
// the program or by a script, and a new window are refused with one log line each, and the same
// page keeps hearing events.
void check_stays_on_page(shell::Shell& app, const std::string& out_dir) {
  WebKitWebView* view = app.main_web_view();
  gtk_window_move(app.main_window(), 0, 0);
  const std::string refused = "已拒绝离开应用页面的导航";
  js(view,
     "window.__heard = []; window.__stay = await window.__VANTREL__.event.listen('stay-test', "
     "(e) => window.__heard.push(e.payload)); document.body.dataset.marker = 'same'; "
     "return 'ok';");
  auto same_page = [&](const std::string& stage) {
    pause_ms(500);
    const std::string uri = webkit_web_view_get_uri(view);
    check(uri == "vantrel://app/index.html", stage + ": the window still shows the app's page",
          uri);
    (void)app.app_handle().emit_json_text("stay-test", "\"" + stage + "\"");
    const std::string heard = wait_js(view,
                                      "return String(document.body.dataset.marker === 'same' && "
                                      "window.__heard.includes(" +
                                          js_string(stage) + "));",
                                      "true", 5000);
    check(heard == "true", stage + ": the same page keeps its listeners", heard);
  };

  const std::string file = out_dir + "/dropped.html";
  g_file_set_contents(file.c_str(), "<html><body>a dropped file</body></html>", -1, nullptr);
  gchar* file_uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
  const std::string uri = file_uri;
  g_free(file_uri);

  // A synthetic drag through the X server does not always start on a busy machine: tried again
  // until the web view saw a drop.
  std::size_t before = log_count(refused);
  bool dropped = false;
  for (int attempt = 0; attempt < 4 && !dropped; ++attempt) {
    check(drag_file_onto_page(uri), "xdotool drags a file onto the page");
    dropped = pump_until([&] { return log_count(refused) > before; }, 3000);
  }
  pause_ms(300);
  check(log_count(refused) == before + 1, "a dropped file is refused with one log line",
        std::to_string(log_count(refused) - before));
  same_page("drop");

  before = log_count(refused);
  webkit_web_view_load_uri(view, uri.c_str());
  pump_until([&] { return log_count(refused) > before; }, 5000);
  check(log_count(refused) == before + 1, "opening a file in the window is refused, one log line");
  same_page("file");

  OtherSite site;
  const std::string other = "http://127.0.0.1:" + std::to_string(site.port) + "/";
  before = log_count(refused);
  js(view, "location = " + js_string(other) + "; return 'ok';");
  pump_until([&] { return log_count(refused) > before; }, 5000);
  check(log_count(refused) == before + 1, "a script's navigation to another site is refused",
        std::to_string(log_count(refused) - before));
  same_page("location");

  js(view, "const a = document.createElement('a'); a.href = " + js_string(other) +
               "; a.target = '_blank'; document.body.appendChild(a); a.click(); a.remove(); "
               "return 'ok';");
  pump_until([&] { return log_count("已拒绝打开新窗口") >= 1; }, 5000);
  check(log_count("已拒绝打开新窗口") == 1, "a link to a new window is refused, one log line");
  same_page("new window");
  js(view, "window.__stay(); return 'ok';");
}

// A flood of refused calls writes the first few lines only; the rest wait for the summary.
void check_refusals_rate_limited(WebKitWebView* view) {
  const std::string line = "[BRIDGE] 拒绝调用";
  const std::size_t before = log_count(line);
  const std::string answered =
      js(view,
         "const all = []; for (let i = 0; i < 200; i++) all.push("
         "window.webkit.messageHandlers.vantrel.postMessage('{\"kind\":\"invoke\"}'));"
         "const replies = await Promise.all(all);"
         "return String(replies.filter((r) => r.includes('拒绝调用')).length);");
  check(answered == "200", "every refused call is still answered", answered);
  const std::size_t written = log_count(line) - before;
  check(before >= 1 && before + written == 5,
        "200 refused calls write 5 log lines in all, not one each",
        std::to_string(before) + " + " + std::to_string(written));
}

// The page replaces its handlers at every sign-in (remove, then register again): an event
// emitted in between reaches the new handler, once.
void check_handler_replacement(shell::Shell& app) {
  WebKitWebView* view = app.main_web_view();
  js(view,
     "window.__old = []; window.__new = [];"
     "const off = await window.__VANTREL__.event.listen('swap-test', (e) => "
     "window.__old.push(e.payload)); off(); return 'ok';");
  (void)app.app_handle().emit_json_text("swap-test", "\"between\"");
  pause_ms(300);
  const std::string got =
      js(view,
         "window.__swap = await window.__VANTREL__.event.listen('swap-test', (e) => "
         "window.__new.push(e.payload)); return 'ok';");
  const std::string heard = wait_js(
      view, "return window.__old.length + '|' + window.__new.join(',');", "0|between", 5000);
  check(got == "ok" && heard == "0|between",
        "an event between removing and registering a handler reaches the new one", heard);
  pause_ms(300);
  check(js(view, "return window.__new.join(',');") == "between", "and only once");
  js(view, "window.__swap(); return 'ok';");
}

// The page is half Chinese and marks its messages with emoji: each of its characters must be
// drawn from a font that has it (not the empty box of a character no font has), and the emoji
// in colour. Checked with the page's own font stack on a canvas: a character's pixels against
// those of an unassigned code point, whose box is all a machine without the fonts can draw.
void check_page_glyphs(WebKitWebView* view) {
  const std::string probe = R"JS(
    // The page's own texts, hidden ones included, and some that its script shows later.
    const text = document.body.textContent + document.title +
      '登录中... 登录成功 登录失败 应用初始化失败 打印成功 ✅❌⚠️🔔📋🔄';
    const han = [...new Set([...text].filter((c) => /\p{Script=Han}/u.test(c)))];
    const emoji = [...new Set([...text].filter((c) => /\p{Extended_Pictographic}/u.test(c)))];
    const size = 32, side = 64;
    const canvas = document.createElement('canvas');
    canvas.width = side;
    canvas.height = side;
    const ctx = canvas.getContext('2d', { willReadFrequently: true });
    ctx.font = size + 'px ' + getComputedStyle(document.body).fontFamily;
    ctx.textBaseline = 'top';
    const draw = (t) => {
      ctx.fillStyle = '#fff';
      ctx.fillRect(0, 0, side, side);
      ctx.fillStyle = '#000';
      ctx.fillText(t, 8, 8);
      return ctx.getImageData(0, 0, side, side).data;
    };
    const same = (a, b) => a.every((v, i) => v === b[i]);
    const coloured = (d) => {
      for (let i = 0; i < d.length; i += 4)
        if (Math.max(d[i], d[i + 1], d[i + 2]) - Math.min(d[i], d[i + 1], d[i + 2]) > 30) return true;
      return false;
    };
    const nothing = draw('\u0378');
    const boxed = han.filter((c) => same(draw(c), nothing) || ctx.measureText(c).width < 0.8 * size);
    const plain = emoji.filter((c) => !coloured(draw(c + '\uFE0F')));
    const ok = han.length > 0 && emoji.length > 0 && !boxed.length && !plain.length;
    return (ok ? 'ok: ' : 'missing: ') + han.length + ' Chinese characters, ' + emoji.length +
      ' emoji; without a glyph: ' + boxed.join('') + '; not in colour: ' + plain.join('');
  )JS";
  // A fallback font (the emoji's) may still be loading when the first characters are drawn;
  // those come out as boxes until it is there.
  std::string result;
  const bool ok =
      pump_until([&] { return (result = js(view, probe, 5000)).rfind("ok: ", 0) == 0; }, 15000);
  check(ok, "the page's Chinese and emoji are drawn with real glyphs, the emoji in colour", result);
}

void first_run(shell::Shell& app, const std::string& out_dir, const std::string& nonce) {
  WebKitWebView* view = app.main_web_view();
  check(wait_for_sign_in(view), "the page starts and shows its sign-in section");
  check_window_size(app.main_window());
  const std::string shot = out_dir + "/window-sign-in.png";
  check(save_snapshot(view, shot), "screenshot of the sign-in section", shot);
  check_page_glyphs(view);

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
  check_refusals_rate_limited(view);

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

  check_stays_on_page(app, out_dir);
  check_handler_replacement(app);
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
