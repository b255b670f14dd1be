/*
 * Turns a double into text by taking the shortest round-trip digits from to_chars in scientific
 * form, stripping sign, point and exponent, then placing the point itself; where the point falls
 * picks plain or exponent notation.
 */
#include "json/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace vantrel {

void append_shortest_double(double value, std::string& out) {
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return;
  }
  // Scientific form without precision gives the shortest round-trip digits: "d.ddde±XX".
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  const char* p = buf;
  const char* end = res.ptr;
  if (*p == '-') {
    out += '-';
    ++p;
  }
  char digits[32];
  int length = 0;
  while (p < end && *p != 'e') {
    if (*p != '.') digits[length++] = *p;
    ++p;
  }
  int exponent = 0;
  // from_chars for integers does not accept a leading '+', so it is skipped.
  if (p < end) std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exponent);
  // value = digits * 10^k; the decimal point stands kk digits after the first digit.
  const int k = exponent - (length - 1);
  const int kk = length + k;
  if (k >= 0 && kk <= 16) {
    out.append(digits, length);
    out.append(static_cast<size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    out.append(digits, kk);
    out += '.';
    out.append(digits + kk, length - kk);
  } else if (kk > -5 && kk <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-kk), '0');
    out.append(digits, length);
  } else {
    out += digits[0];
    if (length > 1) {
      out += '.';
      out.append(digits + 1, length - 1);
    }
    out += 'e';
    char exp_buf[16];
    auto exp_res = std::to_chars(exp_buf, exp_buf + sizeof exp_buf, kk - 1);
    out.append(exp_buf, exp_res.ptr);
  }
}

}  // namespace vantrel
