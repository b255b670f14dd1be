/*
 * Checks the JSON writers. write_compact produces text with no white space, write_compact_to
 * appends that same text to an existing string, and write_pretty indents by two spaces. Numbers
 * are written in shortest round-trip form, and a final test feeds written text back through
 * parse_json to show reader and writer agree.
 */
#include "json/json_writer.h"

#include <gtest/gtest.h>

#include <limits>

#include "json/json_reader.h"

namespace vantrel {
namespace {

TEST(WriteCompact, EscapesOnlyQuoteBackslashAndControlCharacters) {
  std::string all_controls;
  for (int c = 0; c < 0x20; ++c) all_controls += static_cast<char>(c);
  EXPECT_EQ(write_compact(Json(all_controls)),
            "\"\\u0000\\u0001\\u0002\\u0003\\u0004\\u0005\\u0006\\u0007\\b\\t\\n\\u000b\\f\\r"
            "\\u000e\\u000f\\u0010\\u0011\\u0012\\u0013\\u0014\\u0015\\u0016\\u0017\\u0018\\u0019"
            "\\u001a\\u001b\\u001c\\u001d\\u001e\\u001f\"");
  EXPECT_EQ(write_compact(Json("a\"b\\c/d\x7f 中文 \xf0\x9f\x98\x80")),
            "\"a\\\"b\\\\c/d\x7f 中文 \xf0\x9f\x98\x80\"");
}

TEST(WriteCompact, NumbersInShortestRoundTripForm) {
  struct Case {
    Json value;
    const char* text;
  };
  // Floats always carry ".0" or an exponent. Plain notation holds from 1e-5 up to 1e15, and
  // exponent form takes over at 1e-6 and at 1e16. Infinity and NaN have no JSON form and are
  // written as null.
  for (const auto& c : {
           Case{Json(1.5), "1.5"},
           Case{Json(5.0), "5.0"},
           Case{Json(-0.0), "-0.0"},
           Case{Json(0.0), "0.0"},
           Case{Json(0.1), "0.1"},
           Case{Json(1.0 / 3), "0.3333333333333333"},
           Case{Json(1e15), "1000000000000000.0"},
           Case{Json(1e16), "1e16"},
           Case{Json(1.5e300), "1.5e300"},
           Case{Json(0.0001), "0.0001"},
           Case{Json(0.00001), "0.00001"},
           Case{Json(0.000001), "1e-6"},
           Case{Json(-1.25e-7), "-1.25e-7"},
           Case{Json(123.456), "123.456"},
           Case{Json(std::numeric_limits<double>::infinity()), "null"},
           Case{Json(std::numeric_limits<double>::quiet_NaN()), "null"},
           Case{Json(std::uint64_t{18446744073709551615u}), "18446744073709551615"},
           Case{Json(std::int64_t{-9223372036854775807 - 1}), "-9223372036854775808"},
           Case{Json(std::int64_t{7}), "7"},
       }) {
    EXPECT_EQ(write_compact(c.value), c.text);
  }
}

TEST(WriteCompact, ContainersHaveNoWhiteSpaceAndKeepKeyOrder) {
  Json v = Json::object();
  v["z"] = Json::array({1, "x", nullptr, true, Json::object(), Json::array()});
  v["a"] = Json::object({{"k", false}});
  EXPECT_EQ(write_compact(v), R"({"z":[1,"x",null,true,{},[]],"a":{"k":false}})");
  std::string appended = "prefix:";
  // Appends after the existing text instead of replacing it.
  write_compact_to(v["a"], appended);
  EXPECT_EQ(appended, R"(prefix:{"k":false})");
}

// Empty containers stay as {} or [] on one line, and a scalar prints with no trailing newline.
TEST(WritePretty, IndentsByTwoSpaces) {
  Json v = Json::object();
  v["a"] = Json::array({1, 2});
  v["b"] = Json::object();
  v["c"] = Json::array();
  v["d"] = Json::object({{"e", "f"}});
  EXPECT_EQ(write_pretty(v),
            "{\n  \"a\": [\n    1,\n    2\n  ],\n  \"b\": {},\n  \"c\": [],\n  \"d\": {\n"
            "    \"e\": \"f\"\n  }\n}");
  EXPECT_EQ(write_pretty(Json(3)), "3");
}

// Each text goes text to value to text to value, and both the rewritten text and the value must
// match. This covers -0.0, the smallest normal and subnormal doubles, and a surrogate pair.
TEST(WriteCompact, ReadsBackToTheSameValue) {
  for (const char* text : {
           R"({"b":[1,-2,3.5,-0.0,1e300,"\u0001\"\\中"],"a":{"x":null,"y":[[],{}]}})",
           R"([0.1,0.2,0.30000000000000004,1e-7,2.2250738585072014e-308,5e-324])",
           R"("\ud83d\ude00 \t")",
       }) {
    auto v = parse_json(text);
    ASSERT_TRUE(v.ok()) << text;
    auto again = parse_json(write_compact(*v));
    ASSERT_TRUE(again.ok()) << write_compact(*v);
    EXPECT_EQ(write_compact(*again), write_compact(*v));
    EXPECT_EQ(*again, *v);
  }
}

}  // namespace
}  // namespace vantrel
