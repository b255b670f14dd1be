/*
 * Reads the platform's answer envelope from an already parsed JSON value whatever its shape, with
 * both readers going through member_or_null so that a missing member or a non-object top level
 * ends in a default.
 */
#include "platform/envelope.h"

#include <limits>

namespace vantrel::platform {

const Json& member_or_null(const Json& value, std::string_view name) {
  // Returned by reference, so it needs static storage; a local null would dangle.
  static const Json kNull = nullptr;  // immutable: safe to share between threads
  if (!value.is_object()) return kNull;
  auto it = value.find(name);
  return it == value.end() ? kNull : *it;
}

std::int64_t envelope_code(const Json& answer) {
  const Json& code = member_or_null(answer, "status_code");
  if (code.is_number_unsigned()) {
    auto v = code.get<std::uint64_t>();
    // 2^63 arrives as unsigned and does not fit int64, so it reads as 0.
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return 0;
    return static_cast<std::int64_t>(v);
  }
  if (code.is_number_integer()) return code.get<std::int64_t>();
  return 0;
}

std::string envelope_message(const Json& answer) {
  const Json& message = member_or_null(answer, "message");
  if (message.is_string()) return message.get<std::string>();
  return "未知错误";
}

}  // namespace vantrel::platform
