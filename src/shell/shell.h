// The window layer: one GTK main window showing the embedded page in a WebKitGTK web view, the
// page's bridge to the command dispatcher, events to every window, and the protected store.
// Everything here runs on the main thread except AppHandle::emit_to_all_windows and the answer
// functions handed to the dispatcher, which may be called from any thread.
#pragma once

#include <functional>
#include <memory>

#include "app/dispatcher.h"
#include "app/startup.h"
#include "commands/app_handle.h"
#include "common/result.h"
#include "os/secret_store.h"
#include "shell/asset_table.h"

typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace vantrel::shell {

// Receives every page call on the main thread; must not wait for the command.
using PageCallHandler = std::function<void(Invocation invocation, AppHandle handle)>;

struct ShellConfig {
  PageCallHandler on_call;
  const AssetTable* page_files = nullptr;  // null: the page files built into the program
  // Opens the protected store on first use, off the main thread. Null: the system store, else
  // memory.
  std::function<std::unique_ptr<os::SecretStore>()> open_store;
};

class ShellCore;

class Shell {
 public:
  // Starts GTK and the web context (page scheme, per-user web view data). Fails when no display
  // can be opened.
  static Result<std::unique_ptr<Shell>> create(ShellConfig config);
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // Creates the main window from the fixed configuration, calls setup_app once and starts
  // loading the start page.
  Status open_main_window();
  // Runs the main loop until the last window is closed.
  void run();

  // Reaches every open window; copies may be used from any thread and outlive the shell.
  AppHandle app_handle() const;
  GtkWindow* main_window() const;
  WebKitWebView* main_web_view() const;

 private:
  explicit Shell(std::shared_ptr<ShellCore> core);
  std::shared_ptr<ShellCore> core_;
};

// The setup callback: called once after the main window exists; logs that the setup is done.
Status setup_app(Shell& shell);

// Start-up's window runner (a WindowRunner): opens the main window with the dispatcher as the
// call handler and runs it until it is closed, answering 0. When GTK or the web view cannot
// start it answers the cause instead, and start-up ends with exit status 101.
Result<int> run_window(AppContext& context);

}  // namespace vantrel::shell
