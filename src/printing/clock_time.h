// The one date-time pattern the receipt reads ("%Y-%m-%d %H:%M:%S", local, no zone) and the
// local clock it is compared with.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// A date and time without zone, with fractions of a second.
struct LocalDateTime {
  std::int32_t year = 1970;
  std::int32_t month = 1;  // 1..12
  std::int32_t day = 1;    // 1..31
  std::int32_t hour = 0;
  std::int32_t minute = 0;
  std::int32_t second = 0;  // 0..60 (a leap second reads as 60)
  std::int32_t nanosecond = 0;

  auto operator<=>(const LocalDateTime&) const = default;
};

// Reads the whole text as "%Y-%m-%d %H:%M:%S": a year of 1 to 4 digits, the other fields of 1 or
// 2 digits, a real calendar date, hour 0..23, minute 0..59, second 0..60; nothing before or
// after, no other separators, no white space. nullopt when the text does not match.
std::optional<LocalDateTime> parse_order_date_time(std::string_view text);

// "%H:%M" of the text when it reads as above, else the text unchanged.
std::string format_clock_time(std::string_view text);

// The current local date and time; injectable so that tests can fix "now".
using LocalClock = std::function<LocalDateTime()>;
// The computer's clock in its own time zone.
LocalDateTime system_local_now();

}  // namespace vantrel
