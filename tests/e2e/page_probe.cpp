/*
 * Helpers that let a test drive and inspect the running window's web view from the same thread as
 * the GTK main loop. Each wait goes through pump_until, which keeps the loop turning, so async
 * WebKit callbacks (script results, snapshots) can arrive while the caller appears to block.
 * Keyboard input goes through the X server by running xdotool synchronously, after giving the
 * window focus. check tallies failures in a file-wide counter that failure_count reports, and
 * own_descendants finds this process's WebKit helpers by walking the /proc parent chain.
 */
#include "e2e/page_probe.h"

#include <cairo.h>

#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "json/json.h"
#include "json/json_writer.h"

// Last: X11 defines macros (Status, Bool) that clash with names above.
#include <gdk/gdkx.h>

namespace vantrel::e2e {

namespace {

// Incremented by check on every FAIL and read by failure_count, for the whole process.
int failures = 0;

// Held on the heap, so a completion callback that runs after js has timed out still writes to live
// memory.
struct JsCall {
  bool done = false;
  std::string result;
};

// Takes args by value so "xdotool" can be prepended and data() gives the mutable char* that the
// argv array needs; argv must end in nullptr.
bool run_xdotool(std::vector<std::string> args) {
  std::vector<char*> argv;
  args.insert(args.begin(), "xdotool");
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  gint status = -1;
  GError* error = nullptr;
  // Blocks the main loop until xdotool exits. Returns true only when the spawn worked and the exit
  // status was zero.
  const gboolean ran = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                                    nullptr, nullptr, nullptr, &status, &error);
  if (error) g_error_free(error);
  return ran && g_spawn_check_wait_status(status, nullptr);
}

bool focus_window(GtkWindow* window) {
  gtk_window_present(window);
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  // Only an X11 window has an XID for xdotool. On any other backend this returns false, so
  // type_keys and press_key fail.
  if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return false;
  const std::string id = std::to_string(gdk_x11_window_get_xid(gdk));
  // Without a window manager the keyboard follows the pointer, so put it over the window too.
  const bool ok = run_xdotool({"windowfocus", "--sync", id}) &&
                  run_xdotool({"mousemove", "--window", id, "600", "20"});
  pause_ms(100);
  return ok;
}

}  // namespace

void check(bool ok, const std::string& name, const std::string& detail) {
  std::printf("%s %s%s%s\n", ok ? "PASS" : "FAIL", name.c_str(), detail.empty() ? "" : ": ",
              detail.c_str());
  std::fflush(stdout);
  if (!ok) ++failures;
}

int failure_count() {
  return failures;
}

// done is tested before the deadline, so a predicate that already holds returns true even with
// timeout 0. Each pass runs one non-blocking loop iteration, then sleeps 2 ms.
bool pump_until(const std::function<bool()>& done, int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void pause_ms(int ms) {
  // A predicate that never holds turns this into a pause of ms milliseconds during which the main
  // loop keeps running.
  pump_until([] { return false; }, ms);
}

std::string js(WebKitWebView* view, const std::string& body, int timeout_ms) {
  auto* call = new JsCall;
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        auto* c = static_cast<JsCall*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), res, &error);
        if (!value) {
          c->result = std::string("ERROR: ") + (error ? error->message : "?");
          if (error) g_error_free(error);
        } else {
          gchar* text = jsc_value_to_string(value);
          c->result = text ? text : "";
          g_free(text);
          g_object_unref(value);
        }
        c->done = true;
      },
      call);
  if (!pump_until([call] { return call->done; }, timeout_ms)) return "ERROR: timed out";
  std::string result = call->result;
  delete call;  // only freed once answered; a timed-out call leaks on purpose
  return result;
}

// Each poll is a full js call with its own 10 s limit, so the wait can exceed timeout_ms by up to
// one call. On timeout the last answer is still returned, and the caller compares it with want.
std::string wait_js(WebKitWebView* view, const std::string& body, const std::string& want,
                    int timeout_ms) {
  std::string last;
  pump_until(
      [&] {
        last = js(view, body);
        return last == want;
      },
      timeout_ms);
  return last;
}

bool save_snapshot(WebKitWebView* view, const std::string& path) {
  struct Shot {
    bool done = false;
    cairo_surface_t* surface = nullptr;
  } shot;
  webkit_web_view_get_snapshot(
      view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        auto* s = static_cast<Shot*>(data);
        s->surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), res, nullptr);
        s->done = true;
      },
      &shot);
  // After 10 s without an answer, surface is still null and the function returns false.
  pump_until([&] { return shot.done; }, 10000);
  const bool ok = shot.surface &&
                  cairo_surface_write_to_png(shot.surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  if (shot.surface) cairo_surface_destroy(shot.surface);
  return ok;
}

bool type_keys(GtkWindow* window, const std::string& text) {
  if (!focus_window(window)) return false;
  // 40 ms between keys.
  const bool ok = run_xdotool({"type", "--delay", "40", text});
  pause_ms(100);
  return ok;
}

bool press_key(GtkWindow* window, const std::string& key) {
  if (!focus_window(window)) return false;
  const bool ok = run_xdotool({"key", key});
  pause_ms(50);
  return ok;
}

std::string js_string(const std::string& text) {
  // A JSON string is also a valid JavaScript string literal, quotes and escapes included.
  return write_compact(Json(text));
}

// The web view's helper processes are started by this process, possibly through a sandbox
// launcher, so every ancestor is looked at.
std::vector<pid_t> own_descendants(const std::string& name) {
  std::map<pid_t, pid_t> parent;
  std::map<pid_t, std::string> comm;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string dir = entry.path().filename().string();
    // Skips non-process entries such as "self".
    if (dir.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    std::getline(in, stat);
    // The command name may itself contain spaces or ')', so the last ')' ends it. After ") " come
    // the state and then the parent pid.
    const auto open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    const pid_t pid = std::stoi(dir);
    parent[pid] = ppid;
    comm[pid] = stat.substr(open + 1, close - open - 1);
  }
  std::vector<pid_t> out;
  for (const auto& [pid, ppid] : parent) {
    if (comm[pid] != name) continue;
    // Climbs parents until it reaches pid 1 or an unknown pid. For example, content process →
    // sandbox launcher → this process counts as a match.
    for (pid_t up = ppid; up > 1 && parent.count(up); up = parent[up]) {
      if (up == ::getpid()) {
        out.push_back(pid);
        break;
      }
    }
  }
  return out;
}

}  // namespace vantrel::e2e
