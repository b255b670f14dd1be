/*
 * Turns decimal texts into doubles in three steps. A hand-written scan accepts only the documented
 * shape and notes where the first significant digit and the decimal point sit. std::from_chars
 * then does the exact rounding. When from_chars reports the value out of range, the scan's
 * positions decide between overflow and underflow. parse_amount is the forgiving front end that
 * maps every rejection to 0.
 */
#include "printing/amount_text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace vantrel {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The second argument must already be lower case; only ASCII letters are folded.
bool equals_ignoring_case(std::string_view a, std::string_view lower) {
  if (a.size() != lower.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<double> read_decimal(std::string_view text) {
  std::size_t pos = 0;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  const std::string_view body = text.substr(pos);
  // The sign has already been consumed, so "-INF" gives negative infinity, while "-nan" still
  // gives a NaN because the sign is not applied there.
  if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity")) {
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
  }
  if (equals_ignoring_case(body, "nan")) return std::numeric_limits<double>::quiet_NaN();

  // Shape check; from_chars alone would take "nan(...)", hexadecimal-free forms differ, etc.
  std::size_t digits = 0;
  std::size_t first_nonzero = std::string_view::npos;  // offset in body of the first digit 1-9
  std::size_t point = std::string_view::npos;
  std::size_t i = 0;
  for (; i < body.size(); ++i) {
    const char c = body[i];
    if (is_digit(c)) {
      ++digits;
      if (c != '0' && first_nonzero == std::string_view::npos) first_nonzero = i;
    } else if (c == '.' && point == std::string_view::npos) {
      point = i;
    } else {
      break;
    }
  }
  // Rejects the empty text, a lone sign and a lone point.
  if (digits == 0) return std::nullopt;
  const std::size_t mantissa_end = i;
  long long exponent = 0;
  if (i < body.size()) {
    if (body[i] != 'e' && body[i] != 'E') return std::nullopt;
    ++i;
    bool exp_negative = false;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) {
      exp_negative = body[i] == '-';
      ++i;
    }
    if (i >= body.size()) return std::nullopt;
    for (; i < body.size(); ++i) {
      if (!is_digit(body[i])) return std::nullopt;
      // Exponent digits past this bound are still checked but no longer added, which keeps the
      // long long from overflowing.
      if (exponent < 100000000) exponent = exponent * 10 + (body[i] - '0');
    }
    if (exp_negative) exponent = -exponent;
  }

  // from_chars takes no leading '+' and reads the rest of the checked form exactly.
  const std::string_view number = text.substr(text[0] == '+' ? 1 : 0);
  double value = 0;
  const auto res = std::from_chars(number.data(), number.data() + number.size(), value,
                                   std::chars_format::general);
  if (res.ec == std::errc() && res.ptr == number.data() + number.size()) return value;
  if (res.ec != std::errc::result_out_of_range) return std::nullopt;
  // Out of range: decide between overflow and underflow by the decimal magnitude.
  if (first_nonzero == std::string_view::npos) return negative ? -0.0 : 0.0;
  const std::size_t int_end = point == std::string_view::npos ? mantissa_end : point;
  // The position of the leading digit relative to the point: "12e400" gives 2 - 0 + 400 = 402, so
  // infinity; "0.0001e-400" gives 1 - 5 - 400 = -404, so zero.
  const long long magnitude =
      static_cast<long long>(int_end) - static_cast<long long>(first_nonzero) + exponent;
  if (magnitude > 0) {
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
  }
  return negative ? -0.0 : 0.0;
}

double parse_amount(std::string_view text) {
  return read_decimal(text).value_or(0.0);
}

}  // namespace vantrel
