// Looking into and acting on the page of the running window from the test build: scripts
// evaluated in the web view while the GTK main loop keeps turning, snapshots, checks, and real
// keyboard input through the X server (xdotool).
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace vantrel::e2e {

// Prints PASS/FAIL with the name (never a secret in `detail`) and counts failures.
void check(bool ok, const std::string& name, const std::string& detail = "");
int failure_count();

// Lets the main loop run until `done` holds or the time is up.
bool pump_until(const std::function<bool()>& done, int timeout_ms);
void pause_ms(int ms);

// Runs an async function body in the page; its result as a string, or "ERROR: ...".
std::string js(WebKitWebView* view, const std::string& body, int timeout_ms = 10000);
// Keeps evaluating `body` until it answers `want`; the last answer.
std::string wait_js(WebKitWebView* view, const std::string& body, const std::string& want,
                    int timeout_ms);

// The visible part of the web view as a PNG file.
bool save_snapshot(WebKitWebView* view, const std::string& path);

// Gives the window the X input focus and types `text` into the focused page element as key
// presses, then optionally presses Return. False when xdotool failed.
bool type_keys(GtkWindow* window, const std::string& text);
bool press_key(GtkWindow* window, const std::string& key);

// A JavaScript string literal for `text` (JSON string syntax).
std::string js_string(const std::string& text);

// Every descendant of this program whose command name is `name` (the kernel keeps 15
// characters: "WebKitWebProces" for the web view's content processes).
std::vector<pid_t> own_descendants(const std::string& name);

}  // namespace vantrel::e2e
