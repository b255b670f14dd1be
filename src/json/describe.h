// The texts every reader of a parsed value uses to name a rejected value: "{found}" and the
// invalid-type / invalid-value reasons built on it.
#pragma once

#include <string>
#include <string_view>

#include "json/json.h"

namespace vantrel {

// "null", "boolean `true`", "integer `-5`", "floating point `2.0`", "string \"a\\tb\"",
// "sequence", "map".
std::string describe_found(const Json& value);
// "invalid type: {found}, expected {expected}"
std::string invalid_type(const Json& value, std::string_view expected);
// "invalid value: {found}, expected {expected}"
std::string invalid_value(const Json& value, std::string_view expected);

}  // namespace vantrel
