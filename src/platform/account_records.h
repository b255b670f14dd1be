// The records of the sign-in exchange: the page's `loginData` argument (LoginRequest), the
// platform's answer envelope with the account (ApiResponse, LoginData) and the `login` result
// (LoginResponse), with their one reader or writer each. Readers are the common record rules
// (model/record_rules.h) driven by each record's field table, kept beside its reader: strict
// kinds, first failure wins, no partly read record survives.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "json/json.h"

namespace vantrel::platform {

struct LoginRequest {
  std::string username;
  std::string password;  // as the page sends it; a secret: never printed or logged
  std::string login_method;
  std::string login_type;
  std::int32_t terminal = 0;
};

struct LoginData {
  std::string token;  // a secret: never printed or logged
  std::string username;
  std::string user_id;
  std::int32_t role_id = 0;
  std::int32_t rd_id = 0;
};

struct ApiResponse {
  std::int32_t status_code = 0;
  std::string message;
  std::optional<LoginData> data;
};

struct LoginResponse {
  bool success = false;
  std::optional<std::string> token;
  std::string message;
  std::optional<std::string> user_id;
  std::optional<std::string> username;
  std::optional<std::int32_t> rd_id;
};

inline constexpr std::size_t kLoginRequestFields = 5;
inline constexpr std::size_t kLoginDataFields = 5;

// Field positions by exact key; kLoginRequestFields / kLoginDataFields for any other key.
std::size_t match_login_request_field(std::string_view key);
std::size_t match_login_data_field(std::string_view key);

// The expected-type texts of type errors about a whole record.
inline constexpr std::string_view describe_login_request_expected() {
  return "struct LoginRequest";
}
inline constexpr std::string_view describe_api_response_expected() {
  return "struct ApiResponse";
}
inline constexpr std::string_view describe_login_data_expected() {
  return "struct LoginData";
}

// The `loginData` argument of `login`: the record, or "invalid args `{key}` for command
// `{command}`: {reason}".
Result<LoginRequest> read_login_argument(std::string_view command, std::string_view key,
                                         const Json& args);
// The same without the wrapping: the bare reason on failure.
Result<LoginRequest> parse_login_argument(std::string_view command, std::string_view key,
                                          const Json& args);
Result<LoginRequest> read_login_request_object(const Json& object);

// The sign-in answer's whole text, read typed (duplicate keys refused, positions in errors).
Result<ApiResponse, JsonError> parse_api_response_text(std::string_view text);

// Six keys, always all present, in declaration order; absent values are null.
Json write_login_response(const LoginResponse& response);

}  // namespace vantrel::platform
