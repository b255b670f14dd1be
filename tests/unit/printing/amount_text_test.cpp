// The strict number form of amounts and rates on the receipt.
#include "printing/amount_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace vantrel {
namespace {

// The table pins what read_decimal accepts: an optional sign, digits with an optional point on
// either side, an optional e or E exponent with its own sign, leading zeros, and infinity words in
// upper or lower case. A value too large reads as infinity (1e400) and one too small reads as zero
// (1e-400), rather than failing.
TEST(AmountTextTest, ReadsTheDecimalForm) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<std::pair<std::string, double>> cases = {
      {"12.5", 12.5},
      {"+3", 3},
      {"-2", -2},
      {"1.", 1},
      {".5", 0.5},
      {"1e2", 100},
      {"1E-2", 0.01},
      {"2.5e+1", 25},
      {"007", 7},
      {"0.08", 0.08},
      {"inf", inf},
      {"-Infinity", -inf},
      {"INF", inf},
      {"1e400", inf},
      {"-1e400", -inf},
      {"1e-400", 0.0},
      {"0e999999999999", 0.0},
  };
  for (const auto& [text, value] : cases) {
    auto read = read_decimal(text);
    ASSERT_TRUE(read.has_value()) << text;
    EXPECT_EQ(*read, value) << text;
  }
  // NaN is read too, but NaN never equals itself, so it cannot go in the table and is checked with
  // isnan instead.
  ASSERT_TRUE(read_decimal("NaN").has_value());
  EXPECT_TRUE(std::isnan(*read_decimal("nan")));
  // EXPECT_EQ treats -0 and 0 as equal, so the sign bit is checked directly.
  EXPECT_TRUE(std::signbit(*read_decimal("-0")));
}

// Each text here fails in its own way: outer space, a group separator, a currency sign, a second
// point, a lone point or sign, a cut-short exponent, hex, a NaN payload, a partial word, an
// underscore or a non-ASCII digit. read_decimal refuses each one, and parse_amount turns the
// refusal into 0.0.
TEST(AmountTextTest, AnythingElseCountsAsZero) {
  for (const char* text : {"", " 1", "1 ", "1,000", "abc", "$5", "1.2.3", ".", "-", "+", "e5", "1e",
                           "1e+", "0x10", "nan(1)", "infinit", "1_000", "١"}) {
    EXPECT_FALSE(read_decimal(text).has_value()) << text;
    EXPECT_EQ(parse_amount(text), 0.0) << text;
  }
}

}  // namespace
}  // namespace vantrel
