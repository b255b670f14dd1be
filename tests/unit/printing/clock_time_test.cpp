// The strict whole-text reading of the receipt's date-time pattern.
#include "printing/clock_time.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

// Only a complete "year-month-day hour:minute:second" text is cut down to HH:MM, and single-digit
// fields are padded (8:05 becomes 08:05). A T separator, a zone suffix, a fraction, a leading
// space or missing seconds leave the text as given. So do a 29 February in a non-leap year, a
// month, hour or minute out of range, or a five-digit year.
TEST(ClockTimeTest, FormatClockTime) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"2025-03-04 18:05:09", "18:05"},
      {"2025-03-04 00:00:00", "00:00"},
      {"2024-02-29 23:59:59", "23:59"},
      {"2025-3-4 8:05:09", "08:05"},
      {"2025-03-04T18:05:09", "2025-03-04T18:05:09"},
      {"2025-03-04 18:05:09Z", "2025-03-04 18:05:09Z"},
      {"2025-03-04 18:05:09+08:00", "2025-03-04 18:05:09+08:00"},
      {"2025-03-04 18:05:09.123", "2025-03-04 18:05:09.123"},
      {" 2025-03-04 18:05:09", " 2025-03-04 18:05:09"},
      {"2025-03-04 18:05", "2025-03-04 18:05"},
      {"2025-02-29 10:00:00", "2025-02-29 10:00:00"},
      {"2025-13-01 10:00:00", "2025-13-01 10:00:00"},
      {"2025-03-04 24:00:00", "2025-03-04 24:00:00"},
      {"2025-03-04 18:60:00", "2025-03-04 18:60:00"},
      {"02025-03-04 18:05:09", "02025-03-04 18:05:09"},
      {"", ""},
      {"18:05", "18:05"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(format_clock_time(in), out) << in;
}

// The ordering looks at the nanosecond field as well as the seconds, so two values in the same
// second still compare as different.
TEST(ClockTimeTest, ParsedFieldsOrderChronologically) {
  const auto a = parse_order_date_time("2025-03-04 18:05:09");
  const auto b = parse_order_date_time("2025-03-04 18:05:10");
  ASSERT_TRUE(a && b);
  EXPECT_LT(*a, *b);
  LocalDateTime same_second_later = *a;
  same_second_later.nanosecond = 1;
  EXPECT_LT(*a, same_second_later);
}

// A live clock allows only range checks; the year floor expects the machine's clock to be set
// correctly.
TEST(ClockTimeTest, SystemClockIsPlausible) {
  const LocalDateTime now = system_local_now();
  EXPECT_GE(now.year, 2024);
  EXPECT_GE(now.month, 1);
  EXPECT_LE(now.month, 12);
  EXPECT_GE(now.nanosecond, 0);
  EXPECT_LT(now.nanosecond, 1000000000);
}

}  // namespace
}  // namespace vantrel
