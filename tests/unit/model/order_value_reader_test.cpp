/*
 * Tests the readers that build OrderData and DishItem from an already parsed Json value instead of
 * text. read_both runs parse_order_value and parse_order_argument on the same value and requires
 * the same outcome from both, and records must equal what parse_order_text gives for the same
 * text. A table of failing values pins the error texts, then dish readers, dish lists and the
 * prefix that read_order_argument adds to its failures are checked.
 */
#include <gtest/gtest.h>

#include <string>

#include "json/json_reader.h"
#include "json/json_writer.h"
#include "model/order_model.h"
#include "unit/model/order_fixtures.h"

namespace vantrel {
namespace {

using testing::dish_object;
using testing::dish_required_only;
using testing::full_order;
using testing::Members;
using testing::required_order;

// A text that fails to parse is reported here and turned into a null Json, so the test goes on and
// fails on the reader's result.
Json value_of(const std::string& text) {
  auto v = parse_json(text);
  EXPECT_TRUE(v.ok()) << text;
  return v.ok() ? *v : Json();
}

// Both families (the answer reader that takes the value over and the argument reader that
// reads it in place) must agree on every outcome.
Result<OrderData> read_both(const Json& value) {
  // The value sits under the orderData key, the argument name passed to parse_order_argument.
  const Json payload = Json::object({{"orderData", value}});
  auto owned = parse_order_value(value);
  auto borrowed = parse_order_argument("manual_print_order", "orderData", payload);
  EXPECT_EQ(owned.ok(), borrowed.ok());
  if (owned.ok() && borrowed.ok()) {
    EXPECT_EQ(*owned, *borrowed);
  }
  if (!owned.ok() && !borrowed.ok()) {
    EXPECT_EQ(owned.error(), borrowed.error());
  }
  // Checked after the in-place read: that reader must leave the payload's value as it was.
  EXPECT_EQ(payload["orderData"], value);  // the argument family changes nothing
  return owned;
}

TEST(OrderValueReaders, ReadTheSameRecordAsTheTextReader) {
  // The three texts cover the object form, the array form and the required members alone.
  for (const std::string& text :
       {full_order().object(), full_order().array(), required_order().object()}) {
    auto from_text = parse_order_text(text);
    ASSERT_TRUE(from_text.ok());
    auto from_value = read_both(value_of(text));
    ASSERT_TRUE(from_value.ok()) << from_value.error();
    EXPECT_EQ(*from_value, *from_text);
  }
}

TEST(OrderValueReaders, UnknownKeysArePassedOverWhateverTheyHold) {
  auto order = read_both(
      value_of(full_order().add("pageOnly", R"({"a":[null,{"b":1}]})").add("x", "null").object()));
  ASSERT_TRUE(order.ok()) << order.error();
}

TEST(OrderValueReaders, RepeatedKeyInTheMessageIsReadWithItsLastValue) {
  // The value reader keeps the first place and the last value; the record then reads.
  auto order = read_both(value_of(full_order().add("total", R"("99.99")").object()));
  ASSERT_TRUE(order.ok());
  EXPECT_EQ(order->total, "99.99");
  // In a dish too the repeated amount is read with its last value, 3.
  auto dish = parse_dish_argument(value_of(
      R"({"dishes_id":1,"amount":1,"dishes_name":"a","price":"1","unit_price":"1","amount":3})"));
  ASSERT_TRUE(dish.ok());
  EXPECT_EQ(dish->amount, 3);
}

struct Case {
  std::string text;
  std::string error;
};

class OrderValueErrors : public ::testing::TestWithParam<Case> {};

// Unlike the text reader, these errors carry no line and column suffix.
TEST_P(OrderValueErrors, GiveTheFixedTextWithoutPosition) {
  auto order = read_both(value_of(GetParam().text));
  ASSERT_FALSE(order.ok()) << GetParam().text;
  EXPECT_EQ(order.error(), GetParam().error);
}

std::string with_dishes(const std::string& dishes) {
  return full_order().set("dishes_array", dishes).object();
}

std::vector<Case> value_error_cases() {
  auto order = [] { return full_order(); };
  // thirty_eight is the full order plus one member, so its array form has 38 values.
  Members seven, thirty_six, thirty_eight = full_order(), strings;
  seven = testing::first_members(7);
  thirty_six = testing::first_members(36);
  thirty_eight.add("extra", "1");
  // In strings.array() the first value fills order_id and the second reaches rd_id, so the type
  // error names "y"; strings_long shows the same type error coming before its 38-value length is
  // judged.
  strings.items = {{"a", "\"x\""}, {"b", "\"y\""}};
  Members strings_long = full_order();
  strings_long.set("rd_id", "\"y\"").add("extra", "1");
  // A wrong type is named as soon as its member is read, so {"rd_id":"7",...} fails on rd_id
  // before any missing field, and with rd_id and total both gone rd_id is named; in array form 38
  // values give a fewer-elements error where the text reader reports trailing characters.
  return {
      {"{}", "missing field `order_id`"},
      {order().drop("rd_id").drop("total").object(), "missing field `rd_id`"},
      {order().drop("delivery_time").object(), "missing field `delivery_time`"},
      {R"({"rd_id":"7","order_status":1})", "invalid type: string \"7\", expected i32"},
      {order().set("rd_id", "2147483648").object(),
       "invalid value: integer `2147483648`, expected i32"},
      {order().set("rd_id", "-2147483649").object(),
       "invalid value: integer `-2147483649`, expected i32"},
      {order().set("order_status", "2.0").object(),
       "invalid type: floating point `2.0`, expected i32"},
      {order().set("serial_num", "2.0").object(),
       "invalid type: floating point `2.0`, expected i32"},
      {order().set("recipient_address", "null").object(), "invalid type: null, expected a string"},
      {order().set("total", "null").object(), "invalid type: null, expected a string"},
      {order().set("order_id", "123").object(), "invalid type: integer `123`, expected a string"},
      {order().set("order_id", "true").object(), "invalid type: boolean `true`, expected a string"},
      {order().drop("order_id").add("ORDER_ID", "\"1\"").object(), "missing field `order_id`"},
      {with_dishes("null"), "invalid type: null, expected a sequence"},
      {with_dishes("{}"), "invalid type: map, expected a sequence"},
      {"null", "invalid type: null, expected struct OrderData"},
      {"true", "invalid type: boolean `true`, expected struct OrderData"},
      {"5", "invalid type: integer `5`, expected struct OrderData"},
      {R"("ord\t1")", R"(invalid type: string "ord\t1", expected struct OrderData)"},
      {"[]", "invalid length 0, expected struct OrderData with 37 elements"},
      {seven.array(), "invalid length 8, expected struct OrderData with 37 elements"},
      {thirty_six.array(), "invalid length 36, expected struct OrderData with 37 elements"},
      {thirty_eight.array(), "invalid length 38, expected fewer elements in array"},
      {strings.array(), "invalid type: string \"y\", expected i32"},
      {strings_long.array(), "invalid type: string \"y\", expected i32"},
      // Dish lines: the first failing dish ends the reading with its own text.
      {with_dishes(R"([{"dishes_id":1,"amount":1,"price":"1","unit_price":"1"}])"),
       "missing field `dishes_name`"},
      {with_dishes(R"([{"dishes_name":"a","amount":1}])"), "missing field `dishes_id`"},
      {with_dishes(R"([{"dishes_id":1,"dishes_name":"a","amount":1}])"), "missing field `price`"},
      {with_dishes(
           R"([{"Dishes_id":1,"dishes_name":"a","amount":1,"price":"1","unit_price":"1"}])"),
       "missing field `dishes_id`"},
      {with_dishes(R"([{"dishes_id":1,"dishes_name":"a","amount":"2","price":"1"}])"),
       "invalid type: string \"2\", expected i32"},
      {with_dishes(R"([{"dishes_id":1,"dishes_name":"a","amount":2.0}])"),
       "invalid type: floating point `2.0`, expected i32"},
      {with_dishes(R"([{"dishes_id":1,"dishes_name":"a","amount":2147483648}])"),
       "invalid value: integer `2147483648`, expected i32"},
      {with_dishes(R"([{"dishes_id":9223372036854775808}])"),
       "invalid value: integer `9223372036854775808`, expected i64"},
      {with_dishes(R"([{"dishes_id":1.0}])"), "invalid type: floating point `1.0`, expected i64"},
      {with_dishes(R"([{"dishes_id":1,"dishes_name":"a","amount":1,"price":12.5}])"),
       "invalid type: floating point `12.5`, expected a string"},
      {with_dishes(
           R"([{"dishes_id":1,"dishes_name":"a","amount":1,"price":"1","unit_price":"1","remark":null}])"),
       "invalid type: null, expected a string"},
      {with_dishes("[[]]"), "invalid length 0, expected struct DishItem with 10 elements"},
      {with_dishes(R"([[1,"a",2]])"),
       "invalid length 3, expected struct DishItem with 10 elements"},
      {with_dishes(R"([[1,"a",2,"1","1","","",0,"",null,0]])"),
       "invalid length 11, expected fewer elements in array"},
      {with_dishes(R"([[1,"a",2,"1","1","","","0","",null,0]])"),
       "invalid type: string \"0\", expected i32"},
      {with_dishes(R"([[1,"a",2,"1","1",null]])"), "invalid type: null, expected a string"},
      {with_dishes("[null]"), "invalid type: null, expected struct DishItem"},
      {with_dishes("[true]"), "invalid type: boolean `true`, expected struct DishItem"},
      {with_dishes("[7]"), "invalid type: integer `7`, expected struct DishItem"},
      {with_dishes(R"(["rice"])"), "invalid type: string \"rice\", expected struct DishItem"},
      {with_dishes("[" + dish_object() + ",5,null]"),
       "invalid type: integer `5`, expected struct DishItem"},
  };
}

INSTANTIATE_TEST_SUITE_P(Table, OrderValueErrors, ::testing::ValuesIn(value_error_cases()));

TEST(DishReaders, DefaultsAndUntypedValues) {
  // Only the five required members are given; the rest default to empty text, zero and null.
  auto dish = parse_dish_value(value_of(dish_required_only()));
  ASSERT_TRUE(dish.ok());
  EXPECT_EQ(dish->remark, "");
  EXPECT_EQ(dish->dishes_series_id, 0);
  EXPECT_TRUE(dish->dishes_specs_id.is_null());

  // An array of just five values is accepted, the last five positions taking their defaults; the
  // negative id and amount are read as given.
  auto five = parse_dish_argument(value_of(R"([-5,"a",-3,"1","1"])"));
  ASSERT_TRUE(five.ok()) << five.error();
  EXPECT_EQ(five->dishes_id, -5);
  EXPECT_EQ(five->amount, -3);
  EXPECT_TRUE(five->dishes_specs_id.is_null());

  const Json specs = value_of(R"({"b":1,"a":[3,-1,2.5,{"z":null,"y":"t"}]})");
  Json dish_value = value_of(dish_required_only());
  // Any JSON value may sit in dishes_specs_id; here an object nesting an array of mixed numbers.
  dish_value["dishes_specs_id"] = specs;
  auto with_specs = parse_dish_argument(dish_value);
  ASSERT_TRUE(with_specs.ok());
  EXPECT_EQ(write_compact(with_specs->dishes_specs_id), write_compact(specs));
  // Number kinds survive the read: -1 stays an integer and 2.5 a float.
  EXPECT_TRUE(with_specs->dishes_specs_id["a"][1].is_number_integer());
  EXPECT_TRUE(with_specs->dishes_specs_id["a"][2].is_number_float());
}

TEST(DishReaders, ListsAreReadInOrderAndFailOnTheFirstBadElement) {
  // An empty array gives an empty list, not an error.
  auto empty = parse_dish_list_value(Json::array());
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->empty());
  // One dish in object form and one in array form, read in list order.
  const Json mixed = value_of("[" + dish_object("1") + R"(,[2,"b",1,"1","1"]])");
  auto list = parse_dish_list_argument(mixed);
  ASSERT_TRUE(list.ok()) << list.error();
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].dishes_id, 1);
  EXPECT_EQ((*list)[1].dishes_id, 2);
  EXPECT_EQ(parse_dish_list_value(Json(nullptr)).error(),
            "invalid type: null, expected a sequence");
  EXPECT_EQ(parse_dish_list_argument(Json::object()).error(),
            "invalid type: map, expected a sequence");
}

TEST(ReadOrderArgument, WrapsEveryFailureInTheArgumentErrorText) {
  const Json order = value_of(full_order().object());
  // The extra member beside orderData is ignored.
  auto ok = read_order_argument("manual_print_order", "orderData",
                                Json::object({{"orderData", order}, {"other", 1}}));
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_EQ(ok->order_id, "ORD-20250304-0001");

  // Each failure below gets the prefix naming the argument and command; a missing key, a key
  // differing in case, or a payload that is not an object all give the same missing-key text.
  EXPECT_EQ(read_order_argument("manual_print_order", "orderData", Json::object()).error(),
            "invalid args `orderData` for command `manual_print_order`: command "
            "manual_print_order missing required key orderData");
  EXPECT_EQ(
      read_order_argument("get_print_preview", "orderData", Json::object({{"orderdata", order}}))
          .error(),
      "invalid args `orderData` for command `get_print_preview`: command "
      "get_print_preview missing required key orderData");
  EXPECT_EQ(read_order_argument("get_print_preview", "orderData", Json::array({order})).error(),
            "invalid args `orderData` for command `get_print_preview`: command "
            "get_print_preview missing required key orderData");
  // A null value under the key reaches the order reader, whose own error follows the prefix.
  EXPECT_EQ(
      read_order_argument("get_print_preview", "orderData", Json::object({{"orderData", nullptr}}))
          .error(),
      "invalid args `orderData` for command `get_print_preview`: invalid type: null, "
      "expected struct OrderData");
  // Erasing total from a valid order shows the inner reader's field error appended after the
  // colon.
  Json no_total = order;
  no_total.erase("total");
  EXPECT_EQ(
      read_order_argument("get_print_preview", "orderData", Json::object({{"orderData", no_total}}))
          .error(),
      "invalid args `orderData` for command `get_print_preview`: missing field `total`");
}

}  // namespace
}  // namespace vantrel
