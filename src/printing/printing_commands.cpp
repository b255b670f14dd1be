/*
 * Binds the printing page commands to handlers that read and check their JSON arguments, fetch the
 * shared app state and the printing services from the command environment, and pass the work to
 * the printing modules. Each handler returns its argument errors before it touches the state, and
 * turns a failed Result or Status into an error result. Commands with nothing to report answer
 * JSON null. Handlers that print build a PrintContext from the services and await the print
 * coroutine, so the command resolves only once printing has finished or failed.
 */
#include "printing/printing_commands.h"

#include "commands/command_args.h"
#include "model/order_model.h"
#include "printing/order_print_commands.h"
#include "printing/printer_config_json.h"
#include "printing/printer_diagnostic.h"
#include "printing/printer_list_commands.h"
#include "printing/test_print.h"

namespace vantrel {

namespace {

// The run time and the operating-system services are made at start-up; a handler without them
// is a build fault, not a page error.
AppServices& require_services(const CommandEnv& env) {
  // A handler that calls this needs all three of spooler, print_tool and runtime, even if it uses
  // only one, so a half-configured environment fails on every such command.
  if (!env.services || !env.services->spooler || !env.services->print_tool ||
      !env.services->runtime) {
    throw ProgrammingError("printing services not set up for command `" + env.command + "`");
  }
  return *env.services;
}

Result<std::vector<PrinterConfig>> read_printer_list_arg(std::string_view command,
                                                         std::string_view key, const Json& args) {
  const Json* value = find_arg(args, key);
  // A missing key and a present but unreadable list give separate reasons, and both are tagged
  // with the key and the command name.
  if (!value) return err(arg_error(key, command, missing_key_reason(command, key)));
  auto list = read_printer_list(*value);
  if (!list) return err(arg_error(key, command, list.error()));
  return list;
}

runtime::Task<Result<Json>> handle_get_printers(const Json&, const CommandEnv& env) {
  auto state = require_state(env);
  auto printers = get_printers(*state, *require_services(env).spooler);
  if (!printers) co_return err(std::move(printers).error());
  co_return write_printer_list(*printers);
}

runtime::Task<Result<Json>> handle_set_printer_config(const Json& args, const CommandEnv& env) {
  // Arguments are checked first, so a bad argument is reported before require_state is reached.
  auto printers = read_printer_list_arg(env.command, "printers", args);
  if (!printers) co_return err(std::move(printers).error());
  auto state = require_state(env);
  set_printer_config(*state, std::move(printers).value());
  co_return Json(nullptr);
}

runtime::Task<Result<Json>> handle_test_print(const Json& args, const CommandEnv& env) {
  auto name = read_text_arg(env.command, "printerName", args);
  if (!name) co_return err(std::move(name).error());
  auto state = require_state(env);
  PrintContext context = PrintContext::from(require_services(env));
  // test_print takes the state handle itself rather than *state, unlike the synchronous handlers.
  Status s = co_await test_print(state, std::move(name).value(), context);
  if (!s) co_return err(std::move(s).error());
  co_return Json(nullptr);
}

runtime::Task<Result<Json>> handle_toggle_printer(const Json& args, const CommandEnv& env) {
  auto name = read_text_arg(env.command, "printerName", args);
  if (!name) co_return err(std::move(name).error());
  auto enabled = read_bool_arg(env.command, "enabled", args);
  if (!enabled) co_return err(std::move(enabled).error());
  auto state = require_state(env);
  Status s = toggle_printer(*state, *name, *enabled);
  if (!s) co_return err(std::move(s).error());
  co_return Json(nullptr);
}

runtime::Task<Result<Json>> handle_get_print_preview(const Json& args, const CommandEnv& env) {
  auto order = read_order_argument(env.command, "orderData", args);
  if (!order) co_return err(std::move(order).error());
  auto state = require_state(env);
  co_return Json(get_print_preview(*state, *order));
}

runtime::Task<Result<Json>> handle_manual_print_order(const Json& args, const CommandEnv& env) {
  auto order = read_order_argument(env.command, "orderData", args);
  if (!order) co_return err(std::move(order).error());
  auto state = require_state(env);
  PrintContext context = PrintContext::from(require_services(env));
  // env.handle is passed on along with the order, and the reply of manual_print_order becomes the
  // command's JSON result.
  auto answer = co_await manual_print_order(state, std::move(order).value(), env.handle, context);
  if (!answer) co_return err(std::move(answer).error());
  co_return Json(std::move(answer).value());
}

runtime::Task<Result<Json>> handle_debug_printer(const Json& args, const CommandEnv& env) {
  auto name = read_text_arg(env.command, "printerName", args);
  if (!name) co_return err(std::move(name).error());
  // Only the spooler is needed here; no app state is read.
  co_return Json(debug_printer(*require_services(env).spooler, *name));
}

runtime::Task<Result<Json>> handle_get_global_font_size(const Json&, const CommandEnv& env) {
  auto state = require_state(env);
  co_return Json(get_global_font_size(*state));
}

runtime::Task<Result<Json>> handle_set_global_font_size(const Json& args, const CommandEnv& env) {
  // Any rejection of the value comes back from set_global_font_size as its Status error.
  auto size = read_i32_arg(env.command, "fontSize", args);
  if (!size) co_return err(std::move(size).error());
  auto state = require_state(env);
  Status s = set_global_font_size(*state, *size);
  if (!s) co_return err(std::move(s).error());
  co_return Json(nullptr);
}

}  // namespace

// Each key is the command name the page uses to reach the handler beside it.
void register_printing_commands(CommandTable& table) {
  table.add("get_printers", handle_get_printers);
  table.add("set_printer_config", handle_set_printer_config);
  table.add("test_print", handle_test_print);
  table.add("toggle_printer", handle_toggle_printer);
  table.add("get_print_preview", handle_get_print_preview);
  table.add("manual_print_order", handle_manual_print_order);
  table.add("debug_printer", handle_debug_printer);
  table.add("get_global_font_size", handle_get_global_font_size);
  table.add("set_global_font_size", handle_set_global_font_size);
}

}  // namespace vantrel
