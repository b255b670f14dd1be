// The platform's answer envelope read untyped: its code and its message.
#pragma once

#include <cstdint>
#include <string>

#include "json/json.h"

namespace vantrel::platform {

// `status_code` when it is a JSON integer within the signed 64-bit range, else 0 (absent, null,
// 200.0, "200", a larger integer, a top level that is not an object).
std::int64_t envelope_code(const Json& answer);

// `message` when it is a JSON string, else "未知错误".
std::string envelope_message(const Json& answer);

// The member `name` of an object, or null when absent or when `value` is no object.
const Json& member_or_null(const Json& value, std::string_view name);

}  // namespace vantrel::platform
