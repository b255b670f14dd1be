// The one command handler the window layer calls for every page call: matches the name exactly,
// answers "command {name} not found" at once, or starts one handler task on the run time.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "commands/app_handle.h"
#include "commands/command_table.h"
#include "commands/services.h"
#include "json/json.h"
#include "model/app_state.h"

namespace vantrel {

// Answered exactly once: ok with the success value as JSON text, or not ok with the failure
// value (a JSON string) as JSON text. May be called from any thread.
using AnswerFn = std::function<void(bool ok, std::string json_text)>;

struct Invocation {
  std::string command;
  Json args;  // the argument object
  AnswerFn answer;
};

class Dispatcher {
 public:
  Dispatcher(CommandTable table, std::shared_ptr<AppState> state, AppServices& services);

  // Called on the window's thread; never waits for the command.
  void invoke_handler(Invocation invocation, AppHandle handle);

 private:
  CommandTable table_;
  std::shared_ptr<AppState> state_;
  AppServices& services_;
};

}  // namespace vantrel
