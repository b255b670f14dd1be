/*
 * Decodes and encodes UTF-8 one code point at a time. next_code_point_slow handles each non-ASCII
 * lead byte by checking the first continuation byte against bounds that shut out overlong forms,
 * surrogates and values above U+10FFFF; later continuation bytes use the plain 80–BF range.
 * decode_utf8 applies it across a whole string, and append_utf8 does the reverse, writing U+FFFD
 * for any value it cannot encode.
 */
#include "printing/utf8_text.h"

namespace vantrel {

char32_t next_code_point_slow(std::string_view text, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b0 = byte(pos);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  std::size_t needed = 0;
  char32_t cp = 0;
  unsigned char lower = 0x80;
  unsigned char upper = 0xBF;
  // C0 and C1 could only start overlong two-byte forms, so they fall to the else branch with F5–FF
  // and stray continuation bytes.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    needed = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    // E0 needs a second byte of A0 or above; anything lower would encode a value below U+0800.
    if (b0 == 0xE0) lower = 0xA0;
    if (b0 == 0xED) upper = 0x9F;  // no surrogates
    needed = 2;
    cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    // F0 needs 90 or above, otherwise the four bytes would encode a value below U+10000.
    if (b0 == 0xF0) lower = 0x90;
    if (b0 == 0xF4) upper = 0x8F;  // nothing above U+10FFFF
    needed = 3;
    cp = b0 & 0x07;
  } else {
    ++pos;
    return kReplacementChar;
  }
  ++pos;
  for (std::size_t i = 0; i < needed; ++i) {
    // For example, E2 41: pos stops on 41, U+FFFD is returned, and the next call reads 'A'.
    if (pos >= text.size() || byte(pos) < lower || byte(pos) > upper) {
      // The malformed subpart ends before this byte, which is read again as a start byte.
      return kReplacementChar;
    }
    cp = (cp << 6) | (byte(pos) & 0x3F);
    // Only the first continuation byte has the narrowed bounds.
    lower = 0x80;
    upper = 0xBF;
    ++pos;
  }
  return cp;
}

std::u32string decode_utf8(std::string_view text) {
  std::u32string out;
  // Each input byte yields at most one code point, so the byte count bounds the output length.
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) out.push_back(next_code_point(text, pos));
  return out;
}

void append_utf8(char32_t cp, std::string& out) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacementChar;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    // For example, U+20AC: E0|2 = E2, 80|02 = 82, 80|2C = AC.
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace vantrel
