// PrinterConfig's JSON forms and the enabled-printer filter.
#include "printing/printer_config_json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel {
namespace {

// Expected record for every accepted form in the first test. Its field order matches the
// five-element array forms: name, width, is_default, is_enabled, font_size.
const PrinterConfig kSample{"Kitchen 80", 80, true, false, 1};

TEST(PrinterConfigTest, ObjectAndArrayFormsReadTheSameRecord) {
  // Key order in the object form does not matter. Unknown keys such as extra are ignored whatever
  // value they hold. Keys match case-sensitively, so "Name":5 next to "name" is just another
  // unknown key.
  const std::vector<Json> forms = {
      Json::parse(R"({"name":"Kitchen 80","width":80,"is_default":true,"is_enabled":false,
                      "font_size":1})"),
      Json::parse(R"({"font_size":1,"is_enabled":false,"extra":{"x":[1,2]},"is_default":true,
                      "width":80,"name":"Kitchen 80"})"),
      Json::parse(R"({"name":"Kitchen 80","width":80,"is_default":true,"is_enabled":false,
                      "font_size":1,"extra":null,"Name":5})"),
      Json::parse(R"(["Kitchen 80",80,true,false,1])"),
  };
  for (const Json& form : forms) {
    auto read = read_printer_config(form);
    // ASSERT rather than EXPECT, because the next line dereferences read, which only holds a
    // record when ok() is true.
    ASSERT_TRUE(read.ok()) << form.dump() << ": " << read.error();
    EXPECT_EQ(*read, kSample) << form.dump();
  }
}

TEST(PrinterConfigTest, RejectionsNameTheFirstProblem) {
  // For arrays the length is checked before element types, so the six-element array with 58.0
  // reports its length. Whole numbers outside i32 are "invalid value" rather than "invalid type":
  // 2147483648 is one above INT32_MAX and -2147483649 one below INT32_MIN. Among missing fields,
  // name is reported before font_size.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"(["a",58,false,true])", "invalid length 4, expected struct PrinterConfig with 5 elements"},
      {R"([])", "invalid length 0, expected struct PrinterConfig with 5 elements"},
      {R"(["a",58,false,true,0,1])", "invalid length 6, expected fewer elements in array"},
      {R"(["a",58.0,false,true,0,1])", "invalid type: floating point `58.0`, expected i32"},
      {R"({"name":"a","width":58,"is_default":false,"is_enabled":true})",
       "missing field `font_size`"},
      {R"({"width":58})", "missing field `name`"},
      {R"({"name":"a","width":58.0,"is_default":false,"is_enabled":true,"font_size":0})",
       "invalid type: floating point `58.0`, expected i32"},
      {R"({"name":"a","width":58,"is_default":false,"is_enabled":1,"font_size":0})",
       "invalid type: integer `1`, expected a boolean"},
      {R"({"name":null,"width":58,"is_default":false,"is_enabled":true,"font_size":0})",
       "invalid type: null, expected a string"},
      {R"({"name":"a","width":2147483648,"is_default":false,"is_enabled":true,"font_size":0})",
       "invalid value: integer `2147483648`, expected i32"},
      {R"({"name":"a","width":-2147483649,"is_default":false,"is_enabled":true,"font_size":0})",
       "invalid value: integer `-2147483649`, expected i32"},
      {R"({"name":"a","width":"58","is_default":false,"is_enabled":true,"font_size":0})",
       "invalid type: string \"58\", expected i32"},
      {R"({"name":"a","width":58,"is_default":null,"is_enabled":true,"font_size":0})",
       "invalid type: null, expected a boolean"},
      {R"("printer")", "invalid type: string \"printer\", expected struct PrinterConfig"},
      {R"(null)", "invalid type: null, expected struct PrinterConfig"},
      {R"(7)", "invalid type: integer `7`, expected struct PrinterConfig"},
  };
  // Messages are compared whole, so any change of wording in the reader breaks this table.
  for (const auto& [text, reason] : cases) {
    auto read = read_printer_config(Json::parse(text));
    ASSERT_FALSE(read.ok()) << text;
    EXPECT_EQ(read.error(), reason) << text;
  }
}

// Only JSON text can repeat a key; the same record rules read it.
TEST(PrinterConfigTest, TextForms) {
  // parse_record_text reports failures through an error whose message member holds the text,
  // unlike read_printer_config, whose error() is the string itself.
  auto dup = record::parse_record_text<PrinterConfig>(
      R"({"name":"a","width":58,"width":80,"is_default":false,"is_enabled":true,"font_size":0})");
  ASSERT_FALSE(dup.ok());
  EXPECT_EQ(dup.error().message, "duplicate field `width`");
  auto ok = record::parse_record_text<PrinterConfig>(R"(["Kitchen 80",80,true,false,1])");
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(*ok, kSample);
  std::string text;
  // write_record_json fills text with compact JSON whose keys follow declaration order.
  record::write_record_json(kSample, text);
  EXPECT_EQ(
      text,
      R"({"name":"Kitchen 80","width":80,"is_default":true,"is_enabled":false,"font_size":1})");
}

TEST(PrinterConfigTest, OutOfRangeWidthAndFontSizeAreStoredUnchanged) {
  // The reader enforces only the i32 type, so any width or font size in that range is stored as
  // given.
  auto read = read_printer_config(Json::parse(R"(["p",100,false,true,7])"));
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read->width, 100);
  EXPECT_EQ(read->font_size, 7);
  auto low = read_printer_config(Json::parse(R"(["p",-2147483648,false,true,-1])"));
  ASSERT_TRUE(low.ok());
  EXPECT_EQ(low->width, INT32_MIN);
}

TEST(PrinterConfigTest, WriterKeepsFieldOrder) {
  // Keys arrive reversed and are written back in declaration order. The non-ASCII name comes out
  // of dump() as raw UTF-8.
  auto read = read_printer_config(Json::parse(
      R"({"font_size":2,"is_enabled":true,"is_default":false,"width":58,"name":"前台"})"));
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(write_printer_config(*read).dump(),
            R"({"name":"前台","width":58,"is_default":false,"is_enabled":true,"font_size":2})");
  // size() here is the element count of the written Json array.
  EXPECT_EQ(write_printer_list({}).dump(), "[]");
  EXPECT_EQ(write_printer_list({kSample, kSample}).size(), 2u);
}

TEST(PrinterConfigTest, ListReadingStopsAtFirstBadRecord) {
  auto ok = read_printer_list(Json::parse(R"([["a",58,false,true,0],["a",80,true,false,1]])"));
  ASSERT_TRUE(ok.ok());
  // Equal records are not merged; both come back in input order.
  ASSERT_EQ(ok->size(), 2u);  // duplicates are kept as given
  EXPECT_EQ((*ok)[1].width, 80);
  // One bad element fails the whole list with that element's own message, and no partial list is
  // returned.
  auto bad = read_printer_list(Json::parse(R"([["a",58,false,true,0],{"name":"b"}])"));
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "missing field `width`");
  auto not_list = read_printer_list(Json::parse(R"({"name":"b"})"));
  ASSERT_FALSE(not_list.ok());
  // The top level must be an array; an object is rejected as a whole.
  EXPECT_EQ(not_list.error(), "invalid type: map, expected a sequence");
}

TEST(PrinterConfigTest, FilterEnabledPrinters) {
  const PrinterConfig a{"A", 58, false, true, 0};
  const PrinterConfig b{"B", 80, true, false, 0};
  const PrinterConfig c{"C", 80, false, true, 2};
  // Only is_enabled decides. b is the default printer but disabled, so it is dropped; the kept
  // records stay in input order.
  EXPECT_EQ(filter_enabled_printers({a, b, c}), (std::vector<PrinterConfig>{a, c}));
  EXPECT_TRUE(filter_enabled_printers({}).empty());
  EXPECT_TRUE(filter_enabled_printers({b, b}).empty());
}

}  // namespace
}  // namespace vantrel
