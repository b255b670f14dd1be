/*
 * Converts text between UTF-8 and UTF-16 in both directions: UTF-8 is read one code point at a
 * time by next_code_point and each point is appended as one or two UTF-16 units, while UTF-16
 * units are joined into code points before append_utf8 writes them.
 */
#include "os/spooler_wide_text.h"

#include "common/utf8.h"

namespace vantrel::os {

namespace {

void append_utf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
  } else {
    // Example: U+1F600 becomes 0xF600 after the subtraction, so the high unit is 0xD800 + 0x3D =
    // 0xD83D and the low unit is 0xDC00 + 0x200 = 0xDE00.
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  }
}

}  // namespace

std::u16string utf8_to_utf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) append_utf16(out, next_code_point(text, pos));
  return out;
}

std::string utf16_to_utf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    // An unpaired surrogate left in c is written as U+FFFD.
    append_utf8(c, out);
  }
  return out;
}

}  // namespace vantrel::os
