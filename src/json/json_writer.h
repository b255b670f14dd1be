// The compact writer (escapes only quote, backslash and U+0000..U+001F; shortest round-trip
// floats) and a two-space-indent writer for console lines.
#pragma once

#include <string>

#include "json/json.h"

namespace vantrel {

std::string write_compact(const Json& value);
void write_compact_to(const Json& value, std::string& out);
std::string write_pretty(const Json& value);

}  // namespace vantrel
