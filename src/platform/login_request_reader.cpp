// Reading the page's `loginData` argument (a parsed value: no positions in the errors).
#include <array>
#include <optional>

#include "commands/command_args.h"
#include "json/describe.h"
#include "platform/account_records.h"

namespace vantrel::platform {

namespace {

constexpr std::array<std::string_view, kLoginRequestFields> kFieldNames = {
    "username", "password", "login_method", "login_type", "terminal"};

// Reads one field's value into the record; the bare reason on failure.
Status read_field(LoginRequest& r, std::size_t field, const Json& value) {
  if (field == 4) {
    auto n = i32_from_value(value);
    if (!n) return err(n.error());
    r.terminal = *n;
    return {};
  }
  auto text = text_from_value(value);
  if (!text) return err(text.error());
  std::string* slots[] = {&r.username, &r.password, &r.login_method, &r.login_type};
  *slots[field] = std::move(*text);
  return {};
}

Result<LoginRequest> read_login_request_array(const Json& array) {
  LoginRequest r;
  std::size_t count = array.size();
  for (std::size_t i = 0; i < kLoginRequestFields && i < count; ++i)
    if (auto st = read_field(r, i, array[i]); !st) return err(st.error());
  if (count < kLoginRequestFields)
    return err("invalid length " + std::to_string(count) + ", expected " +
               std::string(describe_login_request_expected()) + " with 5 elements");
  if (count > kLoginRequestFields)
    return err("invalid length " + std::to_string(count) + ", expected fewer elements in array");
  return r;
}

}  // namespace

std::size_t match_login_request_field(std::string_view key) {
  for (std::size_t i = 0; i < kFieldNames.size(); ++i)
    if (kFieldNames[i] == key) return i;
  return kLoginRequestFields;
}

Result<LoginRequest> read_login_request_object(const Json& object) {
  LoginRequest r;
  std::array<bool, kLoginRequestFields> met{};
  for (auto it = object.begin(); it != object.end(); ++it) {
    std::size_t field = match_login_request_field(it.key());
    if (field == kLoginRequestFields) continue;  // not ours: skipped whatever it holds
    // A parsed object holds each key once, but a value built in code might not: refuse it too.
    if (met[field]) return err("duplicate field `" + std::string(kFieldNames[field]) + "`");
    if (auto st = read_field(r, field, it.value()); !st) return err(st.error());
    met[field] = true;
  }
  for (std::size_t i = 0; i < kLoginRequestFields; ++i)
    if (!met[i]) return err("missing field `" + std::string(kFieldNames[i]) + "`");
  return r;
}

Result<LoginRequest> parse_login_argument(std::string_view command, std::string_view key,
                                          const Json& args) {
  const Json* value = find_arg(args, key);
  if (!value) return err(missing_key_reason(command, key));
  if (value->is_object()) return read_login_request_object(*value);
  if (value->is_array()) return read_login_request_array(*value);
  return err(invalid_type(*value, describe_login_request_expected()));
}

Result<LoginRequest> read_login_argument(std::string_view command, std::string_view key,
                                         const Json& args) {
  auto r = parse_login_argument(command, key, args);
  if (!r) return err(arg_error(key, command, r.error()));
  return r;
}

Json write_login_response(const LoginResponse& response) {
  auto optional = [](const auto& v) -> Json { return v ? Json(*v) : Json(nullptr); };
  Json out = Json::object();
  out["success"] = response.success;
  out["token"] = optional(response.token);
  out["message"] = response.message;
  out["user_id"] = optional(response.user_id);
  out["username"] = optional(response.username);
  out["rd_id"] = optional(response.rd_id);
  return out;
}

}  // namespace vantrel::platform
