/*
 * Parses the order time text field by field with two small readers that advance a shared position,
 * then checks the fields against the calendar. format_clock_time shows only the hour and minute of
 * a text that parses and passes any other text through unchanged. system_local_now fills the same
 * struct from the system clock converted to local time.
 */
#include "printing/clock_time.h"

#include <chrono>
#include <ctime>

#include <fmt/format.h>

#include "os/local_time.h"

namespace vantrel {
namespace {

// Reads min_digits..max_digits decimal digits at text[pos].
bool read_number(std::string_view text, std::size_t& pos, int min_digits, int max_digits,
                 std::int32_t& value) {
  // Reads greedily up to max_digits, so in "12345-1-1 0:0:0" the year stops after four digits and
  // the following '5' fails the '-' check.
  int digits = 0;
  value = 0;
  while (pos < text.size() && digits < max_digits && text[pos] >= '0' && text[pos] <= '9') {
    value = value * 10 + (text[pos] - '0');
    ++pos;
    ++digits;
  }
  return digits >= min_digits;
}

bool expect(std::string_view text, std::size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

int days_in_month(std::int32_t year, std::int32_t month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Uses the Gregorian leap rule; month must already be 1..12, which parse_order_date_time ensures
  // by testing the month before it calls here.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

std::optional<LocalDateTime> parse_order_date_time(std::string_view text) {
  LocalDateTime t;
  std::size_t pos = 0;
  const bool shaped = read_number(text, pos, 1, 4, t.year) && expect(text, pos, '-') &&
                      read_number(text, pos, 1, 2, t.month) && expect(text, pos, '-') &&
                      read_number(text, pos, 1, 2, t.day) && expect(text, pos, ' ') &&
                      read_number(text, pos, 1, 2, t.hour) && expect(text, pos, ':') &&
                      read_number(text, pos, 1, 2, t.minute) && expect(text, pos, ':') &&
                      read_number(text, pos, 1, 2, t.second) && pos == text.size();
  if (!shaped) return std::nullopt;
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > days_in_month(t.year, t.month) ||
      t.hour > 23 || t.minute > 59 || t.second > 60) {
    return std::nullopt;
  }
  return t;
}

std::string format_clock_time(std::string_view text) {
  const auto t = parse_order_date_time(text);
  if (!t) return std::string(text);
  // "1-2-3 4:5:6" prints "04:05".
  return fmt::format("{:02}:{:02}", t->hour, t->minute);
}

LocalDateTime system_local_now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t secs = std::chrono::system_clock::to_time_t(now);
  const std::tm tm = os::local_time_of(secs);
  LocalDateTime t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec;
  const auto since_second = now - std::chrono::system_clock::from_time_t(secs);
  t.nanosecond = static_cast<std::int32_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(since_second).count());
  // to_time_t may round instead of truncating, which makes the remainder negative when it rounds
  // up; it is then clamped to 0.
  if (t.nanosecond < 0) t.nanosecond = 0;
  return t;
}

}  // namespace vantrel
