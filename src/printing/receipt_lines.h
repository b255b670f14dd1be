// Line builders of the receipt, for a line of W columns: a centred text, a label and value in
// two columns, a money line, and the fixed-point number form they print.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// x in fixed-point notation with `decimals` digits after the point, correctly rounded from the
// binary value (an exact tie goes to the even digit), no thousands separator; "inf", "-inf",
// and "NaN" for not-a-number. A negative zero keeps its sign ("-0.00").
std::string format_fixed(double x, int decimals);

// floor(W/2) spaces and LF for an empty text; the encoded text alone (no padding, no LF) when
// it is W or more columns wide; otherwise floor((W-w)/2) spaces, the encoded text, LF.
std::vector<std::uint8_t> center_line(std::string_view text, std::size_t line_columns);
void append_center_line(std::string_view text, std::size_t line_columns,
                        std::vector<std::uint8_t>& out);

// Left text, spaces, right text ending in the last column, LF; when the two and a gap of two
// spaces do not fit, each on its own line.
std::vector<std::uint8_t> two_column_line(std::string_view left, std::string_view right,
                                          std::size_t line_columns);
void append_two_column_line(std::string_view left, std::string_view right, std::size_t line_columns,
                            std::vector<std::uint8_t>& out);

// "-$" and -x with two decimals when x < 0, otherwise "$" and x ("$NaN" for not-a-number).
std::string money_text(double amount);
// two_column_line of the label and money_text(amount).
std::vector<std::uint8_t> money_line(std::string_view label, double amount,
                                     std::size_t line_columns);
void append_money_line(std::string_view label, double amount, std::size_t line_columns,
                       std::vector<std::uint8_t>& out);

}  // namespace vantrel
