/*
 * Checks parse_json, which turns text into a Json value or a JsonError with a message, line and
 * column. A parameter table pins the wording and position of each syntax error. Further tests fix
 * which numeric type a number becomes, how escapes and surrogate pairs decode, how repeated keys
 * resolve, the nesting limit, which bytes count as white space, and how JsonError prints its
 * position.
 */
#include "json/json_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace vantrel {
namespace {

// One table row holds the input, the exact error message and where it is reported. Lines start at
// 1. The column is the 1-based byte of the offending character, or the count of bytes read on the
// line when input ends, so "" gives column 0 and three spaces give 3.
struct SyntaxCase {
  std::string text;
  std::string message;
  unsigned line;
  unsigned column;
};

class SyntaxErrors : public ::testing::TestWithParam<SyntaxCase> {};

TEST_P(SyntaxErrors, NamesTheProblemAndWhereItIs) {
  const auto& c = GetParam();
  auto result = parse_json(c.text);
  ASSERT_FALSE(result.ok()) << c.text;
  EXPECT_EQ(result.error().message, c.message) << c.text;
  EXPECT_EQ(result.error().line, c.line) << c.text;
  EXPECT_EQ(result.error().column, c.column) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SyntaxErrors,
    ::testing::Values(
        SyntaxCase{"", "EOF while parsing a value", 1, 0},
        SyntaxCase{"   ", "EOF while parsing a value", 1, 3},
        SyntaxCase{"[", "EOF while parsing a list", 1, 1},
        SyntaxCase{"[1", "EOF while parsing a list", 1, 2},
        SyntaxCase{"[1,", "EOF while parsing a value", 1, 3},
        SyntaxCase{"{", "EOF while parsing an object", 1, 1},
        SyntaxCase{"{\"a\"", "EOF while parsing an object", 1, 4},
        SyntaxCase{"{\"a\":", "EOF while parsing a value", 1, 5},
        SyntaxCase{"{\"a\":1", "EOF while parsing an object", 1, 6},
        SyntaxCase{"{\"a\":1,", "EOF while parsing a value", 1, 7},
        SyntaxCase{"\"abc", "EOF while parsing a string", 1, 4},
        SyntaxCase{"\"a\\", "EOF while parsing a string", 1, 3},
        SyntaxCase{"\"\\u12", "EOF while parsing a string", 1, 5},
        SyntaxCase{"\"\\ud800", "EOF while parsing a string", 1, 7},
        SyntaxCase{"{\"a\" 1}", "expected `:`", 1, 6},
        SyntaxCase{"[1 2]", "expected `,` or `]`", 1, 4},
        SyntaxCase{"{\"a\":1 \"b\":2}", "expected `,` or `}`", 1, 8},
        SyntaxCase{"tru", "EOF while parsing a value", 1, 3},
        SyntaxCase{"trux", "expected ident", 1, 4},
        SyntaxCase{"nul", "EOF while parsing a value", 1, 3},
        SyntaxCase{"Null", "expected value", 1, 1}, SyntaxCase{"fals e", "expected ident", 1, 5},
        SyntaxCase{"+1", "expected value", 1, 1}, SyntaxCase{".5", "expected value", 1, 1},
        SyntaxCase{"[,1]", "expected value", 1, 2},
        SyntaxCase{"{1:2}", "key must be a string", 1, 2},
        SyntaxCase{"{,}", "key must be a string", 1, 2}, SyntaxCase{"[1,]", "trailing comma", 1, 4},
        SyntaxCase{"[1, \n ]", "trailing comma", 2, 2},
        SyntaxCase{"{\"a\":1,}", "trailing comma", 1, 8},
        SyntaxCase{"1 2", "trailing characters", 1, 3},
        SyntaxCase{"{} x", "trailing characters", 1, 4}, SyntaxCase{"01", "invalid number", 1, 2},
        SyntaxCase{"-01", "invalid number", 1, 3},
        SyntaxCase{"-", "EOF while parsing a value", 1, 1},
        SyntaxCase{"-a", "invalid number", 1, 2},
        SyntaxCase{"1.", "EOF while parsing a value", 1, 2},
        SyntaxCase{"1.a", "invalid number", 1, 3},
        SyntaxCase{"1e", "EOF while parsing a value", 1, 2},
        SyntaxCase{"1e+", "EOF while parsing a value", 1, 3},
        SyntaxCase{"1ea", "invalid number", 1, 3}, SyntaxCase{"[1.e5]", "invalid number", 1, 4},
        SyntaxCase{"1e400", "number out of range", 1, 5},
        SyntaxCase{"[-2e308]", "number out of range", 1, 7},
        SyntaxCase{"\"\\x\"", "invalid escape", 1, 3},
        SyntaxCase{"\"\\U0041\"", "invalid escape", 1, 3},
        SyntaxCase{"\"\\u12G4\"", "invalid escape", 1, 7},
        SyntaxCase{"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string",
                   1, 3},
        SyntaxCase{"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string",
                   2, 0},
        SyntaxCase{"\"\\udc00\"", "lone leading surrogate in hex escape", 1, 7},
        SyntaxCase{"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape", 1, 13},
        SyntaxCase{"\"\\ud800\"", "unexpected end of hex escape", 1, 8},
        SyntaxCase{"\"\\ud800\\n\"", "unexpected end of hex escape", 1, 9},
        SyntaxCase{"\"\xff\"", "invalid unicode code point", 1, 2},
        SyntaxCase{"\"\xed\xa0\x80\"", "invalid unicode code point", 1, 2},
        SyntaxCase{std::string(128, '['), "recursion limit exceeded", 1, 128},
        SyntaxCase{"\xef\xbb\xbf{}", "expected value", 1, 1},
        SyntaxCase{"\f1", "expected value", 1, 1},
        // Columns count bytes: each Chinese character is three.
        SyntaxCase{"[\"中文\",\n\"中\" 1]", "expected `,` or `]`", 2, 7},
        SyntaxCase{"{\n\"名\": 1,\n  x}", "key must be a string", 3, 3}));

// Non-negative integers that fit 64 bits become number_unsigned, and negative ones down to
// INT64_MIN become number_integer. Anything past either bound, any fraction or exponent, and "-0"
// become number_float; for "-0" this keeps the sign, which the signbit check below confirms.
TEST(ParseJson, NumberClasses) {
  struct Case {
    const char* text;
    Json::value_t type;
  };
  for (const auto& c : {
           Case{"0", Json::value_t::number_unsigned},
           Case{"5", Json::value_t::number_unsigned},
           Case{"18446744073709551615", Json::value_t::number_unsigned},
           Case{"18446744073709551616", Json::value_t::number_float},
           Case{"-5", Json::value_t::number_integer},
           Case{"-9223372036854775808", Json::value_t::number_integer},
           Case{"-9223372036854775809", Json::value_t::number_float},
           Case{"-0", Json::value_t::number_float},
           Case{"5.0", Json::value_t::number_float},
           Case{"5e0", Json::value_t::number_float},
           Case{"1E2", Json::value_t::number_float},
           Case{"1e-400", Json::value_t::number_float},
       }) {
    auto v = parse_json(c.text);
    ASSERT_TRUE(v.ok()) << c.text << ": " << v.error().to_string();
    EXPECT_EQ(v->type(), c.type) << c.text;
  }
  EXPECT_EQ(parse_json("18446744073709551615")->get<std::uint64_t>(), UINT64_MAX);
  EXPECT_EQ(parse_json("-9223372036854775808")->get<std::int64_t>(), INT64_MIN);
  EXPECT_TRUE(std::signbit(parse_json("-0")->get<double>()));
  EXPECT_EQ(parse_json("18446744073709551616")->get<double>(), 18446744073709551616.0);
  // -1e-400 underflows to a zero rather than failing; the sign is not checked here, since -0.0
  // compares equal to 0.0.
  EXPECT_EQ(parse_json("-1e-400")->get<double>(), 0.0);
  EXPECT_EQ(parse_json("0.1")->get<double>(), 0.1);
  EXPECT_EQ(parse_json("1.7976931348623157e308")->get<double>(), 1.7976931348623157e308);
  // Extreme exponents and digit counts end in a value or in "number out of range".
  EXPECT_EQ(parse_json("0e99999999999999999999")->get<double>(), 0.0);
  // The exponent's own value exceeds 64 bits here, yet the result is a plain underflow to 0.0
  // rather than an error.
  EXPECT_EQ(parse_json("1e-99999999999999999999")->get<double>(), 0.0);
  EXPECT_EQ(parse_json("0.000000001e-99999999999")->get<double>(), 0.0);
  // 0.00001e400 is 1e395 and a 1 followed by 400 zeros is 1e400, both past the largest double of
  // about 1.8e308; a 1 followed by 300 zeros is 1e300 and fits.
  EXPECT_EQ(parse_json("1e99999999999999999999").error().message, "number out of range");
  EXPECT_EQ(parse_json("0.00001e400").error().message, "number out of range");
  EXPECT_EQ(parse_json("1" + std::string(400, '0')).error().message, "number out of range");
  EXPECT_EQ(parse_json("1" + std::string(300, '0'))->get<double>(), 1e300);
  EXPECT_EQ(parse_json("0." + std::string(400, '0') + "1")->get<double>(), 0.0);
}

TEST(ParseJson, StringsDecodeEscapesAndSurrogatePairs) {
  auto v = parse_json(R"("a\"b\\c\/d\b\f\n\r\t\u00e9\u4E2D\ud83d\ude00")");
  ASSERT_TRUE(v.ok()) << v.error().to_string();
  EXPECT_EQ(v->get<std::string>(), "a\"b\\c/d\b\f\n\r\t\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80");
  EXPECT_EQ(parse_json(R"("\u0000")")->get<std::string>(), std::string(1, '\0'));
  EXPECT_EQ(parse_json("\"中文 \xf0\x9f\x98\x80\"")->get<std::string>(), "中文 \xf0\x9f\x98\x80");
}

// The repeated "b" keeps its first position, so the object still has two members starting with
// "b". It holds the later value {"z":2,"y":3}, whose own key order is also kept.
TEST(ParseJson, ObjectsKeepKeyOrderAndRepeatedKeysTakeTheLastValueAtTheFirstPlace) {
  auto v = parse_json(R"( {"b":1,"a":[true,false,null],"b":{"z":2,"y":3}} )");
  ASSERT_TRUE(v.ok());
  ASSERT_EQ(v->size(), 2u);
  EXPECT_EQ(v->begin().key(), "b");
  EXPECT_EQ((*v)["b"].begin().key(), "z");
  EXPECT_EQ((*v)["a"], Json::parse("[true,false,null]"));

  // The same through the hash index of a large object.
  std::string text = "{";
  // Builds 40 members, k0 to k39, followed by a second k3. The object must still have 40 members,
  // with k3 at index 3 holding "again".
  for (int i = 0; i < 40; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  text += "\"k3\":\"again\"}";
  auto big = parse_json(text);
  ASSERT_TRUE(big.ok());
  EXPECT_EQ(big->size(), 40u);
  EXPECT_EQ((*big)["k3"], "again");
  EXPECT_EQ(std::next(big->begin(), 3).key(), "k3");
}

// 127 nested arrays or objects parse. In the failing case the outer object adds one more level, so
// the 127th '[' is the 128th open container; it is reported at its column, the 5 bytes of {"a":
// plus 127, which is 132.
TEST(ParseJson, NestingLimitIs127OpenContainers) {
  std::string ok = std::string(127, '[') + std::string(127, ']');
  EXPECT_TRUE(parse_json(ok).ok());
  std::string objects;
  for (int i = 0; i < 127; ++i) objects += "{\"a\":";
  objects += "1" + std::string(127, '}');
  EXPECT_TRUE(parse_json(objects).ok());
  auto too_deep = parse_json("{\"a\":" + std::string(127, '[') + std::string(127, ']') + "}");
  ASSERT_FALSE(too_deep.ok());
  EXPECT_EQ(too_deep.error().to_string(), "recursion limit exceeded at line 1 column 132");
}

// Only the four JSON white-space bytes are skipped; a vertical tab, or the two-byte UTF-8 no-break
// space C2 A0, makes the parse fail.
TEST(ParseJson, WhiteSpaceIsOnlySpaceTabLineFeedAndCarriageReturn) {
  EXPECT_TRUE(parse_json(" \t\r\n[ 1 ,\t2 ]\r\n ").ok());
  EXPECT_FALSE(parse_json("[1,\v2]").ok());
  EXPECT_FALSE(parse_json("[1,\xc2\xa0"
                          "2]")
                   .ok());
}

// Line and column both zero mean the error has no position, so to_string gives just the message;
// otherwise " at line L column C" is appended.
TEST(JsonError, ShowsThePositionOnlyWhenThereIsOne) {
  EXPECT_EQ((JsonError{"missing field `total`", 0, 0}.to_string()), "missing field `total`");
  EXPECT_EQ((JsonError{"trailing characters", 2, 5}.to_string()),
            "trailing characters at line 2 column 5");
}

}  // namespace
}  // namespace vantrel
