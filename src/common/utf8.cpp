/*
 * Decodes, encodes and repairs UTF-8 one sequence at a time. read_utf8_slow is the single decoding
 * rule, and every other function reaches it through read_utf8. decode_utf8 and to_valid_utf8 turn
 * each ill-formed subpart into one U+FFFD, while is_valid_utf8 stops at the first one.
 */
#include "common/utf8.h"

namespace vantrel {

Utf8Sequence read_utf8_slow(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b0 = byte(pos);
  if (b0 < 0x80) return {b0, 1, true};
  std::size_t needed = 0;
  char32_t cp = 0;
  // The second byte's bounds shut out overlong forms, surrogates and values above U+10FFFF.
  unsigned char lower = 0x80;
  unsigned char upper = 0xBF;
  // C0 and C1 fall to the rejecting branch because they could only start overlong two-byte forms.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    needed = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    // For example, E0 80 80 fails at the second byte with size 1, so each 80 is then read as its
    // own bad start byte, giving three U+FFFD in total.
    if (b0 == 0xE0) lower = 0xA0;
    if (b0 == 0xED) upper = 0x9F;
    needed = 2;
    cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (b0 == 0xF0) lower = 0x90;
    if (b0 == 0xF4) upper = 0x8F;
    needed = 3;
    cp = b0 & 0x07;
  } else {
    return {kReplacementChar, 1, false};
  }
  std::size_t size = 1;
  for (; size <= needed; ++size) {
    // E2 82 at the end of the text: size 1 accepts 82, then size 2 meets the end, so the subpart
    // is two bytes long.
    if (pos + size >= text.size() || byte(pos + size) < lower || byte(pos + size) > upper) {
      // The subpart ends before this byte, which is read again as a start byte.
      return {kReplacementChar, size, false};
    }
    cp = (cp << 6) | (byte(pos + size) & 0x3F);
    // Only the second byte has narrowed bounds; every later byte may be any continuation byte.
    lower = 0x80;
    upper = 0xBF;
  }
  // Here size is needed + 1, the whole sequence.
  return {cp, size, true};
}

std::u32string decode_utf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) out.push_back(next_code_point(text, pos));
  return out;
}

void append_utf8(char32_t cp, std::string& out) {
  // Unencodable values become U+FFFD before a length is chosen, so every branch below writes a
  // well-formed sequence.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacementChar;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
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

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t pos = 0; pos < bytes.size();) {
    const Utf8Sequence sequence = read_utf8(bytes, pos);
    if (!sequence.well_formed) return false;
    pos += sequence.size;
  }
  return true;
}

std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) {
    const Utf8Sequence sequence = read_utf8(bytes, pos);
    if (sequence.well_formed) {
      // A well-formed sequence is copied as its original bytes rather than re-encoded.
      out.append(bytes.substr(pos, sequence.size));
    } else {
      append_utf8(kReplacementChar, out);
    }
    pos += sequence.size;
  }
  return out;
}

std::string to_valid_utf8(std::span<const std::uint8_t> bytes) {
  return to_valid_utf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace vantrel
