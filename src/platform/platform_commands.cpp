/*
 * Registers the four platform commands and holds their bodies. Each body reads its arguments by
 * name in a fixed order and returns the first argument error. It then calls login or an order
 * query and turns the result into the command's JSON answer. The registered lambdas capture the
 * shared HTTPS agent and the connection-start task and pass them to every call.
 */
#include "platform/platform_commands.h"

#include "commands/command_args.h"
#include "model/order_model.h"
#include "platform/order_queries.h"

namespace vantrel::platform {

namespace {

const PlatformHosts& hosts_of(const CommandEnv& env) {
  // Without services, a default-constructed PlatformHosts is used, so the calls still run with its
  // default hosts.
  static const PlatformHosts kNone;
  return env.services ? env.services->hosts : kNone;
}

runtime::Task<Result<Json>> handle_login(const Json& args, const CommandEnv& env,
                                         StartConnectionTask start,
                                         std::shared_ptr<HttpsAgent> agent) {
  // The request is the loginData member, checked by the field rules in login_request_reader.
  auto request = read_login_argument(env.command, "loginData", args);
  if (!request) co_return err(std::move(request).error());
  auto state = require_state(env);
  // The task and agent moved here are this call's own copies; the registered lambda keeps its
  // originals for later logins.
  LoginOptions options{hosts_of(env), kRequestTimeLimit, std::move(start), std::move(agent)};
  auto response = co_await login(std::move(*request), state, env.handle, std::move(options));
  if (!response) co_return err(std::move(response).error());
  co_return write_login_response(*response);
}

runtime::Task<Result<Json>> handle_get_order_detail(const Json& args, const CommandEnv& env,
                                                    std::shared_ptr<HttpsAgent> agent) {
  // Arguments are read in order and the first failure is returned. When several are bad, only the
  // first is reported, here userId.
  auto user_id = read_text_arg(env.command, "userId", args);
  if (!user_id) co_return err(std::move(user_id).error());
  auto order_id = read_text_arg(env.command, "orderId", args);
  if (!order_id) co_return err(std::move(order_id).error());
  auto token = read_text_arg(env.command, "token", args);
  if (!token) co_return err(std::move(token).error());
  // Named, not a braced temporary: see the g++ 12 note in runtime.h.
  QueryOptions options{hosts_of(env).api_host, kRequestTimeLimit, std::move(agent)};
  auto order = co_await get_order_detail(std::move(*user_id), std::move(*order_id),
                                         std::move(*token), std::move(options));
  if (!order) co_return err(std::move(order).error());
  // The parsed order is written back out with order_to_value, so the page receives the order
  // model's form rather than the platform's raw data.
  co_return order_to_value(*order);
}

runtime::Task<Result<Json>> handle_get_order_list(const Json& args, const CommandEnv& env,
                                                  std::shared_ptr<HttpsAgent> agent) {
  auto user_id = read_text_arg(env.command, "userId", args);
  if (!user_id) co_return err(std::move(user_id).error());
  auto rd_id = read_i32_arg(env.command, "rdId", args);
  if (!rd_id) co_return err(std::move(rd_id).error());
  auto token = read_text_arg(env.command, "token", args);
  if (!token) co_return err(std::move(token).error());
  auto page = read_i32_arg(env.command, "page", args);
  if (!page) co_return err(std::move(page).error());
  auto per_page = read_i32_arg(env.command, "perPage", args);
  if (!per_page) co_return err(std::move(per_page).error());
  QueryOptions options{hosts_of(env).api_host, kRequestTimeLimit, std::move(agent)};
  auto orders = co_await get_order_list(std::move(*user_id), *rd_id, std::move(*token), *page,
                                        *per_page, std::move(options));
  if (!orders) co_return err(std::move(orders).error());
  // An empty result still gives a JSON array, namely [], never null.
  Json list = Json::array();
  for (const auto& order : *orders) list.push_back(order_to_value(order));
  co_return list;
}

runtime::Task<Result<Json>> handle_get_connection_status(const Json&, const CommandEnv& env) {
  auto state = require_state(env);
  // Answers from the shared state's connected flag alone, with no network call.
  co_return Json(state->websocket_connected->get());
}

}  // namespace

void register_platform_commands(CommandTable& table, StartConnectionTask start_connection_task,
                                std::shared_ptr<HttpsAgent> agent) {
  // The start task is moved into this lambda once, and each login call then receives a copy of it,
  // as it does of the agent.
  table.add("login", [start = std::move(start_connection_task), agent](const Json& args,
                                                                       const CommandEnv& env) {
    return handle_login(args, env, start, agent);
  });
  table.add("get_order_detail", [agent](const Json& args, const CommandEnv& env) {
    return handle_get_order_detail(args, env, agent);
  });
  table.add("get_order_list", [agent](const Json& args, const CommandEnv& env) {
    return handle_get_order_list(args, env, agent);
  });
  // The arguments are ignored, so the plain function is registered without a wrapping lambda.
  table.add("get_connection_status", handle_get_connection_status);
}

}  // namespace vantrel::platform
