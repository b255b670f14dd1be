// Renderings of JSON values for the order queries' console lines.
#pragma once

#include <string>

#include "json/json.h"

namespace vantrel::platform {

// Indented JSON, two blanks per level; "无法格式化" when it cannot be produced.
std::string pretty_json_or_placeholder(const Json& value);

// The diagnostic form naming the value's kind: Null, Bool(true), Number(5), String("a"),
// Array [Number(1), Null], Object {"k": Number(1)}.
std::string describe_kind(const Json& value);

// The keys of an object in their order, quoted: ["a", "b"]; "[]" when there are none.
std::string describe_keys(const Json& object);

}  // namespace vantrel::platform
