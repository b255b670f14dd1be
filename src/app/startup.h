// The program's entry sequence: logging, the start line, the Windows version gate, the shared
// state, the commands and services, then the window, which owns the main thread until it ends.
#pragma once

#include <functional>
#include <memory>

#include "app/dispatcher.h"
#include "commands/command_table.h"
#include "commands/services.h"
#include "common/result.h"
#include "model/app_state.h"

namespace vantrel {

namespace os {
class SystemInfo;
class FileManager;
}  // namespace os

// What the window layer receives to run: the dispatcher it hands every page call to, the state
// and the services.
struct AppContext {
  Dispatcher& dispatcher;
  std::shared_ptr<AppState> state;
  AppServices& services;
};

// Runs the window and its event loop on the calling (main) thread. Answers the exit status of a
// normal end, or the framework's error when it cannot run (the program then exits with 101).
using WindowRunner = std::function<Result<int>(AppContext&)>;

struct StartupOptions {
  // The page's command table, made once the services exist: sign-in's connection task needs
  // the run time and the spooler.
  std::function<CommandTable(AppServices&)> build_commands;
  std::function<void(AppServices&)> add_services;  // services beyond the system layer
  WindowRunner run_window;                         // none yet: start-up stops before the window
  std::shared_ptr<os::SystemInfo> system_info;     // default: this platform's
  std::shared_ptr<os::FileManager> file_manager;   // default: this platform's
};

inline constexpr int kExitRefused = 1;
inline constexpr int kExitCannotRun = 101;

// Runs on the main thread before any other thread of the program exists.
int start_application(StartupOptions options);

}  // namespace vantrel
