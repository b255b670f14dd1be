/*
 * Encodes code points into GBK or GB18030 bytes by trying a fixed order of steps. It tries the
 * single ASCII byte, then the single byte 0x80 for U+20AC in GBK, then a fixed two-byte table for
 * some private-use code points. Next comes the two-byte pointer table for the BMP, and for GB18030
 * only, the four-byte ranges. append_gb_text is all-or-nothing for a text, while encode_gbk and
 * encode_gb18030 drop each code point that fails and only flag that one did.
 */
#include "printing/gb_encoder.h"

#include <algorithm>
#include <array>

#include "printing/gb18030_tables.h"

namespace vantrel {
namespace {

// Private-use code points whose two-byte forms the index no longer lists since the index maps
// those pointers to the standard code points; the standard keeps encoding them.
struct FixedForm {
  char32_t code_point;
  std::uint8_t lead;
  std::uint8_t trail;
};
constexpr std::array<FixedForm, 18> kFixedForms{{
    {0xE78D, 0xA6, 0xD9},
    {0xE78E, 0xA6, 0xDA},
    {0xE78F, 0xA6, 0xDB},
    {0xE790, 0xA6, 0xDC},
    {0xE791, 0xA6, 0xDD},
    {0xE792, 0xA6, 0xDE},
    {0xE793, 0xA6, 0xDF},
    {0xE794, 0xA6, 0xEC},
    {0xE795, 0xA6, 0xED},
    {0xE796, 0xA6, 0xF3},
    {0xE81E, 0xFE, 0x59},
    {0xE826, 0xFE, 0x61},
    {0xE82B, 0xFE, 0x66},
    {0xE82C, 0xFE, 0x67},
    {0xE832, 0xFE, 0x6D},
    {0xE843, 0xFE, 0x7E},
    {0xE854, 0xFE, 0x90},
    {0xE864, 0xFE, 0xA0},
}};

std::uint32_t ranges_pointer(char32_t cp) {
  if (cp == 0xE7C7) return 7457;
  using gb18030_tables::kRangeCount;
  using gb18030_tables::kRanges;
  const auto* end = kRanges + kRangeCount;
  // The last range whose first code point is at most cp; the first range starts at U+0080, below
  // every code point that reaches this step.
  const auto* it = std::upper_bound(kRanges, end, static_cast<std::uint32_t>(cp),
                                    [](std::uint32_t value, const gb18030_tables::RangeStart& r) {
                                      return value < r.code_point;
                                    });
  if (it == kRanges) return 0;
  --it;
  // Within a range, pointers run in step with code points, so the offset from the range's first
  // code point is added to its pointer.
  return it->pointer + (static_cast<std::uint32_t>(cp) - it->code_point);
}

}  // namespace

bool append_gb_code_point(char32_t cp, GbEncoding encoding, std::vector<std::uint8_t>& out) {
  if (cp < 0x80) {
    out.push_back(static_cast<std::uint8_t>(cp));
    return true;
  }
  // Surrogates, values past U+10FFFF and U+E5E5 are refused in both encodings.
  if (cp == 0xE5E5 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  const bool is_gbk = encoding == GbEncoding::gbk;
  if (is_gbk && cp == 0x20AC) {
    out.push_back(0x80);
    return true;
  }
  // This cheap range check skips the table scan for every other code point.
  if (cp >= 0xE78D && cp <= 0xE864) {
    for (const FixedForm& f : kFixedForms) {
      if (f.code_point == cp) {
        out.push_back(f.lead);
        out.push_back(f.trail);
        return true;
      }
    }
  }
  if (cp <= 0xFFFF) {
    const std::uint16_t pointer = gb18030_tables::kBmpPointer[cp];
    if (pointer != gb18030_tables::kNoPointer) {
      // Each lead byte covers 190 pointers. Trails below 0x3F map from 0x40 and the rest from
      // 0x41, skipping 0x7F: pointer 0 gives 0x81 0x40, and pointer 63 gives 0x81 0x80.
      const unsigned trail = pointer % 190;
      out.push_back(static_cast<std::uint8_t>(pointer / 190 + 0x81));
      out.push_back(static_cast<std::uint8_t>(trail + (trail < 0x3F ? 0x40 : 0x41)));
      return true;
    }
  }
  // GBK has no four-byte forms, so a code point without a two-byte pointer fails there.
  if (is_gbk) return false;
  std::uint32_t p = ranges_pointer(cp);
  // Pointer 12601 gives 0x82; the remainder 1 then gives 0x30, 0x81 and 0x31.
  out.push_back(static_cast<std::uint8_t>(p / 12600 + 0x81));
  p %= 12600;
  out.push_back(static_cast<std::uint8_t>(p / 1260 + 0x30));
  p %= 1260;
  out.push_back(static_cast<std::uint8_t>(p / 10 + 0x81));
  out.push_back(static_cast<std::uint8_t>(p % 10 + 0x30));
  return true;
}

bool append_gb_text(std::u32string_view text, GbEncoding encoding, std::vector<std::uint8_t>& out) {
  const std::size_t start = out.size();
  for (char32_t cp : text) {
    if (!append_gb_code_point(cp, encoding, out)) {
      // Rolls back every byte this text added, leaving out as it was before the call.
      out.resize(start);
      return false;
    }
  }
  return true;
}

namespace {
GbEncoded encode_all(std::u32string_view text, GbEncoding encoding) {
  GbEncoded result;
  // Two bytes per code point is a first guess; four-byte forms may still grow the buffer.
  result.bytes.reserve(text.size() * 2);
  for (char32_t cp : text) {
    if (!append_gb_code_point(cp, encoding, result.bytes)) result.had_unmapped = true;
  }
  return result;
}
}  // namespace

GbEncoded encode_gbk(std::u32string_view text) {
  return encode_all(text, GbEncoding::gbk);
}
GbEncoded encode_gb18030(std::u32string_view text) {
  return encode_all(text, GbEncoding::gb18030);
}

}  // namespace vantrel
