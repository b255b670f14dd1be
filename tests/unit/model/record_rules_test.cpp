// The shared record rules with kinds the order does not use (flags, optional nested records),
// as other records of the program read them.
#include "model/record_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "json/json_reader.h"

namespace vantrel {
namespace {

// A record that `token` must be present for, while `flag` may be absent and then stays false. It
// tests the defaulted presence rule, which the order does not use.
struct Inner {
  std::string token;
  bool flag = false;
  bool operator==(const Inner&) const = default;
};

// Mixes a 32-bit integer, a string and an optional nested record. `data` reads as empty when its
// key is absent or its value is null.
struct Envelope {
  std::int32_t status_code = 0;
  std::string message;
  std::optional<Inner> data;
  bool operator==(const Envelope&) const = default;
};

}  // namespace

namespace record {
// Each specialisation lists its fields once, in order. That order sets the positions in the array
// form and the order the writers emit. The display name given here is what appears in "expected
// struct ..." errors. The table and rules are function-local statics, so they are built on first
// use.
template <>
const RecordRules<Inner>& rules_of<Inner>() {
  static constexpr FieldRule<Inner> kFields[] = {
      field<&Inner::token>("token", Presence::required),
      field<&Inner::flag>("flag", Presence::defaulted),
  };
  static const RecordRules<Inner> rules("struct Inner", kFields);
  return rules;
}
template <>
const RecordRules<Envelope>& rules_of<Envelope>() {
  static constexpr FieldRule<Envelope> kFields[] = {
      field<&Envelope::status_code>("status_code", Presence::required),
      field<&Envelope::message>("message", Presence::required),
      field<&Envelope::data>("data", Presence::required),  // optional: absent key gives none
  };
  static const RecordRules<Envelope> rules("struct Envelope", kFields);
  return rules;
}
}  // namespace record

namespace {

struct Case {
  std::string text;
  std::string text_result;   // the text reader's error with position, or "" when it reads
  std::string value_result;  // the parsed-value readers' error, or "" when it reads
};

class EnvelopeRules : public ::testing::TestWithParam<Case> {};

// Runs one input through three readers: the text reader, a reader borrowing a parsed value and one
// given its own copy. Inputs that are not valid JSON stop after the text reader, so their
// `value_result` is never checked.
TEST_P(EnvelopeRules, TextAndValueReadersAgree) {
  const Case& c = GetParam();
  auto from_text = record::parse_record_text<Envelope>(c.text);
  EXPECT_EQ(from_text.ok() ? "" : from_text.error().to_string(), c.text_result) << c.text;
  auto parsed = parse_json(c.text);
  if (!parsed.ok()) return;
  // A copy, so the owned reader gets its own value while the borrowed reader still reads
  // `*parsed`.
  Json owned = *parsed;
  // The two value readers must give the same error string. Where both the text reader and the
  // borrowed reader succeed, their records must be equal.
  auto borrowed = record::read_record<Envelope>(*parsed);
  auto consumed = record::read_record_owned<Envelope>(owned);
  EXPECT_EQ(borrowed.ok() ? "" : borrowed.error(), c.value_result) << c.text;
  EXPECT_EQ(consumed.ok() ? "" : consumed.error(), c.value_result) << c.text;
  if (from_text.ok() && borrowed.ok()) {
    EXPECT_EQ(*from_text, *borrowed);
  }
}

// In the array form the optional `data` still takes a place, so exactly 3 elements are needed.
// With 4, the text reader reports trailing characters, while the value readers report the length.
// In these rows, only the text reader reports a repeated key. A float 200.0 is refused for an i32
// even though it is whole.
INSTANTIATE_TEST_SUITE_P(
    Table, EnvelopeRules,
    ::testing::Values(
        Case{R"({"status_code":200,"message":"ok"})", "", ""},
        Case{R"({"status_code":200,"message":"ok","data":null})", "", ""},
        Case{R"({"status_code":200,"message":"ok","data":{"token":"t"}})", "", ""},
        Case{R"([200,"ok",["t",true]])", "", ""},
        Case{R"([200,"ok"])",
             "invalid length 2, expected struct Envelope with 3 elements at line 1 column 10",
             "invalid length 2, expected struct Envelope with 3 elements"},
        Case{R"([200,"ok",null,1])", "trailing characters at line 1 column 16",
             "invalid length 4, expected fewer elements in array"},
        Case{R"({"message":"ok"})", "missing field `status_code` at line 1 column 16",
             "missing field `status_code`"},
        Case{R"({"status_code":200,"message":"ok","data":{"flag":1}})",
             "invalid type: integer `1`, expected a boolean at line 1 column 50",
             "invalid type: integer `1`, expected a boolean"},
        Case{R"({"status_code":200,"message":"ok","data":{}})",
             "missing field `token` at line 1 column 43", "missing field `token`"},
        Case{R"({"status_code":200,"message":"ok","data":5})",
             "invalid type: integer `5`, expected struct Inner at line 1 column 42",
             "invalid type: integer `5`, expected struct Inner"},
        Case{R"({"status_code":200,"message":"ok","data":nul})",
             "expected ident at line 1 column 45", ""},
        Case{R"({"status_code":200,"message":"ok","data":nu)",
             "EOF while parsing a value at line 1 column 43", ""},
        Case{R"({"data":null,"data":{"token":"t"},"status_code":1,"message":""})",
             "duplicate field `data` at line 1 column 19", ""},
        Case{R"({"status_code":200.0,"message":"ok"})",
             "invalid type: floating point `200.0`, expected i32 at line 1 column 20",
             "invalid type: floating point `200.0`, expected i32"},
        Case{R"("x")", "invalid type: string \"x\", expected struct Envelope at line 1 column 3",
             "invalid type: string \"x\", expected struct Envelope"}));

// The writers emit every member in table order. An absent optional member is written as null, not
// left out.
TEST(RecordRules, WritersPutEveryMemberInTableOrder) {
  Envelope e{7, "m", Inner{"t", true}};
  std::string text;
  record::write_record_json(e, text);
  EXPECT_EQ(text, R"({"status_code":7,"message":"m","data":{"token":"t","flag":true}})");
  EXPECT_EQ(record::record_to_value(Envelope{}),
            parse_json(R"({"status_code":0,"message":"","data":null})").value());
}

// Argument lookup is by exact key. "env2" misses "Env2" and gives the missing-key message. A key
// that is found but whose content does not read gives the record reader's error behind the same
// prefix.
TEST(RecordRules, ArgumentsAreLookedUpByExactKey) {
  const Json payload = parse_json(R"({"env":[1,"m",null],"Env2":{}})").value();
  auto ok = record::read_argument<Envelope>(payload, "login", "env");
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok->status_code, 1);
  EXPECT_EQ(record::read_argument<Envelope>(payload, "login", "env2").error(),
            "invalid args `env2` for command `login`: command login missing required key env2");
  EXPECT_EQ(record::read_argument<Envelope>(payload, "login", "Env2").error(),
            "invalid args `Env2` for command `login`: missing field `status_code`");
}

}  // namespace
}  // namespace vantrel
