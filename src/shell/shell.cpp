/*
 * Creates the shell in a fixed order: GTK first, then a shared ShellCore that builds the web
 * context, and only then a window and the main loop. Shell forwards its window and handle queries
 * to the core's first window. run_window wires the dispatcher in as the page-call handler.
 */
#include "shell/shell.h"

#include <cstdio>

#include "logging/logging.h"
#include "shell/shell_core.h"

#if !WEBKIT_CHECK_VERSION(2, 40, 0)
#error "The bridge needs script message handlers with reply (WebKitGTK 2.40 or later)"
#endif

namespace vantrel::shell {

namespace {

Status start_gtk() {
  // GTK is started with no command-line arguments, so none of the program's own arguments are
  // parsed or consumed by it.
  int argc = 0;
  char** argv = nullptr;
  GError* error = nullptr;
  if (gtk_init_with_args(&argc, &argv, nullptr, nullptr, nullptr, &error)) return {};
  std::string cause = error && error->message ? error->message : "";
  if (error) g_error_free(error);
  // A failure without a message is reported as a display that cannot be opened, naming the display
  // GDK was asked for, if any.
  if (cause.empty()) {
    const char* display = gdk_get_display_arg_name();
    cause = std::string("cannot open display: ") + (display ? display : "");
  }
  return err("无法初始化 GTK: " + cause);
}

}  // namespace

Shell::Shell(std::shared_ptr<ShellCore> core) : core_(std::move(core)) {}

Shell::~Shell() = default;

Result<std::unique_ptr<Shell>> Shell::create(ShellConfig config) {
  if (auto gtk = start_gtk(); !gtk.ok()) return err(gtk.error());
  auto core = std::make_shared<ShellCore>(std::move(config));
  if (auto context = core->start_web_context(); !context.ok()) return err(context.error());
  return std::unique_ptr<Shell>(new Shell(std::move(core)));
}

Status Shell::open_main_window() {
  auto window = core_->open_window();
  if (!window.ok()) return err(window.error());
  // setup_app runs after the window exists but before the start page begins loading.
  if (auto setup = setup_app(*this); !setup.ok()) return setup;
  (*window)->load_start_page();
  return {};
}

void Shell::run() {
  // With no window the loop is not entered, so run returns at once instead of blocking.
  if (core_->first_window()) gtk_main();
}

AppHandle Shell::app_handle() const {
  return core_->app_handle();
}

GtkWindow* Shell::main_window() const {
  BridgeWindow* window = core_->first_window();
  return window ? window->window() : nullptr;
}

WebKitWebView* Shell::main_web_view() const {
  BridgeWindow* window = core_->first_window();
  return window ? window->web_view() : nullptr;
}

Status setup_app(Shell&) {
  logging::info("🎯 WebKitGTK桌面应用框架设置完成");
  return {};
}

Result<int> run_window(AppContext& context) {
  Dispatcher& dispatcher = context.dispatcher;
  auto shell = Shell::create(ShellConfig{[&dispatcher](Invocation invocation, AppHandle handle) {
    dispatcher.invoke_handler(std::move(invocation), std::move(handle));
  }});
  if (!shell.ok()) return err(shell.error());
  if (auto opened = (*shell)->open_main_window(); !opened.ok()) return err(opened.error());
  (*shell)->run();
  return 0;
}

}  // namespace vantrel::shell
