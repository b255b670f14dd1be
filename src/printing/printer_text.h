// Printer text: control-character removal, the CJK test that picks the encoding, the column
// width rule, and the encoding of one text for the receipt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// Removes U+0000..U+001F and U+007F..U+009F except tab, line feed and carriage return.
std::string strip_control_chars(std::string_view text);

// True inside the CJK ideograph blocks (unified, extensions A to F), the half- and full-width
// forms and the CJK symbols and punctuation.
bool is_cjk_char(char32_t c);

// 1 column per character U+0000..U+007F, 2 for every other character; measured on the text
// as given (control characters included).
std::size_t display_width(std::string_view text);

// The text without control characters: UTF-8 when it holds no CJK character; otherwise GBK,
// else gb18030, else UTF-8 when neither maps every character.
std::vector<std::uint8_t> encode_printer_text(std::string_view text);
// The same, appended to `out`.
void append_printer_text(std::string_view text, std::vector<std::uint8_t>& out);

}  // namespace vantrel
