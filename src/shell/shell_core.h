// Inside the window layer (main thread only unless said otherwise): the web context shared by
// the windows, the registry of windows, and one window with its web view and bridge.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "shell/held_events.h"
#include "shell/line_limiter.h"
#include "shell/shell.h"
#include "shell/store_worker.h"

namespace vantrel::shell {

class BridgeWindow;

class ShellCore : public std::enable_shared_from_this<ShellCore> {
 public:
  explicit ShellCore(ShellConfig config);
  ~ShellCore();

  Status start_web_context();
  Result<BridgeWindow*> open_window();
  void close_all();

  // Any thread: hands the event to the main thread, which gives it to every window listening.
  // The core is only looked at on the main thread, so no other thread ever ends its life.
  static void post_event(std::weak_ptr<ShellCore> core, std::string event,
                         std::string payload_json);
  // Any thread: the answer of call `reply_id` of window `window_id`, delivered on the main thread.
  static void post_answer(std::weak_ptr<ShellCore> core, std::uint64_t window_id,
                          std::uint64_t reply_id, bool ok, std::string json);

  // Main thread: hands a reply text to the window's pending call, if both are still there.
  void answer_on_main(std::uint64_t window_id, std::uint64_t reply_id, const std::string& reply);

  AppHandle app_handle();
  BridgeWindow* first_window() const;
  BridgeWindow* window(std::uint64_t id) const;
  // Writes a line about a refused bridge call, unless a flood of them is being summarised.
  void log_refusal(const std::string& line);
  const ShellConfig& config() const { return config_; }
  const std::string& token() const { return token_; }
  StoreWorker& store_worker() { return *store_; }
  WebKitWebContext* web_context() const { return context_; }

  void on_window_destroyed(std::uint64_t id);

 private:
  static void serve(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_refusal_period(gpointer self);

  ShellConfig config_;
  std::string token_;
  WebKitWebContext* context_ = nullptr;
  std::map<std::uint64_t, std::unique_ptr<BridgeWindow>> windows_;
  std::uint64_t next_window_id_ = 1;
  std::unique_ptr<StoreWorker> store_;
  std::uint64_t next_event_seq_ = 1;
  LineLimiter refusals_;
  guint refusal_timer_ = 0;
};

class BridgeWindow {
 public:
  BridgeWindow(ShellCore& core, std::uint64_t id);
  ~BridgeWindow();
  BridgeWindow(const BridgeWindow&) = delete;
  BridgeWindow& operator=(const BridgeWindow&) = delete;

  void load_start_page();
  void answer(std::uint64_t reply_id, const std::string& reply);
  // Hands the event to the page when it listens for it. While no page is ready (the web process
  // died, or a page is loading) the event is held for the next page.
  void deliver_event(HeldEvent event);

  GtkWindow* window() const { return GTK_WINDOW(window_); }
  WebKitWebView* web_view() const { return view_; }

 private:
  struct PendingReply {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
  };
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                        gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static void on_event_evaluated(GObject* view, GAsyncResult* result, gpointer data);
  void send_event(HeldEvent event);
  void event_not_delivered(HeldEvent event, const std::string& cause);
  void deliver_held();
  static void on_destroy(GtkWidget*, gpointer self);
  void handle_message(const std::string& text, std::uint64_t reply_id);
  void release_pending();

  ShellCore& core_;
  std::uint64_t id_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  std::set<std::string> listening_;  // events the page has handlers for
  std::set<std::string> heard_;      // events the page has listened to since it loaded
  bool page_ready_ = false;          // the page's listeners are in place (it said so)
  bool recover_next_load_ = false;   // the next load is our reload after a web process died
  bool recovered_load_ = false;      // the current page is such a reload
  HeldEvents held_;
  std::map<std::uint64_t, PendingReply> pending_;
  std::uint64_t next_reply_id_ = 1;
};

}  // namespace vantrel::shell
