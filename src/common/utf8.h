// UTF-8 read one code point at a time, written, and made valid. Well-formed means what the
// Unicode standard's table of well-formed byte sequences allows: no overlong forms, no
// surrogates, nothing above U+10FFFF. An ill-formed sequence is read as its maximal ill-formed
// subpart — the lead byte and the continuation bytes that could still have begun a well-formed
// sequence — and the byte after it is read again as a start byte; where such a subpart is
// replaced, it becomes one U+FFFD, as the WHATWG UTF-8 decoder does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vantrel {

inline constexpr char32_t kReplacementChar = 0xFFFD;

struct Utf8Sequence {
  char32_t code_point;  // U+FFFD when the sequence is ill-formed
  std::size_t size;     // at least 1: the whole sequence, or its maximal ill-formed subpart
  bool well_formed;
};

Utf8Sequence read_utf8_slow(std::string_view text, std::size_t pos);

// The sequence at text[pos]; pos must be less than text.size(). Inline for the ASCII case, which
// most texts are.
inline Utf8Sequence read_utf8(std::string_view text, std::size_t pos) {
  const auto b0 = static_cast<unsigned char>(text[pos]);
  if (b0 < 0x80) return {b0, 1, true};
  return read_utf8_slow(text, pos);
}

// Reads the code point at text[pos] and advances pos past it (by at least one byte).
inline char32_t next_code_point(std::string_view text, std::size_t& pos) {
  const Utf8Sequence sequence = read_utf8(text, pos);
  pos += sequence.size;
  return sequence.code_point;
}

std::u32string decode_utf8(std::string_view text);

// Appends the UTF-8 form of cp; a surrogate or a value above U+10FFFF appends U+FFFD.
void append_utf8(char32_t cp, std::string& out);

bool is_valid_utf8(std::string_view bytes);

// The bytes with each maximal ill-formed subpart replaced by U+FFFD.
std::string to_valid_utf8(std::string_view bytes);
std::string to_valid_utf8(std::span<const std::uint8_t> bytes);

}  // namespace vantrel
