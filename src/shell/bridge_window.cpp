#include <cstdio>

#include "json/json_writer.h"
#include "logging/logging.h"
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

// An event the web view failed to run this often (the page kept dying) is given up.
constexpr int kMaxDeliveryAttempts = 3;

// An event on its way into the page: what comes back if the page could not run it.
struct SentEvent {
  std::weak_ptr<ShellCore> core;
  std::uint64_t window_id;
  HeldEvent event;
};

// The address as the refusal line names it: scheme, host, port and path only; a user name,
// password, query or fragment may carry data that has no place in the log.
std::string address_for_log(const char* uri) {
  GUri* parsed = uri ? g_uri_parse(uri, G_URI_FLAGS_ENCODED, nullptr) : nullptr;
  if (!parsed) return "(无法解析的地址)";
  const std::string scheme = g_uri_get_scheme(parsed);
  const char* host = g_uri_get_host(parsed);
  std::string text = scheme + (host || scheme == "file" ? "://" : ":");
  if (host) text += host;
  if (g_uri_get_port(parsed) > 0) text += ":" + std::to_string(g_uri_get_port(parsed));
  text += g_uri_get_path(parsed);
  g_uri_unref(parsed);
  constexpr std::size_t kLongest = 200;  // a data: address can be the size of a document
  if (text.size() > kLongest) text = text.substr(0, kLongest) + "…";
  return text;
}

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
  g_signal_connect(view_, "decide-policy", G_CALLBACK(&BridgeWindow::on_decide_policy), this);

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
  // A new document starts without listeners; its own registrations follow, and events wait
  // until it says it is ready.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  window->listening_.clear();
  window->heard_.clear();
  window->page_ready_ = false;
  window->recovered_load_ = window->recover_next_load_;
  window->recover_next_load_ = false;
}

gboolean BridgeWindow::on_process_terminated(WebKitWebView*,
                                             WebKitWebProcessTerminationReason reason,
                                             gpointer self) {
  auto* window = static_cast<BridgeWindow*>(self);
  window->listening_.clear();
  window->page_ready_ = false;
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return FALSE;
  // Without the page no notified order would be printed: bring it back at once, and let it
  // know it comes back from a crash so it resumes the run's sign-in.
  logging::error(reason == WEBKIT_WEB_PROCESS_CRASHED
                     ? "❌ 网页进程崩溃，正在重新加载页面"
                     : "❌ 网页进程内存超限被终止，正在重新加载页面");
  window->recover_next_load_ = true;
  window->load_start_page();
  return TRUE;
}

gboolean BridgeWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                        WebKitPolicyDecisionType type, gpointer) {
  // The window shows the app's page and nothing else: a dropped file, a link or a script that
  // sets the location would replace it with a page that has no bridge and hears no order.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    logging::warn("⚠️ [WINDOW] 已拒绝打开新窗口: " + address_for_log(uri));
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri && is_app_origin(uri)) return FALSE;
  logging::warn("⚠️ [WINDOW] 已拒绝离开应用页面的导航: " + address_for_log(uri));
  webkit_policy_decision_ignore(decision);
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
    core_.log_refusal("⚠️ [BRIDGE] 拒绝了不是来自应用页面的调用");
    answer(reply_id, error_reply_text("拒绝调用: 调用不是来自应用自己的页面"));
    return;
  }
  auto request = parse_bridge_message(text, core_.token());
  if (!request.ok()) {
    core_.log_refusal("⚠️ [BRIDGE] " + request.error());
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
      heard_.insert(listen->event);
    } else {
      listening_.erase(listen->event);
    }
    answer(reply_id, reply_text(true, "null"));
    // The page replaces its handlers at every sign-in: what came meanwhile follows now.
    if (listen->add && page_ready_ && !held_.empty()) deliver_held();
    return;
  }
  if (auto* page = std::get_if<PageRequest>(&*request)) {
    if (page->op == PageRequest::Op::Recovered) {
      answer(reply_id, reply_text(true, recovered_load_ ? "true" : "false"));
      return;
    }
    page_ready_ = true;
    answer(reply_id, reply_text(true, "null"));
    deliver_held();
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

void BridgeWindow::deliver_event(HeldEvent event) {
  if (!view_) return;
  if (!page_ready_) {
    held_.hold(std::move(event));
    return;
  }
  if (listening_.contains(event.event)) {
    send_event(std::move(event));
  } else if (heard_.contains(event.event)) {
    held_.hold(std::move(event));  // between removing a handler and registering its successor
  }
}

void BridgeWindow::send_event(HeldEvent event) {
  const std::string script = event_dispatch_script(event.event, event.payload_json);
  auto* sent = new SentEvent{core_.weak_from_this(), id_, std::move(event)};
  webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, &BridgeWindow::on_event_evaluated,
                                      sent);
}

void BridgeWindow::on_event_evaluated(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<SentEvent> sent(static_cast<SentEvent*>(data));
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value) {
    g_object_unref(value);
    return;
  }
  const std::string cause = error && error->message ? error->message : "";
  if (error) g_error_free(error);
  // The page did not run it (its web process died on the way): it goes to the next page.
  auto core = sent->core.lock();
  BridgeWindow* window = core ? core->window(sent->window_id) : nullptr;
  if (window) window->event_not_delivered(std::move(sent->event), cause);
}

void BridgeWindow::event_not_delivered(HeldEvent event, const std::string& cause) {
  if (++event.attempts >= kMaxDeliveryAttempts) {
    logging::warn("⚠️ [BRIDGE] 事件 " + event.event + " 多次未能送达页面，已放弃: " + cause);
    return;
  }
  held_.hold(std::move(event));
  if (page_ready_) deliver_held();
}

void BridgeWindow::deliver_held() {
  auto taken = held_.take(std::chrono::steady_clock::now());
  if (taken.dropped > 0) {
    logging::warn(
        "⚠️ [BRIDGE] 页面未监听期间保留的事件过多或过久，丢弃了 " +
        std::to_string(taken.dropped) + " 个");
  }
  for (auto& event : taken.events) {
    if (listening_.contains(event.event)) {
      send_event(std::move(event));
    } else if (heard_.contains(event.event)) {
      held_.hold(std::move(event));
    }
  }
}

}  // namespace vantrel::shell
