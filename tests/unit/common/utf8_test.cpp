// Reading, writing and repairing UTF-8 at the edges of the well-formed table: each ill-formed
// sequence reads as its maximal subpart, one U+FFFD each, and the byte after it starts afresh.
#include "common/utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace vantrel {
namespace {

std::string encoded(std::u32string_view code_points) {
  std::string out;
  for (char32_t cp : code_points) append_utf8(cp, out);
  return out;
}

TEST(Utf8, EachIllFormedSubpartReadsAsOneReplacement) {
  struct Case {
    std::string bytes;
    std::u32string code_points;
  };
  constexpr char32_t R = kReplacementChar;
  const Case cases[] = {
      {"", U""},
      {"a\x7F", U"a\x7F"},
      {"\xC2\x80\xDF\xBF", U"\u0080\u07FF"},
      {"\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80", U"\u0800\uD7FF\uE000"},
      {"\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", U"\U00010000\U0010FFFF"},
      {"\x80\xBF", {R, R}},                // continuation bytes without a lead
      {"\xC0\xAF\xC1\xBF", {R, R, R, R}},  // two-byte overlongs: no lead byte can start one
      {"\xE0\x80\xAF", {R, R, R}},         // three-byte overlong
      {"\xF0\x8F\xBF\xBF", {R, R, R, R}},  // four-byte overlong
      {"\xED\xA0\x80\xED\xBF\xBF", {R, R, R, R, R, R}},  // surrogates
      {"\xF4\x90\x80\x80\xF5\x80", {R, R, R, R, R, R}},  // above U+10FFFF
      {"\xE4\xB8", {R}},                                 // cut at the end
      {"\xF0\x9F\x98"
       "A",
       {R, U'A'}},  // cut before a start byte, which is read again
      {"\xE4\xE4\xB8\xAD", {R, U'\u4E2D'}},
      // The Unicode standard's example of maximal subparts.
      {"a\xF1\x80\x80\xE1\x80\xC2"
       "b\x80"
       "c\x80\xBF"
       "d",
       {U'a', R, R, R, U'b', R, U'c', R, R, U'd'}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_utf8(c.bytes), c.code_points) << testing::PrintToString(c.bytes);
    EXPECT_EQ(to_valid_utf8(c.bytes), encoded(c.code_points)) << testing::PrintToString(c.bytes);
    const bool well_formed = c.code_points.find(R) == std::u32string::npos;
    EXPECT_EQ(is_valid_utf8(c.bytes), well_formed) << testing::PrintToString(c.bytes);
    if (well_formed) {
      EXPECT_EQ(encoded(c.code_points), c.bytes);
    }
  }
}

TEST(Utf8, WhatIsNoScalarValueIsWrittenAsTheReplacement) {
  for (char32_t cp : {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}}) {
    EXPECT_EQ(encoded(std::u32string(1, cp)), "\xEF\xBF\xBD")
        << std::hex << static_cast<std::uint32_t>(cp);
  }
}

}  // namespace
}  // namespace vantrel
