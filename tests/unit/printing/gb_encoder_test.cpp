// The generated GBK / gb18030 tables against the standard's index files, and the encoder rules
// around them.
#include "printing/gb_encoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace vantrel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One row of an index file: a pointer and the code point it stands for.
struct IndexRow {
  std::uint32_t pointer;
  char32_t code_point;
};

// Empty lines, '#' lines and lines without two fields are skipped; the code field loses its first
// two characters and the rest is read as hex.
std::vector<IndexRow> load_index(const std::string& name) {
  const char* root = std::getenv("VANTREL_SOURCE_DIR");
  // EXPECT is used because ASSERT cannot return from a function that returns a value; without the
  // variable it falls back to ".", and the open check then reports the file.
  EXPECT_NE(root, nullptr);
  std::ifstream in(std::string(root ? root : ".") + "/src/printing/data/" + name);
  EXPECT_TRUE(in.good()) << name;
  std::vector<IndexRow> rows;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::uint32_t pointer = 0;
    std::string code;
    if (line.empty() || line[0] == '#' || !(fields >> pointer >> code)) continue;
    rows.push_back({pointer, static_cast<char32_t>(std::stoul(code.substr(2), nullptr, 16))});
  }
  return rows;
}

// Two-byte sequence -> pointer, the inverse of the encoder's arithmetic.
std::uint32_t two_byte_pointer(const Bytes& b) {
  // 0x7F is skipped in the second byte: 0x40–0x7E give 0–62 and 0x80–0xFE give 63–189, so each
  // lead byte covers 190 pointers. For example, D6 D0 gives (0xD6−0x81)·190 + (0xD0−0x41) = 85·190
  // + 143 = 16293.
  const unsigned offset = b[1] < 0x7F ? 0x40 : 0x41;
  return (b[0] - 0x81) * 190 + (b[1] - offset);
}

std::uint32_t four_byte_pointer(const Bytes& b) {
  // The four bytes are read in mixed radix 126·10·126·10, so 81 30 81 30 is pointer 0 and 81 35 F4
  // 37 is 5·1260 + 115·10 + 7 = 7457.
  return (b[0] - 0x81) * 12600 + (b[1] - 0x30) * 1260 + (b[2] - 0x81) * 10 + (b[3] - 0x30);
}

Bytes encode_one(char32_t cp, GbEncoding e, bool* ok = nullptr) {
  Bytes out;
  const bool mapped = append_gb_code_point(cp, e, out);
  if (ok) *ok = mapped;
  return out;
}

TEST(GbEncoderTest, EveryTwoByteIndexEntryRoundTrips) {
  const auto rows = load_index("index-gb18030.txt");
  // 23940 is 126 lead bytes times 190 second bytes, so every two-byte pointer has a row.
  ASSERT_EQ(rows.size(), 23940u);
  std::map<char32_t, std::uint32_t> first_pointer;
  // emplace leaves an existing entry in place, so a code point listed twice keeps its first
  // pointer.
  for (const auto& r : rows) first_pointer.emplace(r.code_point, r.pointer);
  std::vector<char32_t> by_pointer(rows.size());
  // .at throws on a pointer beyond the table, so a malformed row fails the test instead of writing
  // out of bounds.
  for (const auto& r : rows) by_pointer.at(r.pointer) = r.code_point;

  for (const auto& r : rows) {
    for (GbEncoding e : {GbEncoding::gbk, GbEncoding::gb18030}) {
      if (e == GbEncoding::gbk && r.code_point == 0x20AC) continue;  // GBK's single byte 0x80
      const Bytes b = encode_one(r.code_point, e);
      ASSERT_EQ(b.size(), 2u) << std::hex << static_cast<std::uint32_t>(r.code_point);
      const std::uint32_t p = two_byte_pointer(b);
      // A code point listed twice encodes by its first pointer; the bytes decode back to it.
      EXPECT_EQ(p, first_pointer.at(r.code_point))
          << std::hex << static_cast<std::uint32_t>(r.code_point);
      EXPECT_EQ(by_pointer.at(p), r.code_point);
    }
  }
}

TEST(GbEncoderTest, RangeStartsEncodeToTheirFourBytePointers) {
  const auto ranges = load_index("index-gb18030-ranges.txt");
  ASSERT_EQ(ranges.size(), 207u);
  for (const auto& r : ranges) {
    bool gbk_ok = true;
    encode_one(r.code_point, GbEncoding::gbk, &gbk_ok);
    // GBK has no four-byte form, so each range start must be refused there.
    EXPECT_FALSE(gbk_ok) << std::hex << static_cast<std::uint32_t>(r.code_point);
    const Bytes b = encode_one(r.code_point, GbEncoding::gb18030);
    ASSERT_EQ(b.size(), 4u) << std::hex << static_cast<std::uint32_t>(r.code_point);
    EXPECT_EQ(four_byte_pointer(b), r.pointer)
        << std::hex << static_cast<std::uint32_t>(r.code_point);
  }
}

TEST(GbEncoderTest, StandardSpecialCases) {
  struct Case {
    char32_t cp;
    Bytes gbk;  // empty: no mapping
    Bytes gb18030;
  };
  // gbk and gb18030 differ on the euro sign, on 0xE7C7, and on 0x0080 and code points beyond the
  // two-byte table, which only gb18030 encodes, with four bytes; 0xE5E5 has no mapping in either.
  const std::vector<Case> cases = {
      {U'A', {0x41}, {0x41}},
      {0x4E2D, {0xD6, 0xD0}, {0xD6, 0xD0}},
      {0x20AC, {0x80}, {0xA2, 0xE3}},
      {0xE5E5, {}, {}},
      {0xE7C7, {}, {0x81, 0x35, 0xF4, 0x37}},
      {0xE78D, {0xA6, 0xD9}, {0xA6, 0xD9}},
      {0xE796, {0xA6, 0xF3}, {0xA6, 0xF3}},
      {0xE864, {0xFE, 0xA0}, {0xFE, 0xA0}},
      {0x0080, {}, {0x81, 0x30, 0x81, 0x30}},
      {0x20000, {}, {0x95, 0x32, 0x82, 0x36}},
      {0x10FFFF, {}, {0xE3, 0x32, 0x9A, 0x35}},
      {0xFFFF, {}, {0x84, 0x31, 0xA4, 0x39}},
  };
  for (const auto& c : cases) {
    bool ok = false;
    EXPECT_EQ(encode_one(c.cp, GbEncoding::gbk, &ok), c.gbk)
        << std::hex << static_cast<std::uint32_t>(c.cp);
    // The returned flag must match whether any bytes are expected; an empty expected list means
    // the encoder reports failure.
    EXPECT_EQ(ok, !c.gbk.empty()) << std::hex << static_cast<std::uint32_t>(c.cp);
    EXPECT_EQ(encode_one(c.cp, GbEncoding::gb18030, &ok), c.gb18030)
        << std::hex << static_cast<std::uint32_t>(c.cp);
    EXPECT_EQ(ok, !c.gb18030.empty()) << std::hex << static_cast<std::uint32_t>(c.cp);
  }
}

TEST(GbEncoderTest, WholeTextReportsUnmappedAndNeverLeavesPartialBytes) {
  // GBK cannot encode U+20000, so the whole-text result is flagged; gb18030 puts its four bytes
  // between the two two-byte characters.
  GbEncoded gbk = encode_gbk(U"中\U00020000文");
  EXPECT_TRUE(gbk.had_unmapped);
  GbEncoded gb = encode_gb18030(U"中\U00020000文");
  EXPECT_FALSE(gb.had_unmapped);
  EXPECT_EQ(gb.bytes, (Bytes{0xD6, 0xD0, 0x95, 0x32, 0x82, 0x36, 0xCE, 0xC4}));

  // A failed append leaves out exactly as it was, even though its first character alone would map;
  // the leading 0x01 shows that nothing was overwritten or left half-written.
  Bytes out = {0x01};
  EXPECT_FALSE(append_gb_text(U"中\U00020000", GbEncoding::gbk, out));
  EXPECT_EQ(out, Bytes{0x01});
  EXPECT_TRUE(append_gb_text(U"中", GbEncoding::gbk, out));
  EXPECT_EQ(out, (Bytes{0x01, 0xD6, 0xD0}));
}

}  // namespace
}  // namespace vantrel
