// Finding an order id in a free-text notice: the id that follows the first occurrence of one of
// a few fixed markers. Pure functions; used on every platform message that is not a known shape.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantrel::platform {

// A letter or digit in the Unicode sense, '-' or '_'.
bool is_order_id_char(char32_t c);

// Skips the lead-in (white space, quotes, colons) and takes the id characters that follow;
// possibly empty.
std::string collect_order_id_token(std::string_view rest);

// The id after the first marker whose first occurrence is followed by more than 3 bytes of id.
std::optional<std::string> extract_order_id(std::string_view text);

}  // namespace vantrel::platform
