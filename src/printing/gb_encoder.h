// The WHATWG Encoding Standard's GBK and gb18030 encoders (our own, generated from the
// standard's index files: iconv and ICU map thousands of code points differently).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace vantrel {

enum class GbEncoding { gbk, gb18030 };

// Appends the bytes of one code point. Answers false, appending nothing, when the encoder has
// no mapping for it (U+E5E5 in both, and everything beyond the two-byte index in GBK).
bool append_gb_code_point(char32_t cp, GbEncoding encoding, std::vector<std::uint8_t>& out);

// Appends the whole text. When any character has no mapping, answers false and leaves `out`
// as it was: the bytes of an encoding that failed are never used, in part or whole.
bool append_gb_text(std::u32string_view text, GbEncoding encoding, std::vector<std::uint8_t>& out);

struct GbEncoded {
  std::vector<std::uint8_t> bytes;  // the mapped characters' bytes (unmapped ones are skipped)
  bool had_unmapped = false;        // whether any character had no mapping
};

GbEncoded encode_gbk(std::u32string_view text);
GbEncoded encode_gb18030(std::u32string_view text);

}  // namespace vantrel
