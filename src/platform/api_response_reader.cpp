// Reading the sign-in answer as typed records straight from its text, in one pass, by the
// shared record rules: errors carry the reader's position, a repeated key is refused before its
// value is looked at, and unknown members are passed over without being kept.
#include <iterator>

#include "model/record_rules.h"
#include "platform/account_records.h"

namespace vantrel::record {

using platform::ApiResponse;
using platform::LoginData;

template <>
const RecordRules<LoginData>& rules_of<LoginData>() {
  static constexpr FieldRule<LoginData> kFields[] = {
      field<&LoginData::token>("token", Presence::required),
      field<&LoginData::username>("username", Presence::required),
      field<&LoginData::user_id>("user_id", Presence::required),
      field<&LoginData::role_id>("role_id", Presence::required),
      field<&LoginData::rd_id>("rd_id", Presence::required),
  };
  static_assert(std::size(kFields) == platform::kLoginDataFields);
  static const RecordRules<LoginData> rules(platform::describe_login_data_expected(), kFields,
                                            TextPositions::at_cursor);
  return rules;
}

template <>
const RecordRules<ApiResponse>& rules_of<ApiResponse>() {
  static constexpr FieldRule<ApiResponse> kFields[] = {
      field<&ApiResponse::status_code>("status_code", Presence::required),
      field<&ApiResponse::message>("message", Presence::required),
      // An absent key gives none; the array form still needs the position.
      field<&ApiResponse::data>("data", Presence::required),
  };
  static const RecordRules<ApiResponse> rules(platform::describe_api_response_expected(), kFields,
                                              TextPositions::at_cursor);
  return rules;
}

}  // namespace vantrel::record

namespace vantrel::platform {

std::size_t match_login_data_field(std::string_view key) {
  return record::rules_of<LoginData>().match(key);
}

Result<ApiResponse, JsonError> parse_api_response_text(std::string_view text) {
  return record::parse_record_text<ApiResponse>(text);
}

}  // namespace vantrel::platform
