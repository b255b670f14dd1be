// Reading the page's `loginData` argument (a parsed value: no positions in the errors) by the
// shared record rules, and writing the `login` result.
#include <iterator>

#include "model/record_rules.h"
#include "platform/account_records.h"

namespace vantrel::record {

using platform::LoginRequest;

// The rules are built on the first call and kept in a function-local static, so every reader and
// matcher below uses this one object.
template <>
const RecordRules<LoginRequest>& rules_of<LoginRequest>() {
  // Each entry ties a JSON key to the LoginRequest member it fills, and each of the five is marked
  // required.
  static constexpr FieldRule<LoginRequest> kFields[] = {
      field<&LoginRequest::username>("username", Presence::required),
      field<&LoginRequest::password>("password", Presence::required),
      field<&LoginRequest::login_method>("login_method", Presence::required),
      field<&LoginRequest::login_type>("login_type", Presence::required),
      field<&LoginRequest::terminal>("terminal", Presence::required),
  };
  // The build fails if a field is added to or dropped from this table while
  // platform::kLoginRequestFields keeps its old count.
  static_assert(std::size(kFields) == platform::kLoginRequestFields);
  static const RecordRules<LoginRequest> rules(platform::describe_login_request_expected(),
                                               kFields);
  return rules;
}

}  // namespace vantrel::record

namespace vantrel::platform {

std::size_t match_login_request_field(std::string_view key) {
  // Matching goes through the same static rules, so it knows exactly the keys listed above and no
  // others.
  return record::rules_of<LoginRequest>().match(key);
}

Result<LoginRequest> read_login_request_object(const Json& object) {
  return record::read_record<LoginRequest>(object);
}

Result<LoginRequest> parse_login_argument(std::string_view command, std::string_view key,
                                          const Json& args) {
  return record::parse_argument<LoginRequest>(args, command, key);
}

Result<LoginRequest> read_login_argument(std::string_view command, std::string_view key,
                                         const Json& args) {
  return record::read_argument<LoginRequest>(args, command, key);
}

Json write_login_response(const LoginResponse& response) {
  // An empty optional becomes JSON null, so the key is always written. For example, a response
  // without a token gives "token": null rather than leaving the key out.
  auto optional = [](const auto& v) -> Json { return v ? Json(*v) : Json(nullptr); };
  Json out = Json::object();
  // success and message are plain members and are written as they are.
  out["success"] = response.success;
  out["token"] = optional(response.token);
  out["message"] = response.message;
  out["user_id"] = optional(response.user_id);
  out["username"] = optional(response.username);
  out["rd_id"] = optional(response.rd_id);
  return out;
}

}  // namespace vantrel::platform
