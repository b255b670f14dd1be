// Centred, two-column and money lines at 32 and 48 columns, and the two-decimal number form.
#include "printing/receipt_lines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace vantrel {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes text(std::string_view s) {
  return Bytes(s.begin(), s.end());
}
std::string sp(std::size_t n) {
  return std::string(n, ' ');
}

TEST(ReceiptLinesTest, CenterLine) {
  EXPECT_EQ(center_line("ORDER ITEMS", 32), text(sp(10) + "ORDER ITEMS\n"));
  EXPECT_EQ(center_line("ORDER ITEMS", 48), text(sp(18) + "ORDER ITEMS\n"));
  EXPECT_EQ(center_line("", 32), text(sp(16) + "\n"));
  EXPECT_EQ(center_line("", 48), text(sp(24) + "\n"));
  EXPECT_EQ(center_line("中文", 32), (Bytes{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                            ' ', ' ', ' ', 0xD6, 0xD0, 0xCE, 0xC4, '\n'}));
  // W columns or more: the text alone, no padding and no line feed.
  EXPECT_EQ(center_line(sp(0) + std::string(32, 'x'), 32), text(std::string(32, 'x')));
  EXPECT_EQ(center_line(std::string(40, 'x'), 32), text(std::string(40, 'x')));
  EXPECT_EQ(center_line(std::string(31, 'x'), 32), text(std::string(31, 'x') + "\n"));
}

TEST(ReceiptLinesTest, TwoColumnLine) {
  EXPECT_EQ(two_column_line("Phone:", "", 32), text("Phone:" + sp(26) + "\n"));
  EXPECT_EQ(two_column_line("Phone:", "", 48), text("Phone:" + sp(42) + "\n"));
  const std::string l20(20, 'L');
  EXPECT_EQ(two_column_line(l20, std::string(11, 'R'), 32),
            text(l20 + "\n" + std::string(11, 'R') + "\n"));
  EXPECT_EQ(two_column_line(l20, std::string(10, 'R'), 32),
            text(l20 + sp(2) + std::string(10, 'R') + "\n"));
  EXPECT_EQ(two_column_line(l20, std::string(11, 'R'), 48),
            text(l20 + sp(17) + std::string(11, 'R') + "\n"));
  // Widths count CJK characters twice: 14 + 2 + 16 = 32 fits exactly.
  EXPECT_EQ(two_column_line("Customer:", "张三", 32).size(), 9u + 19u + 4u + 1u);
}

TEST(ReceiptLinesTest, MoneyLine) {
  EXPECT_EQ(money_line("Discount", -2.5, 32), text("Discount" + sp(18) + "-$2.50\n"));
  EXPECT_EQ(money_line("Subtotal", 0, 32), text("Subtotal" + sp(19) + "$0.00\n"));
  EXPECT_EQ(money_line("Subtotal", 0, 48), text("Subtotal" + sp(35) + "$0.00\n"));
  EXPECT_EQ(money_line("Total", 1234.5, 32), text("Total" + sp(19) + "$1234.50\n"));
  EXPECT_EQ(money_line("Tip", -0.0, 32), text("Tip" + sp(23) + "$-0.00\n"));
  EXPECT_EQ(money_line("Tip", std::nan(""), 32), text("Tip" + sp(25) + "$NaN\n"));
  EXPECT_EQ(money_line("Tip", -std::nan(""), 32), text("Tip" + sp(25) + "$NaN\n"));
}

TEST(ReceiptLinesTest, MoneyText) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<std::pair<double, std::string>> cases = {
      {0.0, "$0.00"},     {-0.0, "$-0.00"},     {12.5, "$12.50"},     {-2.5, "-$2.50"},
      {0.125, "$0.12"},   {0.375, "$0.38"},     {2.675, "$2.67"},     {1.005, "$1.00"},
      {-0.001, "-$0.00"}, {1e6, "$1000000.00"}, {inf, "$inf"},        {-inf, "-$inf"},
      {0.005, "$0.01"},   {99.995, "$100.00"},  {1234.5, "$1234.50"},
  };
  for (const auto& [x, expected] : cases) EXPECT_EQ(money_text(x), expected) << x;
}

TEST(ReceiptLinesTest, FormatFixedOneDecimalForRates) {
  EXPECT_EQ(format_fixed(0.08 * 100, 1), "8.0");
  EXPECT_EQ(format_fixed(0.035 * 100, 1), "3.5");
  EXPECT_EQ(format_fixed(0.25, 1), "0.2");  // exact tie to even
  EXPECT_EQ(format_fixed(0.75, 1), "0.8");
  EXPECT_EQ(format_fixed(1e300, 2).size(), 301u + 3u);
}

}  // namespace
}  // namespace vantrel
