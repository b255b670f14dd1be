/*
 * Tests parse_order_text, which reads JSON text into an OrderData record and its DishItem list.
 * The success tests compare fields with the full_order and required_order fixtures and check that
 * member order, white space, unknown keys, escaped keys and the array form all give equal records.
 * A parameterised table, filled by error_cases, pins the exact error text of each failing input
 * together with its line and column, which the at_* helpers compute from a marker in the text. The
 * last tests cover byte-counted columns, the nesting limit and the accepted number ranges.
 */
#include <gtest/gtest.h>

#include <string>

#include "json/json_writer.h"
#include "model/order_model.h"
#include "unit/model/order_fixtures.h"

namespace vantrel {
namespace {

using testing::dish_object;
using testing::full_order;
using testing::Members;
using testing::required_order;

TEST(ParseOrderText, ReadsEveryFieldOfAFullOrder) {
  auto order = parse_order_text(full_order().object());
  ASSERT_TRUE(order.ok()) << order.error().to_string();
  EXPECT_EQ(order->order_id, "ORD-20250304-0001");
  EXPECT_EQ(order->rd_id, 12);
  EXPECT_EQ(order->delivery_type, 2);
  EXPECT_EQ(order->recipient_name, "张三");
  // The fixture holds the address with escaped quotes and the notes with an escaped newline, so
  // these checks show that string escapes are decoded.
  EXPECT_EQ(order->recipient_address, "1 Main St \"Apt 2\"");
  EXPECT_EQ(order->order_notes, "Ring the bell\nTwice");
  EXPECT_EQ(order->serial_num, 42);
  EXPECT_EQ(order->delivery_time, "2025-03-04 18:45:00");
  ASSERT_EQ(order->dishes_array.size(), 2u);
  const DishItem& dish = order->dishes_array[0];
  EXPECT_EQ(dish.dishes_id, 101);
  EXPECT_EQ(dish.dishes_name, "宫保鸡丁");
  EXPECT_EQ(dish.amount, 2);
  EXPECT_EQ(dish.remark, "少辣");
  EXPECT_EQ(dish.dishes_series_id, 3);
  // The specs member is kept as untyped JSON; its compact rewrite must match the input text byte
  // for byte.
  EXPECT_EQ(write_compact(dish.dishes_specs_id), R"({"size":"L","ids":[1,-2,1.5]})");
  // The reader must keep each number's kind: -2 as a signed integer and 1 as unsigned.
  EXPECT_TRUE(dish.dishes_specs_id["ids"][1].is_number_integer());
  EXPECT_TRUE(dish.dishes_specs_id["ids"][0].is_number_unsigned());
  EXPECT_EQ(order->dishes_array[1].dishes_name, "Fried Rice");
}

TEST(ParseOrderText, AbsentOptionalFieldsTakeTheirDefaults) {
  auto order = parse_order_text(required_order().object());
  ASSERT_TRUE(order.ok()) << order.error().to_string();
  // These 16 text fields plus cloud_print and serial_num below make up the 18 optional members
  // that required_order drops, and each must come back empty or zero.
  for (const std::string* text :
       {&order->doordash_id, &order->recipient_address, &order->recipient_distance,
        &order->dishes_id_list, &order->discount_total, &order->exemption, &order->user_commission,
        &order->tax_rate, &order->delivery_fee, &order->convenience_rate, &order->convenience_fee,
        &order->retail_delivery_fee, &order->tip_fee, &order->order_notes, &order->order_pdf_url,
        &order->user_email}) {
    EXPECT_EQ(*text, "");
  }
  EXPECT_EQ(order->cloud_print, 0);
  EXPECT_EQ(order->serial_num, 0);
  ASSERT_EQ(order->dishes_array.size(), 1u);
  const DishItem& dish = order->dishes_array[0];
  EXPECT_EQ(dish.remark, "");
  EXPECT_EQ(dish.dishes_describe, "");
  EXPECT_EQ(dish.image_url, "");
  EXPECT_EQ(dish.dishes_series_id, 0);
  // An absent specs member leaves a null Json, not an empty object or array.
  EXPECT_TRUE(dish.dishes_specs_id.is_null());
  EXPECT_EQ(clone_order(*order), *order);
}

TEST(ParseOrderText, MemberOrderAndUnknownKeysDoNotMatter) {
  Members shuffled;
  const Members full = full_order();
  // Writes the members last to first; after total the unknown extra member goes in, holding a
  // number beyond double range and a surrogate-pair escape, which the reader must pass over
  // without failing.
  for (auto it = full.items.rbegin(); it != full.items.rend(); ++it) {
    shuffled.add(it->first, it->second);
    if (it->first == "total") {
      shuffled.add("extra", R"({"deep":[[{"x":null}],1e400,"\ud83d\ude00",-0.5e-3,true]})");
    }
  }
  shuffled.add("extra", "[]");                     // unknown keys may repeat
  shuffled.add("Order_id", R"("not the field")");  // case counts
  // This key, once its escape is read, still differs from order_notes by its suffix, so it is one
  // more unknown key.
  shuffled.add("order\\u005fnotes_x", "1");
  auto a = parse_order_text(full.object());
  auto b = parse_order_text("\n\t " + shuffled.object() + " \r\n");
  ASSERT_TRUE(a.ok());
  ASSERT_TRUE(b.ok()) << b.error().to_string();
  EXPECT_EQ(*a, *b);
}

TEST(ParseOrderText, KeysWithEscapesNameTheirField) {
  Members m = full_order();
  // drop then add moves order_id to the end in escaped form; the reader matches the key after
  // unescaping, so the field is still found.
  m.drop("order_id").add("order\\u005fid", R"("escaped")");
  auto order = parse_order_text(m.object());
  ASSERT_TRUE(order.ok()) << order.error().to_string();
  EXPECT_EQ(order->order_id, "escaped");
}

TEST(ParseOrderText, ArrayFormReadsLikeTheObjectForm) {
  Members m = full_order();
  // A dish in array form inside the order is accepted too.
  m.set(
      "dishes_array",
      "[" + dish_object() +
          R"(,[102,"Fried Rice",2,"25.00","12.50","少辣","大份",3,"https://img.example/1.png",{"size":"L","ids":[1,-2,1.5]}]])");
  // array() drops every key, so each of the 37 values is read by its position.
  auto from_array = parse_order_text(m.array());
  auto from_object = parse_order_text(full_order().object());
  ASSERT_TRUE(from_array.ok()) << from_array.error().to_string();
  ASSERT_TRUE(from_object.ok());
  EXPECT_EQ(*from_array, *from_object);
}

struct ErrorCase {
  const char* name;
  std::string text;
  std::string message;  // with its position
};

class OrderTextErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(OrderTextErrors, GivesTheFixedText) {
  auto order = parse_order_text(GetParam().text);
  ASSERT_FALSE(order.ok());
  EXPECT_EQ(order.error().to_string(), GetParam().message);
}

std::string col(const std::string& /*text*/, std::size_t k) {
  return " at line 1 column " + std::to_string(k);
}

// Builds a case whose error lies just behind `marker` (k = end of its first occurrence).
ErrorCase at_end_of(const char* name, std::string text, const std::string& marker,
                    const std::string& message) {
  // For example a marker of length 12 starting at byte 400 gives column 412, the byte just after
  // it.
  const std::size_t k = text.find(marker) + marker.size();
  return {name, text, message + col(text, k)};
}

ErrorCase at_start_of(const char* name, std::string text, const std::string& marker,
                      const std::string& message) {
  // Used where the error is placed at the first byte of a rejected value, such as the opening
  // bracket of an array given for a text field.
  const std::size_t k = text.find(marker);
  return {name, text, message + col(text, k)};
}

ErrorCase at_end(const char* name, std::string text, const std::string& message) {
  // Used where the error is only found after the last byte, so the column equals the text length.
  const std::size_t k = text.size();
  return {name, text, message + col(text, k)};
}

std::vector<ErrorCase> error_cases() {
  std::vector<ErrorCase> cases;
  // Each call builds a fresh full order, since set, drop and add change the Members they are
  // called on.
  auto order = [] { return full_order(); };
  // With both members gone only order_id is named, at the end of the text, since missing fields
  // can only be known once the object closes.
  cases.push_back(at_end("missing order_id and total",
                         order().drop("order_id").drop("total").object(),
                         "missing field `order_id`"));
  cases.push_back(at_end("missing delivery_time", order().drop("delivery_time").object(),
                         "missing field `delivery_time`"));
  // Keys are compared with case, so ORDER_ID is only an unknown key.
  cases.push_back(at_end("key differs in case",
                         order().drop("order_id").add("ORDER_ID", "\"1\"").object(),
                         "missing field `order_id`"));
  // The closing brace is cut and a second order_id appended; the error falls after the key and its
  // two blanks, before the colon, so the @@@ value is never read.
  cases.push_back(
      at_end_of("duplicate even with garbage after",
                order().object().substr(0, order().object().size() - 1) + R"(,"order_id"  : @@@)",
                R"(,"order_id"  )", "duplicate field `order_id`"));
  // A first value of null still counts as present, and the repeat is reported just after its key.
  cases.push_back(at_end_of(
      "duplicate dishes_specs_id after null",
      order().set("dishes_array", R"([{"dishes_specs_id":null,"dishes_specs_id":1}])").object(),
      R"("dishes_specs_id":null,"dishes_specs_id")", "duplicate field `dishes_specs_id`"));
  // Null is refused for text fields whether they are required, like total, or optional, like
  // recipient_address below.
  cases.push_back(at_end_of("total null", order().set("total", "null").object(), R"("total":null)",
                            "invalid type: null, expected a string"));
  cases.push_back(at_end_of("optional text null", order().set("recipient_address", "null").object(),
                            R"("recipient_address":null)",
                            "invalid type: null, expected a string"));
  cases.push_back(at_end_of("rd_id digits", order().set("rd_id", R"("12")").object(),
                            R"("rd_id":"12")", "invalid type: string \"12\", expected i32"));
  // A number with a fraction or exponent, or the text -0, is read as floating point and shown as
  // 5.0 or -0.0, so an integer field refuses it.
  cases.push_back(at_end_of("rd_id 5.0", order().set("rd_id", "5.0").object(), R"("rd_id":5.0)",
                            "invalid type: floating point `5.0`, expected i32"));
  cases.push_back(at_end_of("rd_id 5e0", order().set("rd_id", "5e0").object(), R"("rd_id":5e0)",
                            "invalid type: floating point `5.0`, expected i32"));
  cases.push_back(at_end_of("rd_id -0", order().set("rd_id", "-0").object(), R"("rd_id":-0)",
                            "invalid type: floating point `-0.0`, expected i32"));
  // The i32 range is -2147483648 to 2147483647; this case and the next lie one step beyond each
  // end.
  cases.push_back(at_end_of("rd_id 2^31", order().set("rd_id", "2147483648").object(),
                            R"("rd_id":2147483648)",
                            "invalid value: integer `2147483648`, expected i32"));
  cases.push_back(at_end_of("rd_id below -2^31", order().set("rd_id", "-2147483649").object(),
                            R"("rd_id":-2147483649)",
                            "invalid value: integer `-2147483649`, expected i32"));
  cases.push_back(at_end_of("rd_id true", order().set("rd_id", "true").object(), R"("rd_id":true)",
                            "invalid type: boolean `true`, expected i32"));
  cases.push_back(at_end_of("order_id number", order().set("order_id", "123").object(),
                            R"("order_id":123)", "invalid type: integer `123`, expected a string"));
  // 2^63 is one above the i64 maximum but still an integer, so a value error is reported right
  // after the number, before the dish's missing fields.
  cases.push_back(at_end_of(
      "dishes_id 2^63",
      order()
          .set("dishes_array", "[" + std::string(R"({"dishes_id":9223372036854775808})") + "]")
          .object(),
      "9223372036854775808", "invalid value: integer `9223372036854775808`, expected i64"));
  // 2^64 is read as floating point, so the same kind of excess gives a type error with the number
  // in exponent form.
  cases.push_back(at_end_of(
      "dishes_id 2^64",
      order()
          .set("dishes_array", "[" + std::string(R"({"dishes_id":18446744073709551616})") + "]")
          .object(),
      "18446744073709551616",
      "invalid type: floating point `1.8446744073709552e19`, expected i64"));
  // The type is refused at the opening bracket before the malformed contents are scanned, so no
  // syntax error shows.
  cases.push_back(at_start_of("text field given an invalid array",
                              order().set("total", "[1,,}").object(), "[1,,}",
                              "invalid type: sequence, expected a string"));
  cases.push_back(at_start_of("text field given an object",
                              order().set("rd_name", "{\"a\":1}").object(), "{\"a\":1}",
                              "invalid type: map, expected a string"));
  cases.push_back(at_start_of("dishes_array object", order().set("dishes_array", "{}").object(),
                              "{}", "invalid type: map, expected a sequence"));
  cases.push_back(at_end_of("dishes_array null", order().set("dishes_array", "null").object(),
                            R"("dishes_array":null)", "invalid type: null, expected a sequence"));
  // The list fails at the 5, so the @ after it is never scanned.
  cases.push_back(
      at_end_of("dish given as a number",
                order().set("dishes_array", "[" + dish_object() + ",5," + "@]").object(), "},5",
                "invalid type: integer `5`, expected struct DishItem"));
  // A wrong type is reported as soon as its member is read, before the missing unit_price, which
  // could only be seen at the closing brace.
  cases.push_back(at_end_of(
      "dish amount string before missing unit_price",
      order()
          .set("dishes_array", R"([{"dishes_id":1,"dishes_name":"a","amount":"2","price":"1"}])")
          .object(),
      R"("amount":"2")", "invalid type: string \"2\", expected i32"));
  // Both are missing, but price is the one named, at the byte after the closing brace.
  cases.push_back(at_end_of(
      "dish missing price and unit_price",
      order().set("dishes_array", R"([{"dishes_id":1,"dishes_name":"a","amount":2}])").object(),
      R"("amount":2})", "missing field `price`"));
  cases.push_back(at_end_of("dish array of three",
                            order().set("dishes_array", R"([[1,"a",2]])").object(), R"([1,"a",2])",
                            "invalid length 3, expected struct DishItem with 10 elements"));
  // An eleventh element gives trailing characters after it in this reader, where the value reader
  // gives a length error.
  cases.push_back(
      at_end_of("dish array of eleven",
                order().set("dishes_array", R"([[1,"a",2,"1","1","","",0,"",null,0]])").object(),
                R"(null,0)", "trailing characters"));
  // Records in array form.
  Members seven;
  seven = testing::first_members(7);
  cases.push_back(at_end("array of seven", seven.array(),
                         "invalid length 8, expected struct OrderData with 37 elements"));
  Members thirty_six;
  thirty_six = testing::first_members(36);
  cases.push_back(at_end("array of 36", thirty_six.array(),
                         "invalid length 36, expected struct OrderData with 37 elements"));
  cases.push_back(
      at_end("empty array", "[]", "invalid length 0, expected struct OrderData with 37 elements"));
  // The error is placed after the closing brace, not at the final blank.
  cases.push_back(at_end_of("empty object", " {} ", "}", "missing field `order_id`"));
  {
    std::string text = full_order().array();
    text.insert(text.size() - 1, ",1");
    // The 38th element is reported at the closing bracket, one byte before the end of the text.
    cases.push_back({"array of 38", text, "trailing characters" + col(text, text.size() - 1)});
    std::string comma = full_order().array();
    comma.insert(comma.size() - 1, ", ");
    cases.push_back(at_end("37 then comma", comma, "trailing comma"));
  }
  cases.push_back(at_end_of("order given as the wrong kind: null", " null ", "null",
                            "invalid type: null, expected struct OrderData"));
  cases.push_back(at_end("order given as the wrong kind: number", "5",
                         "invalid type: integer `5`, expected struct OrderData"));
  cases.push_back(at_end("order given as the wrong kind: string", R"("a\"b")",
                         R"(invalid type: string "a\"b", expected struct OrderData)"));
  cases.push_back(at_end("order given as the wrong kind: boolean", "false",
                         "invalid type: boolean `false`, expected struct OrderData"));
  // With nothing to read the column stays 0; after the newline the line becomes 2 and the column
  // starts again from 0.
  cases.push_back({"empty text", "", "EOF while parsing a value at line 1 column 0"});
  cases.push_back({"white space only", " \n", "EOF while parsing a value at line 2 column 0"});
  cases.push_back(
      at_end_of("text after the order", full_order().object() + " x", " x", "trailing characters"));
  // The marker end lies just after the opening brace of the second object.
  cases.push_back(at_end_of("second value after the order", full_order().object() + "{}", "}{",
                            "trailing characters"));
  // Passing over an unknown key's value reads three cases in its own words.
  cases.push_back(at_end_of("skipped array trailing comma", order().add("x", "[1,]").object(),
                            "[1,]", "expected value"));
  cases.push_back(at_end_of("skipped object trailing comma",
                            order().add("x", R"({"a":1,})").object(), R"({"a":1,})",
                            "key must be a string"));
  cases.push_back(
      at_end("skipped object cut after comma",
             order().object().substr(0, order().object().size() - 1) + R"(,"x":{"a":1,)",
             "EOF while parsing an object"));
  // A misspelt literal inside a passed-over value is still a syntax error.
  cases.push_back(at_end_of("skipped value must be valid JSON", order().add("x", "[tru]").object(),
                            "[tru]", "expected ident"));
  // The error is placed after the stray byte, inside the still-open string.
  cases.push_back(at_end_of("byte that is no UTF-8", order().set("rd_name", "\"a\xff\"").object(),
                            "\"a\xff", "invalid unicode code point"));
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, OrderTextErrors, ::testing::ValuesIn(error_cases()),
                         [](const auto& info) {
                           // Test names may only hold letters, digits and underscores, so any
                           // other character becomes an underscore and the index is appended to
                           // keep names unique; case 8, rd_id 5.0, becomes rd_id_5_0_8.
                           std::string name;
                           for (char c : std::string(info.param.name)) {
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           }
                           return name + "_" + std::to_string(info.index);
                         });

TEST(ParseOrderText, PositionsCountLinesAndBytes) {
  // The error on line 2, after Chinese text on line 1: columns count bytes.
  std::string text = "{\"rd_name\":\"金锅\",\n  \"rd_id\":\"中\"}";
  auto order = parse_order_text(text);
  ASSERT_FALSE(order.ok());
  EXPECT_EQ(order.error().message, "invalid type: string \"中\", expected i32");
  EXPECT_EQ(order.error().line, 2u);
  EXPECT_EQ(order.error().column, 15u);  // 2 blanks, "rd_id": (8), quotes 2, 中 3
}

TEST(ParseOrderText, NestingLimitCountsTheOrderTheListAndTheDish) {
  auto with_specs = [](int depth) {
    std::string specs = std::string(depth, '[') + std::string(depth, ']');
    return full_order()
        .set(
            "dishes_array",
            R"([{"dishes_id":1,"dishes_name":"a","amount":1,"price":"1","unit_price":"1","dishes_specs_id":)" +
                specs + "}]")
        .object();
  };
  // The order object, the dish list and the dish add three levels, so 124 brackets make 127 levels
  // and pass while 125 make 128 and fail.
  auto ok = parse_order_text(with_specs(124));
  ASSERT_TRUE(ok.ok()) << ok.error().to_string();
  auto too_deep = parse_order_text(with_specs(125));
  ASSERT_FALSE(too_deep.ok());
  EXPECT_EQ(too_deep.error().message, "recursion limit exceeded");

  // A value passed over has no nesting limit.
  auto skipped = parse_order_text(
      full_order().add("unknown", std::string(1000, '[') + std::string(1000, ']')).object());
  EXPECT_TRUE(skipped.ok());
  // The same holds for 1000 nested objects, each with one key.
  std::string objects;
  for (int i = 0; i < 1000; ++i) objects += "{\"k\":";
  objects += "0" + std::string(1000, '}');
  EXPECT_TRUE(parse_order_text(full_order().add("unknown", objects).object()).ok());
}

TEST(ParseOrderText, EmptyDishListWhateverTheCount) {
  // dishes_count is not checked against the list, which stays empty while the count reads 9.
  auto order =
      parse_order_text(full_order().set("dishes_array", "[ ]").set("dishes_count", "9").object());
  ASSERT_TRUE(order.ok());
  EXPECT_TRUE(order->dishes_array.empty());
  EXPECT_EQ(order->dishes_count, 9);
}

TEST(ParseOrderText, KindsAndRangesThatAreRead) {
  // Covers the accepted edges: the i32 minimum, the i64 maximum, a negative id, an amount of 0,
  // empty required text, and specs of any JSON kind.
  auto order = parse_order_text(
      full_order()
          .set("rd_id", "-2147483648")
          .set("serial_num", "-3")
          .set(
              "dishes_array",
              R"([{"dishes_id":-1,"dishes_name":"","amount":2147483647,"price":"","unit_price":"","dishes_specs_id":"text"},)"
              R"({"dishes_id":9223372036854775807,"dishes_name":"b","amount":0,"price":"1","unit_price":"1","dishes_specs_id":[1.50,7,-7,18446744073709551615]}])")
          .object());
  ASSERT_TRUE(order.ok()) << order.error().to_string();
  EXPECT_EQ(order->rd_id, INT32_MIN);
  EXPECT_EQ(order->serial_num, -3);
  EXPECT_EQ(order->dishes_array[0].dishes_id, -1);
  EXPECT_EQ(order->dishes_array[0].amount, INT32_MAX);
  EXPECT_EQ(order->dishes_array[0].dishes_specs_id, Json("text"));
  EXPECT_EQ(order->dishes_array[1].dishes_id, INT64_MAX);
  // The specs value is rewritten in compact form, with 1.50 as 1.5 and the u64 maximum kept whole.
  EXPECT_EQ(write_compact(order->dishes_array[1].dishes_specs_id),
            "[1.5,7,-7,18446744073709551615]");
}

}  // namespace
}  // namespace vantrel
