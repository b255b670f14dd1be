// UTF-8 and UTF-16 conversions for spoolers that speak UTF-16 (winspool). Kept platform-neutral
// so they are tested everywhere.
#pragma once

#include <string>
#include <string_view>

namespace vantrel::os {

// Ill-formed UTF-8 sequences become U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string utf16_to_utf8(std::u16string_view text);

}  // namespace vantrel::os
