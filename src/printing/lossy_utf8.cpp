/*
 * Re-encodes bytes as UTF-8 by decoding one code point at a time with next_code_point and
 * appending each with append_utf8.
 */
#include "printing/lossy_utf8.h"

#include "printing/utf8_text.h"

namespace vantrel {

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  // Well-formed input comes out the same length; U+FFFD replacements can make the output longer.
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) append_utf8(next_code_point(bytes, pos), out);
  return out;
}

std::string lossy_utf8(std::span<const std::uint8_t> bytes) {
  return lossy_utf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace vantrel
