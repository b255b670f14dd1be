// Control-character removal, the CJK test, display widths and the encoding chain
// GBK -> gb18030 -> UTF-8 of one printer text.
#include "printing/printer_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/utf8.h"

namespace vantrel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the bytes of a literal so that ASCII expectations need not be spelled byte by byte.
Bytes bytes_of(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

TEST(PrinterTextTest, EncodingChain) {
  struct Case {
    const char* name;
    std::string text;
    Bytes expected;
  };
  // The cases pin the choice made for the whole text. Text with no CJK character stays UTF-8. Text
  // with one is encoded entirely in GBK, ASCII included. If any character has no GBK mapping, the
  // whole text goes to gb18030. If gb18030 also fails, the whole text is UTF-8. Controls are
  // removed before this choice.
  const std::vector<Case> cases = {
      {"empty", "", {}},
      {"ascii", "Fried Rice", bytes_of("Fried Rice")},
      {"accented Latin stays UTF-8", "Caf\u00e9", {0x43, 0x61, 0x66, 0xC3, 0xA9}},
      {"Cyrillic stays UTF-8", "\u0416", {0xD0, 0x96}},
      {"emoji without CJK stays UTF-8", "\U0001F600", {0xF0, 0x9F, 0x98, 0x80}},
      {"Chinese in GBK", "中文", {0xD6, 0xD0, 0xCE, 0xC4}},
      {"full-width letters pick GBK", "\uFF21\uFF22", {0xA3, 0xC1, 0xA3, 0xC2}},
      {"CJK full stop picks GBK", "\u3002", {0xA1, 0xA3}},
      {"ASCII around CJK goes GBK too", "A中1", {0x41, 0xD6, 0xD0, 0x31}},
      {"accent beside CJK maps in GBK", "中\u00e9", {0xD6, 0xD0, 0xA8, 0xA6}},
      {"euro beside CJK is GBK 0x80", "中\u20AC", {0xD6, 0xD0, 0x80}},
      {"GBK gap sends all to gb18030", "\U00020000", {0x95, 0x32, 0x82, 0x36}},
      {"gb18030 whole text", "中\U00020000", {0xD6, 0xD0, 0x95, 0x32, 0x82, 0x36}},
      {"emoji beside CJK is gb18030", "中\U0001F600", {0xD6, 0xD0, 0x94, 0x39, 0xFC, 0x36}},
      {"no mapping anywhere falls back to UTF-8", "中\uE5E5", {0xE4, 0xB8, 0xAD, 0xEE, 0x97, 0xA5}},
      {"bell removed", "A\aB", {0x41, 0x42}},
      {"tab, LF, CR kept", "a\tb\nc\rd", bytes_of("a\tb\nc\rd")},
      {"C1 control removed", "a\u0085b\u007fc", bytes_of("abc")},
      {"control removed before GBK", "中\x01文", {0xD6, 0xD0, 0xCE, 0xC4}},
      {"malformed UTF-8 becomes U+FFFD", "a\xFF", {0x61, 0xEF, 0xBF, 0xBD}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encode_printer_text(c.text), c.expected) << c.name;
  }
}

TEST(PrinterTextTest, AppendKeepsEarlierBytes) {
  Bytes out = {0x1B, 0x40};
  // append_printer_text only adds at the end, so command bytes written earlier survive.
  append_printer_text("中", out);
  EXPECT_EQ(out, (Bytes{0x1B, 0x40, 0xD6, 0xD0}));
}

TEST(PrinterTextTest, StripControlChars) {
  // The explicit length keeps the NUL inside the string; it is removed like the other C0 controls.
  EXPECT_EQ(strip_control_chars(std::string("a\0b", 3)), "ab");
  EXPECT_EQ(strip_control_chars("\x1f\t\n\r\x7f"), "\t\n\r");
  // U+0080 through U+009F go, while the no-break space U+00A0 stays.
  EXPECT_EQ(strip_control_chars("\u0080x\u009f\u00a0"), "x\u00a0");
  EXPECT_EQ(strip_control_chars("中文"), "中文");
}

TEST(PrinterTextTest, CjkRangesAndTheirEdges) {
  // Each range is checked at both ends and just outside. The ranges are 0x3400-0x4DBF,
  // 0x4E00-0x9FFF, 0x20000-0x2A6DF, 0x2A700-0x2EBEF, 0xFF00-0xFFEF and 0x3000-0x303F. 0x2A6E0
  // shows the gap between the two supplementary ranges.
  const std::vector<std::pair<char32_t, bool>> cases = {
      {0x4E00, true},   {0x9FFF, true},  {0x4DFF, false},  {0x3400, true},  {0x4DBF, true},
      {0x20000, true},  {0x2A6DF, true}, {0x2A6E0, false}, {0x2A700, true}, {0x2EBEF, true},
      {0x2EBF0, false}, {0xFF00, true},  {0xFFEF, true},   {0xFFF0, false}, {0x3000, true},
      {0x303F, true},   {0x3040, false}, {0x2FFF, false},  {U'A', false},   {0xE9, false},
  };
  for (auto [c, expected] : cases) {
    EXPECT_EQ(is_cjk_char(c), expected) << std::hex << static_cast<std::uint32_t>(c);
  }
}

TEST(PrinterTextTest, DisplayWidth) {
  EXPECT_EQ(display_width(""), 0u);
  // Each CJK character counts two columns, as does the emoji. é counts one.
  EXPECT_EQ(display_width("中文"), 4u);
  EXPECT_EQ(display_width("Caf\u00e9"), 5u);
  EXPECT_EQ(display_width("A\aB"), 3u);  // a removed control character still counts
  EXPECT_EQ(display_width("\U0001F600"), 2u);
  EXPECT_EQ(display_width("\u0085"), 2u);
}

// Every scalar value, and every surrogate in its (malformed) three-byte form, goes through the
// whole chain without a crash and gives bytes for everything that is not removed.
TEST(PrinterTextTest, EveryCodePointEncodes) {
  std::string text;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    text.clear();
    // Builds the three-byte pattern by hand for 0xD800-0xDFFF, which is malformed UTF-8, so these
    // inputs go through the malformed-input path rather than append_utf8.
    if (cp >= 0xD800 && cp <= 0xDFFF) {
      text.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      text.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      text.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      append_utf8(cp, text);
    }
    const Bytes b = encode_printer_text(text);
    // Mirrors strip_control_chars: C0 controls except tab, LF and CR, plus 0x7F-0x9F.
    const bool removed =
        (cp <= 0x1F && cp != 0x09 && cp != 0x0A && cp != 0x0D) || (cp >= 0x7F && cp <= 0x9F);
    if (removed) {
      // ASSERT stops at the first failing code point instead of reporting up to 1,114,112
      // failures.
      ASSERT_TRUE(b.empty()) << std::hex << static_cast<std::uint32_t>(cp);
    } else {
      ASSERT_FALSE(b.empty()) << std::hex << static_cast<std::uint32_t>(cp);
    }
  }
}

// A text read once, from UTF-8 or from its code points, measures as display_width and prints
// as encode_printer_text.
TEST(PrinterTextTest, ReadOnceMeasuresAndEncodesAsTheHelpers) {
  const std::vector<std::string> texts = {
      "",         "Order #: 12345", "a\tb\r\n",      "A\aB",          "中\x01文",
      "中\uE5E5", "中\U00020000",   "a\xFF\xE4\xB8", "\u0085\u00a0x", "Café \U0001F600",
  };
  for (const std::string& text : texts) {
    const PrinterText from_utf8(text);
    // Two constructors, one from UTF-8 bytes and one from decoded code points. Both must agree
    // with the free functions, including on malformed input.
    const PrinterText from_code_points(decode_utf8(text));
    for (const PrinterText* t : {&from_utf8, &from_code_points}) {
      // The leading 0x1B checks that append_to keeps existing bytes; it is sliced off before the
      // comparison.
      Bytes out{0x1B};
      t->append_to(out);
      // Width is compared against the original text, so removed control characters count here as
      // they do in display_width.
      EXPECT_EQ(t->width(), display_width(text)) << text;
      EXPECT_EQ(Bytes(out.begin() + 1, out.end()), encode_printer_text(text)) << text;
    }
  }
}

}  // namespace
}  // namespace vantrel
