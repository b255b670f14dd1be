// The page's named commands: each subsystem registers the handlers whose bodies it owns; the
// dispatcher matches a name exactly and runs one handler task per call.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "commands/app_handle.h"
#include "commands/services.h"
#include "common/result.h"
#include "json/json.h"
#include "model/app_state.h"
#include "runtime/runtime.h"

namespace vantrel {

// What a handler task receives besides the argument object.
struct CommandEnv {
  std::string command;              // the matched name
  std::shared_ptr<AppState> state;  // the registered state
  AppHandle handle;                 // reaches every window
  AppServices* services = nullptr;
};

// A build that lacks what start-up always provides (the shared state): the handler task stops
// and the call stays unanswered.
class ProgrammingError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// The registered state for a command that takes it; a missing one is a programming error.
inline std::shared_ptr<AppState> require_state(const CommandEnv& env) {
  if (!env.state) {
    throw ProgrammingError("state not managed for field `state` on command `" + env.command + "`");
  }
  return env.state;
}

// Reads its arguments from `args` (kept alive by the dispatcher until the task ends), runs the
// body and answers the success value as JSON, or the failure text handed to the page unchanged.
using CommandHandler =
    std::function<runtime::Task<Result<Json>>(const Json& args, const CommandEnv& env)>;

class CommandTable {
 public:
  void add(std::string name, CommandHandler handler) {
    handlers_[std::move(name)] = std::move(handler);
  }
  const CommandHandler* find(std::string_view name) const {
    auto it = handlers_.find(name);
    return it == handlers_.end() ? nullptr : &it->second;
  }

 private:
  std::map<std::string, CommandHandler, std::less<>> handlers_;
};

}  // namespace vantrel
