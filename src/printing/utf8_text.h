// UTF-8 to code points and back, for the printer-text helpers. Malformed input never fails:
// each maximal malformed subpart reads as U+FFFD, as the WHATWG UTF-8 decoder does.
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

inline constexpr char32_t kReplacementChar = 0xFFFD;

char32_t next_code_point_slow(std::string_view text, std::size_t& pos);

// Reads the code point at text[pos] and advances pos past it (by at least one byte).
// pos must be less than text.size(). Inline for the ASCII case, which most texts are.
inline char32_t next_code_point(std::string_view text, std::size_t& pos) {
  const auto b0 = static_cast<unsigned char>(text[pos]);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  return next_code_point_slow(text, pos);
}

std::u32string decode_utf8(std::string_view text);

// Appends the UTF-8 form of cp; a surrogate or a value above U+10FFFF appends U+FFFD.
void append_utf8(char32_t cp, std::string& out);

}  // namespace vantrel
