/*
 * Checks the texts that name a JSON value in error messages. Each kind of value gets a fixed
 * wording; scalars show their value in backticks and strings show a quoted, escaped form.
 * invalid_type and invalid_value wrap that wording with their own prefix and the expected type.
 */
#include "json/describe.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

TEST(DescribeFound, NamesEachKindOfValue) {
  struct Case {
    Json value;
    const char* found;
  };
  for (const auto& c : {
           Case{Json(nullptr), "null"},
           Case{Json(true), "boolean `true`"},
           Case{Json(false), "boolean `false`"},
           Case{Json(std::int64_t{-5}), "integer `-5`"},
           Case{Json(std::uint64_t{9223372036854775808u}), "integer `9223372036854775808`"},
           Case{Json(2.0), "floating point `2.0`"},
           Case{Json(-0.0), "floating point `-0.0`"},
           Case{Json(1.5), "floating point `1.5`"},
           Case{Json(18446744073709551616.0), "floating point `1.8446744073709552e19`"},
           Case{Json("a\tb"), R"(string "a\tb")"},
           Case{Json("q\"b\\ \r\n"), R"(string "q\"b\\ \r\n")"},
           Case{Json(std::string("\0\x01\x1f\x7f", 4)), R"(string "\0\u{1}\u{1f}\u{7f}")"},
           Case{Json("中文/é"), "string \"中文/é\""},
           // Bytes that are no UTF-8 show one U+FFFD each; C1 controls stay visible.
           Case{Json("a\xE4\xB8"
                     "b\xC2\x85"),
                "string \"a\uFFFD\uFFFDb\\u{85}\""},
           Case{Json("2"), R"(string "2")"},
           Case{Json::array({1}), "sequence"},
           Case{Json::object(), "map"},
       }) {
    EXPECT_EQ(describe_found(c.value), c.found);
  }
}

TEST(DescribeFound, InvalidTypeAndValueTexts) {
  EXPECT_EQ(invalid_type(Json(2.0), "i32"), "invalid type: floating point `2.0`, expected i32");
  EXPECT_EQ(invalid_value(Json(std::uint64_t{2147483648u}), "i32"),
            "invalid value: integer `2147483648`, expected i32");
  EXPECT_EQ(invalid_type(Json(nullptr), "struct OrderData"),
            "invalid type: null, expected struct OrderData");
}

}  // namespace
}  // namespace vantrel
