/*
 * Builds single receipt lines as encoded bytes: a centred text, a left and right pair, and a money
 * line that formats an amount and hands it to the pair layout. Column counts come from PrinterText
 * widths, not byte counts. Every builder has a returning form that wraps the appending one.
 */
#include "printing/receipt_lines.h"

#include <array>
#include <charconv>
#include <cmath>

#include "printing/printer_text.h"

namespace vantrel {
namespace {

void append_spaces(std::size_t n, std::vector<std::uint8_t>& out) {
  out.insert(out.end(), n, 0x20);
}

}  // namespace

std::string format_fixed(double x, int decimals) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
  // The largest double has 309 integer digits; the buffer leaves room for the sign, the point
  // and the decimals.
  std::array<char, 400> buf{};
  // res.ptr marks the end of what to_chars wrote, and the text runs from the buffer start up to
  // it.
  const auto res =
      std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::fixed, decimals);
  return std::string(buf.data(), res.ptr);
}

void append_center_line(std::string_view text, std::size_t line_columns,
                        std::vector<std::uint8_t>& out) {
  if (text.empty()) {
    append_spaces(line_columns / 2, out);
    out.push_back(0x0A);
    return;
  }
  const PrinterText t(text);
  // A text as wide as the line or wider gets no LF, so the caller must end the line; append_title
  // does this with its own line feed.
  if (t.width() >= line_columns) {
    t.append_to(out);
    return;
  }
  // An odd leftover goes to the right: width 10 on 32 columns gives 11 spaces before the text.
  append_spaces((line_columns - t.width()) / 2, out);
  t.append_to(out);
  out.push_back(0x0A);
}

std::vector<std::uint8_t> center_line(std::string_view text, std::size_t line_columns) {
  std::vector<std::uint8_t> out;
  append_center_line(text, line_columns, out);
  return out;
}

void append_two_column_line(std::string_view left, std::string_view right, std::size_t line_columns,
                            std::vector<std::uint8_t>& out) {
  const PrinterText l(left);
  const PrinterText r(right);
  // The gap must be at least two spaces. On 32 columns, widths 8 and 12 fit with 12 spaces between
  // them, while widths 20 and 11 split onto two lines.
  if (l.width() + r.width() + 2 > line_columns) {
    l.append_to(out);
    out.push_back(0x0A);
    r.append_to(out);
    out.push_back(0x0A);
    return;
  }
  l.append_to(out);
  append_spaces(line_columns - l.width() - r.width(), out);
  r.append_to(out);
  out.push_back(0x0A);
}

std::vector<std::uint8_t> two_column_line(std::string_view left, std::string_view right,
                                          std::size_t line_columns) {
  std::vector<std::uint8_t> out;
  append_two_column_line(left, right, line_columns, out);
  return out;
}

std::string money_text(double amount) {
  // The minus goes before the dollar sign, so -5 gives "-$5.00".
  if (amount < 0) return "-$" + format_fixed(-amount, 2);
  return "$" + format_fixed(amount, 2);
}

void append_money_line(std::string_view label, double amount, std::size_t line_columns,
                       std::vector<std::uint8_t>& out) {
  append_two_column_line(label, money_text(amount), line_columns, out);
}

std::vector<std::uint8_t> money_line(std::string_view label, double amount,
                                     std::size_t line_columns) {
  std::vector<std::uint8_t> out;
  append_money_line(label, amount, line_columns, out);
  return out;
}

}  // namespace vantrel
