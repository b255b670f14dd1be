#include <cstdio>

#include "app/logging.h"
#include "json/json_writer.h"
#include "shell/bridge_message.h"
#include "shell/bridge_script.h"
#include "shell/shell_core.h"
#include "shell/window_icon.h"

namespace vantrel::shell {

namespace {

// The fixed window configuration.
constexpr const char* kTitle = "Vantrel";
constexpr int kWidth = 1200, kHeight = 800;
constexpr int kMinWidth = 800, kMinHeight = 600;

void set_icon(GtkWindow* window) {
  const WindowIcon& icon = window_icon();
  GBytes* bytes = g_bytes_new_static(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                                icon.height, icon.width * 4);
  g_bytes_unref(bytes);
  gtk_window_set_icon(window, pixbuf);
  g_object_unref(pixbuf);
}

}  // namespace

BridgeWindow::BridgeWindow(ShellCore& core, std::uint64_t id) : core_(core), id_(id) {
  content_ = webkit_user_content_manager_new();
  const std::string script = bridge_script(core_.token());
  const std::string own_pages = std::string(kAppOrigin) + "/*";
  const gchar* allow[] = {own_pages.c_str(), nullptr};
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content_, user_script);
  webkit_user_script_unref(user_script);
  const std::string handler(kMessageHandlerName);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_, handler.c_str(),
                                                                         nullptr);
  const std::string signal = "script-message-with-reply-received::" + handler;
  g_signal_connect(content_, signal.c_str(), G_CALLBACK(&BridgeWindow::on_message), this);

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", core_.web_context(),
                                       "user-content-manager", content_, nullptr));
  g_signal_connect(view_, "load-changed", G_CALLBACK(&BridgeWindow::on_load_changed), this);
  g_signal_connect(view_, "web-process-terminated",
                   G_CALLBACK(&BridgeWindow::on_process_terminated), this);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* w = GTK_WINDOW(window_);
  gtk_window_set_title(w, kTitle);
  gtk_window_set_default_size(w, kWidth, kHeight);
  GdkGeometry limits{};
  limits.min_width = kMinWidth;
  limits.min_height = kMinHeight;
  gtk_window_set_geometry_hints(w, nullptr, &limits, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(w, TRUE);
  gtk_window_set_decorated(w, TRUE);
  set_icon(w);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_signal_connect(window_, "destroy", G_CALLBACK(&BridgeWindow::on_destroy), this);
  gtk_widget_show_all(window_);
  gtk_window_present(w);
}

BridgeWindow::~BridgeWindow() {
  release_pending();
  g_signal_handlers_disconnect_by_data(content_, this);
  if (window_) {
    g_signal_handlers_disconnect_by_data(window_, this);
    if (view_) g_signal_handlers_disconnect_by_data(view_, this);
    gtk_widget_destroy(window_);
  }
  g_object_unref(content_);
}

void BridgeWindow::load_start_page() {
  const std::string start(kStartUri);
  webkit_web_view_load_uri(view_, start.c_str());
}

void BridgeWindow::release_pending() {
  for (auto& [id, pending] : pending_) {
    webkit_script_message_reply_unref(pending.reply);
    g_object_unref(pending.context);
  }
  pending_.clear();
}

void BridgeWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<BridgeWindow*>(self);
  g_signal_handlers_disconnect_by_data(window->view_, window);
  window->window_ = nullptr;
  window->view_ = nullptr;
  window->release_pending();
  window->core_.on_window_destroyed(window->id_);  // may hand this object over for deletion
}

void BridgeWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* window = static_cast<BridgeWindow*>(self);
  // A new document starts without listeners; its own registrations follow.
  if (event == WEBKIT_LOAD_COMMITTED) window->listening_.clear();
}

gboolean BridgeWindow::on_process_terminated(WebKitWebView* view,
                                             WebKitWebProcessTerminationReason reason,
                                             gpointer self) {
  auto* window = static_cast<BridgeWindow*>(self);
  window->listening_.clear();
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return FALSE;
  // Without the page no notified order would be printed: bring it back at once.
  logging::error(reason == WEBKIT_WEB_PROCESS_CRASHED
                     ? "❌ 网页进程崩溃，正在重新加载页面"
                     : "❌ 网页进程内存超限被终止，正在重新加载页面");
  webkit_web_view_reload(view);
  return TRUE;
}

gboolean BridgeWindow::on_message(WebKitUserContentManager*, JSCValue* value,
                                  WebKitScriptMessageReply* reply, gpointer self) {
  auto* window = static_cast<BridgeWindow*>(self);
  const std::uint64_t reply_id = window->next_reply_id_++;
  window->pending_.emplace(reply_id,
                           PendingReply{webkit_script_message_reply_ref(reply),
                                        JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)))});
  std::string text;
  if (jsc_value_is_string(value)) {
    gchar* raw = jsc_value_to_string(value);
    text = raw ? raw : "";
    g_free(raw);
  }
  window->handle_message(text, reply_id);
  return TRUE;
}

void BridgeWindow::handle_message(const std::string& text, std::uint64_t reply_id) {
  // Only the app's own page may call: the sender must know this run's token (injected only
  // into our origin's top frame) and the window must be showing our origin.
  const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  if (!uri || !is_app_origin(uri)) {
    logging::warn("⚠️ [BRIDGE] 拒绝了不是来自应用页面的调用");
    answer(reply_id, error_reply_text("拒绝调用: 调用不是来自应用自己的页面"));
    return;
  }
  auto request = parse_bridge_message(text, core_.token());
  if (!request.ok()) {
    logging::warn("⚠️ [BRIDGE] " + request.error());
    answer(reply_id, error_reply_text(request.error()));
    return;
  }
  if (auto* invoke = std::get_if<InvokeRequest>(&*request)) {
    std::weak_ptr<ShellCore> core = core_.weak_from_this();
    const std::uint64_t window_id = id_;
    Invocation invocation{std::move(invoke->cmd), std::move(invoke->args),
                          [core, window_id, reply_id](bool ok, std::string json) {
                            ShellCore::post_answer(core, window_id, reply_id, ok, std::move(json));
                          }};
    if (!core_.config().on_call) {
      answer(reply_id, error_reply_text("command " + invocation.command + " not found"));
      return;
    }
    core_.config().on_call(std::move(invocation), core_.app_handle());
    return;
  }
  if (auto* listen = std::get_if<ListenRequest>(&*request)) {
    if (listen->add) {
      listening_.insert(listen->event);
    } else {
      listening_.erase(listen->event);
    }
    answer(reply_id, reply_text(true, "null"));
    return;
  }
  auto& store = std::get<StoreRequest>(*request);
  std::weak_ptr<ShellCore> core = core_.weak_from_this();
  const std::uint64_t window_id = id_;
  core_.store_worker().submit(std::move(store), [core, window_id, reply_id](std::string reply) {
    if (auto c = core.lock()) c->answer_on_main(window_id, reply_id, reply);
  });
}

void BridgeWindow::answer(std::uint64_t reply_id, const std::string& reply) {
  auto it = pending_.find(reply_id);
  if (it == pending_.end()) return;  // answered already, or the page is gone
  PendingReply pending = it->second;
  pending_.erase(it);
  JSCValue* value = jsc_value_new_string(pending.context, reply.c_str());
  webkit_script_message_reply_return_value(pending.reply, value);
  g_object_unref(value);
  webkit_script_message_reply_unref(pending.reply);
  g_object_unref(pending.context);
}

void BridgeWindow::deliver_event(const std::string& event, const std::string& payload_json) {
  if (!view_ || !listening_.contains(event)) return;
  const std::string script = event_dispatch_script(event, payload_json);
  webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

}  // namespace vantrel::shell
