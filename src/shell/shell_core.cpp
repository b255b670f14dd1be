/*
 * Serves the app's pages to WebKit through a custom URI scheme and keeps the registry of windows
 * that share one web context. Bridge events and call answers may come from any thread:
 * `post_event` and `post_answer` capture a weak pointer and post to the main thread, which checks
 * that the core is still alive before touching any window. Window ids and event sequence numbers
 * are handed out from counters that start at 1, and the registry is a map ordered by id. Refused
 * bridge calls are logged through a rate limiter, and a GLib timer writes a summary of the lines
 * that were held back. `start_web_context` creates the context that `web_context()` returns, so it
 * has to run before anything uses that context.
 */
#include "shell/shell_core.h"

#include <glib/gstdio.h>

#include <cstdio>

#include "logging/logging.h"
#include "shell/bridge_message.h"
#include "shell/main_thread.h"
#include "shell/page_files.h"

namespace vantrel::shell {

namespace {

// Emit-to-all-windows for AppHandle. Holds the core weakly: events emitted after the window
// layer is gone are dropped.
class ShellEventTarget final : public EventTarget {
 public:
  // The weak pointer stops the handle from keeping the core alive.
  explicit ShellEventTarget(std::weak_ptr<ShellCore> core) : core_(std::move(core)) {}
  Status deliver(std::string_view event, const std::string& payload_json) override {
    // Returns success even when the core is gone, because `post_event` only queues the work and
    // the lock happens later on the main thread.
    ShellCore::post_event(core_, std::string(event), payload_json);
    return {};
  }

 private:
  std::weak_ptr<ShellCore> core_;
};

// For example, a base of "/home/u/.local/share" gives "/home/u/.local/share/vantrel/webview".
std::string data_folder(const char* base) {
  return std::string(base) + "/vantrel/webview";
}

void finish_with_error(WebKitURISchemeRequest* request, const std::string& message) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

}  // namespace

ShellCore::ShellCore(ShellConfig config) : config_(std::move(config)), token_(make_bridge_token()) {
  // When no page set is configured, the page files built into the program are served.
  if (!config_.page_files) config_.page_files = &embedded_page_files();
  // The store worker's thread starts here, when the core is built, not on first use.
  store_ = std::make_unique<StoreWorker>(config_.open_store);
}

// The timer goes first so `on_refusal_period` can never run with a dangling `this`. The windows
// are closed before the store worker is joined, and the context is unreferenced last.
ShellCore::~ShellCore() {
  if (refusal_timer_) g_source_remove(refusal_timer_);
  close_all();
  store_.reset();
  if (context_) g_object_unref(context_);
}

Status ShellCore::start_web_context() {
  // Local storage and the rest of the web view's data live in a per-user folder, so that what
  // the page remembers survives a restart.
  const std::string data_dir = data_folder(g_get_user_data_dir());
  // Only the data folder is created here; the cache folder is passed to WebKit as it is.
  const std::string cache_dir = data_folder(g_get_user_cache_dir());
  // A failure is only logged; the context is still created, and WebKit deals with the missing
  // folder.
  if (g_mkdir_with_parents(data_dir.c_str(), 0700) != 0) {
    logging::warn("⚠️ 无法创建网页数据目录 " + data_dir + ": " + g_strerror(errno));
  }
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  // The context keeps its own reference to the data manager, so ours is dropped on the next line.
  context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  if (!context_) return err("无法创建网页视图上下文");
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

  const std::string scheme(kAppScheme);
  // `this` is passed with no destroy notify, so the core must outlive the context; the destructor
  // unreferences the context last.
  webkit_web_context_register_uri_scheme(context_, scheme.c_str(), &ShellCore::serve, this,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  // Marks the scheme as secure so pages loaded from it are treated like secure origins.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  return {};
}

void ShellCore::serve(WebKitURISchemeRequest* request, gpointer self) {
  auto* core = static_cast<ShellCore*>(self);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // `G_URI_FLAGS_ENCODED` keeps percent escapes, so the path reaches `serve_page_file` still
  // encoded.
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_ENCODED, nullptr);
  const bool own_host = parsed && g_strcmp0(g_uri_get_host(parsed), "app") == 0;
  const std::string path = parsed ? g_uri_get_path(parsed) : "";
  if (parsed) g_uri_unref(parsed);
  if (!own_host) {
    finish_with_error(request, "unknown page address");
    return;
  }
  // Diagnostic lines from the page-file lookup go straight to stderr.
  auto file = serve_page_file(*core->config_.page_files, path, [](const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
  });
  if (!file.ok()) {
    logging::error("❌ " + file.error());
    finish_with_error(request, file.error());
    return;
  }
  // The size is read before the content is moved out, because the string is empty after the move.
  const gsize size = file->content.size();
  // The content is moved into a heap string whose lifetime is tied to the GBytes through its free
  // function, so the bytes are not copied.
  auto* held = new std::string(std::move(file->content));
  GBytes* bytes = g_bytes_new_with_free_func(
      held->data(), size, [](gpointer p) { delete static_cast<std::string*>(p); }, held);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_content_type(response, file->mime_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The content type is set once on the response and again as a header, this time with a charset
  // added.
  const std::string content_type = file->mime_type + "; charset=utf-8";
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  // `no-store` makes the web view fetch each file again instead of using a cached copy.
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  // The request holds what it needs from here on; these calls drop only our own references.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

Result<BridgeWindow*> ShellCore::open_window() {
  // Ids start at 1 and only go up, so a closed window's id is never reused.
  const std::uint64_t id = next_window_id_++;
  auto window = std::make_unique<BridgeWindow>(*this, id);
  BridgeWindow* raw = window.get();
  windows_.emplace(id, std::move(window));
  return raw;
}

void ShellCore::on_window_destroyed(std::uint64_t id) {
  auto it = windows_.find(id);
  if (it == windows_.end()) return;
  // The window's widgets are already being destroyed; drop our side later, outside the signal.
  std::unique_ptr<BridgeWindow> gone = std::move(it->second);
  windows_.erase(it);
  // The window object is released when the posted task is run and dropped, after this signal
  // handler has returned.
  post_to_main([gone = std::shared_ptr<BridgeWindow>(std::move(gone))]() {});
  // Closing the last window quits the GTK main loop, even though that window is only deleted
  // later.
  if (windows_.empty()) gtk_main_quit();
}

void ShellCore::close_all() {
  // Each entry is removed from the map before its window is destroyed, so if destroying it calls
  // back into `on_window_destroyed`, the lookup misses and returns early.
  while (!windows_.empty()) {
    auto it = windows_.begin();
    std::unique_ptr<BridgeWindow> window = std::move(it->second);
    windows_.erase(it);
    window.reset();
  }
}

void ShellCore::post_event(std::weak_ptr<ShellCore> core, std::string event,
                           std::string payload_json) {
  post_to_main(
      [weak = std::move(core), event = std::move(event), payload = std::move(payload_json)]() {
        auto core = weak.lock();
        if (!core) return;
        // The sequence number is taken on the main thread in the order tasks run, so the first
        // event gets 1, the next 2, and every window receives the same number for the same event.
        const HeldEvent emitted{core->next_event_seq_++, std::chrono::steady_clock::now(), event,
                                payload, 0};
        for (auto& [id, window] : core->windows_) window->deliver_event(emitted);
      });
}

void ShellCore::post_answer(std::weak_ptr<ShellCore> core, std::uint64_t window_id,
                            std::uint64_t reply_id, bool ok, std::string json) {
  post_to_main([weak = std::move(core), window_id, reply_id, ok, json = std::move(json)]() {
    // The reply text is built on the main thread. If the core has gone, the answer is dropped.
    if (auto core = weak.lock()) core->answer_on_main(window_id, reply_id, reply_text(ok, json));
  });
}

void ShellCore::answer_on_main(std::uint64_t window_id, std::uint64_t reply_id,
                               const std::string& reply) {
  auto it = windows_.find(window_id);
  // If the window has already closed, the reply is dropped without notice.
  if (it != windows_.end()) it->second->answer(reply_id, reply);
}

AppHandle ShellCore::app_handle() {
  return AppHandle(std::make_shared<ShellEventTarget>(weak_from_this()));
}

BridgeWindow* ShellCore::first_window() const {
  return windows_.empty() ? nullptr : windows_.begin()->second.get();
}

BridgeWindow* ShellCore::window(std::uint64_t id) const {
  auto it = windows_.find(id);
  return it == windows_.end() ? nullptr : it->second.get();
}

void ShellCore::log_refusal(const std::string& line) {
  // Lines inside the limiter's allowance are written at once.
  if (refusals_.admit(std::chrono::steady_clock::now())) {
    logging::warn(line);
    return;
  }
  // A line that is held back starts the period timer, unless the timer is already running.
  if (!refusal_timer_) {
    refusal_timer_ = g_timeout_add_seconds(static_cast<guint>(LineLimiter::kPeriod.count()),
                                           &ShellCore::on_refusal_period, this);
  }
}

gboolean ShellCore::on_refusal_period(gpointer self) {
  auto* core = static_cast<ShellCore*>(self);
  // `end_period` returns a count only when lines were held back; that count goes into a single
  // summary warning.
  const auto count = core->refusals_.end_period(std::chrono::steady_clock::now());
  if (count) {
    logging::warn("⚠️ [BRIDGE] 过去一分钟内另有 " + std::to_string(*count) +
                  " 次被拒绝的调用，未逐条记录");
  }
  // While the limiter is still holding lines back, the timer keeps firing every period. Otherwise
  // it clears its id, so the next refused line can start a new timer.
  if (core->refusals_.holding_back()) return G_SOURCE_CONTINUE;
  core->refusal_timer_ = 0;
  return G_SOURCE_REMOVE;
}

}  // namespace vantrel::shell
