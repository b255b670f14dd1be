// Lookup tables of the WHATWG gb18030 index, generated at build time from printing/data/.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantrel::gb18030_tables {

// Marks a BMP code point that has no two-byte pointer.
inline constexpr std::uint16_t kNoPointer = 0xFFFF;

// kBmpPointer[cp]: the first pointer of index gb18030 whose code point is cp, or kNoPointer.
extern const std::uint16_t kBmpPointer[0x10000];

// One row of index gb18030 ranges: a four-byte pointer and the first code point it stands for.
struct RangeStart {
  std::uint32_t pointer;
  std::uint32_t code_point;
};
// Sorted by code point (and pointer).
extern const std::size_t kRangeCount;
extern const RangeStart kRanges[];

}  // namespace vantrel::gb18030_tables
