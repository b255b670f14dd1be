#include "app/dispatcher.h"

#include <exception>
#include <utility>

#include "common/utf8.h"
#include "json/json_writer.h"
#include "logging/logging.h"

namespace vantrel {

namespace {

// The answer of a failure: its text as a JSON string.
std::string failure_json(const std::string& text) {
  return write_compact(Json(to_valid_utf8(text)));
}

// One handler task: owns the invocation (and so its argument object) until it has answered.
runtime::Task<void> run_handler(CommandHandler handler, Invocation invocation, CommandEnv env) {
  Result<Json> outcome = err(std::string());
  try {
    outcome = co_await handler(invocation.args, env);
  } catch (const ProgrammingError& e) {
    // A build that lacks what every start registers: the task stops and the call stays open.
    logging::error("❌ [COMMAND] 命令 " + env.command + " 的处理任务中止: " + e.what());
    co_return;
  } catch (const std::exception& e) {
    // Anything else a body throws still answers the page instead of leaving it waiting.
    logging::error("❌ [COMMAND] 命令 " + env.command + " 执行异常: " + e.what());
    outcome = err(std::string(e.what()));
  }
  if (!outcome) {
    invocation.answer(false, failure_json(outcome.error()));
    co_return;
  }
  std::string text;
  try {
    text = write_compact(outcome.value());
  } catch (const std::exception& e) {
    invocation.answer(false, failure_json(e.what()));
    co_return;
  }
  invocation.answer(true, std::move(text));
}

}  // namespace

Dispatcher::Dispatcher(CommandTable table, std::shared_ptr<AppState> state, AppServices& services)
    : table_(std::move(table)), state_(std::move(state)), services_(services) {}

void Dispatcher::invoke_handler(Invocation invocation, AppHandle handle) {
  const CommandHandler* handler = table_.find(invocation.command);
  if (!handler) {
    invocation.answer(false, failure_json("command " + invocation.command + " not found"));
    return;
  }
  CommandEnv env{invocation.command, state_, std::move(handle), &services_};
  services_.runtime->spawn(run_handler(*handler, std::move(invocation), std::move(env)));
}

}  // namespace vantrel
