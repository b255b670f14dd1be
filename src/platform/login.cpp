#include "platform/login.h"

#include "json/json_reader.h"
#include "json/json_writer.h"
#include "platform/envelope.h"
#include "platform/platform_hosts.h"

namespace vantrel::platform {

namespace {

LoginResponse refused(std::string message) {
  LoginResponse r;
  r.success = false;
  r.message = std::move(message);
  return r;
}

}  // namespace

std::string login_request_body(const LoginRequest& request) {
  Json body = Json::object();
  body["username"] = request.username;
  body["password"] = request.password;
  body["login_method"] = "password";
  body["login_type"] = "platform";
  body["terminal"] = 1;
  return write_compact(body);
}

runtime::Task<Result<LoginResponse>> login(LoginRequest request, std::shared_ptr<AppState> state,
                                           AppHandle handle, LoginOptions options) {
  HttpRequest http{"POST",
                   options.hosts.api_host,
                   "/app/v1/login",
                   {{"content-type", "application/json"}},
                   login_request_body(request)};
  HttpsClient client(options.time_limit, options.agent);
  auto head = co_await client.send(std::move(http));
  if (!head) co_return err("登录请求失败: " + head.error());
  if (head->status < 200 || head->status > 299) co_return refused("登录失败：服务器错误");

  auto text = co_await client.read_text();
  if (!text) co_return err("读取响应文本失败: " + text.error());
  auto answer = parse_json(*text);
  if (!answer) co_return err("解析JSON失败: " + answer.error().to_string());

  std::int64_t code = envelope_code(*answer);
  if (code != 200) {
    co_return refused("登录失败 (" + std::to_string(code) + "): " + envelope_message(*answer));
  }
  // The typed reading works on the text itself, so it also sees what the parsed value folded
  // away (a repeated key).
  auto typed = parse_api_response_text(*text);
  if (!typed) co_return err("解析登录响应失败: " + typed.error().to_string());
  if (!typed->data) co_return refused("登录失败：服务器返回数据为空");
  LoginData& data = *typed->data;

  state->auth_token->set(data.token);
  state->current_user_id->set(data.user_id);

  std::string url = websocket_address(options.hosts.message_host, data.user_id);
  // The WebSocket connection task starts here, after both cells are written, and nobody waits
  // for it. Without a starter (tests of sign-in alone) a sign-in starts nothing.
  if (options.start_connection_task) {
    options.start_connection_task(
        {std::move(url), handle, state->websocket_connected, state->printer_list});
  }

  LoginResponse ok;
  ok.success = true;
  ok.token = std::move(data.token);
  ok.message = "登录成功";
  ok.user_id = std::move(data.user_id);
  ok.username = std::move(data.username);
  ok.rd_id = data.rd_id;
  co_return ok;
}

}  // namespace vantrel::platform
