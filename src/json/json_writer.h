// The compact writer (escapes only quote, backslash and U+0000..U+001F; shortest round-trip
// floats) and a two-space-indent writer for console lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "json/json.h"

namespace vantrel {

std::string write_compact(const Json& value);
void write_compact_to(const Json& value, std::string& out);
std::string write_pretty(const Json& value);

// Pieces of the compact form, for writers that emit records without building a value.
void write_json_string(std::string_view text, std::string& out);
void write_json_i64(std::int64_t value, std::string& out);

}  // namespace vantrel
