// The two Unicode properties the receipt needs, from ICU: full upper-casing and White_Space.
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

// The full, locale-independent Unicode upper-case mapping (ß becomes SS). Malformed UTF-8 reads
// as U+FFFD.
std::string to_upper_full(std::string_view text);

// The Unicode White_Space property.
bool is_unicode_white_space(char32_t c);

}  // namespace vantrel
