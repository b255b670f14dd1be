/*
 * Tests how an order record is turned into JSON and read back. The fixed fixture from
 * `sample_order` goes through the text writer `write_order_json`, the tree builder
 * `order_to_value` and four readers (text, positional array, command argument, parsed value), and
 * each result must equal the original. The tests also check that `clone_order` gives a deep copy
 * that keeps key order and number kinds. They check that the field matchers map each exact member
 * name to its declaration index.
 */
#include <gtest/gtest.h>

#include <string>

#include "json/json_reader.h"
#include "json/json_writer.h"
#include "model/order_model.h"
#include "unit/model/order_fixtures.h"

namespace vantrel {
namespace {

using testing::full_order;
using testing::required_order;

// Builds an order that stresses escaping (quote, backslash, newline, tab), non-Latin text,
// negative integers and an integer that a double cannot hold exactly. Every member not set here
// keeps its default and must still appear in the output as 0 or "".
OrderData sample_order() {
  OrderData o;
  o.order_id = "A\"1\\";
  o.rd_id = -7;
  o.user_id = "u";
  o.delivery_style = 1;
  o.recipient_name = "张三\n\t";
  o.total = "12.50";
  o.serial_num = -1;
  DishItem d;
  d.dishes_id = 9007199254740993;  // above 2^53: must stay exact
  d.dishes_name = "面";
  d.amount = 2;
  d.price = "1";
  d.unit_price = "0.5";
  d.dishes_specs_id = parse_json(R"({"z":1.50,"a":[7,-7,18446744073709551615,"\u0001"]})").value();
  o.dishes_array.push_back(d);
  return o;
}

// The expected text shows that defaults are written rather than omitted. Non-ASCII text such as 张三
// goes out unescaped, while the newline and tab become \n and \t.
TEST(WriteOrderJson, EveryMemberInDeclarationOrderWithoutWhiteSpace) {
  std::string out;
  write_order_json(sample_order(), out);
  EXPECT_EQ(
      out,
      R"({"order_id":"A\"1\\","rd_id":-7,"user_id":"u","order_status":0,"paystyle":0,)"
      R"("delivery_style":1,"delivery_type":0,"doordash_id":"","recipient_name":"张三\n\t",)"
      R"("recipient_address":"","recipient_phone":"","recipient_distance":"","rd_name":"",)"
      R"("rd_address":"","rd_phone":"","dishes_count":0,"dishes_id_list":"","dishes_array":[)"
      R"({"dishes_id":9007199254740993,"dishes_name":"面","amount":2,"price":"1",)"
      R"("unit_price":"0.5","remark":"","dishes_describe":"","dishes_series_id":0,)"
      R"("image_url":"","dishes_specs_id":{"z":1.5,"a":[7,-7,18446744073709551615,"\u0001"]}}],)"
      R"("discount_total":"","exemption":"","sub_total":"","user_commission":"","tax_rate":"",)"
      R"("tax_fee":"","delivery_fee":"","convenience_rate":"","convenience_fee":"",)"
      R"("retail_delivery_fee":"","tip_fee":"","total":"12.50","cloud_print":0,)"
      R"("order_notes":"","serial_num":-1,"order_pdf_url":"","user_email":"",)"
      R"("create_time":"","delivery_time":""})");
  // The event payload is required to be byte-identical to the plain order writer's output.
  EXPECT_EQ(order_event_payload(sample_order()), out);
}

// The loop includes a default `OrderData{}`, so an order with no dishes and all-empty members must
// also match between the tree and the text writer.
TEST(OrderToValue, AgreesWithTheTextWriterByteForByte) {
  for (const OrderData& order :
       {sample_order(), parse_order_text(full_order().object()).value(),
        parse_order_text(required_order().object()).value(), OrderData{}}) {
    const Json value = order_to_value(order);
    std::string text;
    write_order_json(order, text);
    EXPECT_EQ(write_compact(value), text);
    ASSERT_EQ(value.size(), kOrderFieldCount);
    // Checking the first and last keys confirms the tree keeps declaration order. An alphabetical
    // order would put `cloud_print` first.
    EXPECT_EQ(value.begin().key(), "order_id");
    EXPECT_EQ(std::prev(value.end()).key(), "delivery_time");
    for (const Json& dish : value["dishes_array"]) {
      ASSERT_EQ(dish.size(), kDishFieldCount);
      EXPECT_EQ(dish.begin().key(), "dishes_id");
      EXPECT_EQ(std::prev(dish.end()).key(), "dishes_specs_id");
    }
  }
  // An empty dish list is written as [], not null. A list of orders becomes a JSON array with one
  // element per order, and no orders gives [].
  EXPECT_EQ(write_compact(order_to_value(OrderData{})["dishes_array"]), "[]");
  EXPECT_EQ(write_compact(orders_to_value({})), "[]");
  EXPECT_EQ(orders_to_value({sample_order(), OrderData{}}).size(), 2u);
}

// Each order is written once and then read four ways. Every reader must rebuild a record equal to
// the original.
TEST(OrderRoundTrips, WrittenOrdersReadBackEqual) {
  for (const OrderData& order : {sample_order(), parse_order_text(full_order().object()).value(),
                                 parse_order_text(required_order().object()).value()}) {
    std::string text;
    write_order_json(order, text);
    auto from_text = parse_order_text(text);
    ASSERT_TRUE(from_text.ok()) << from_text.error().to_string();
    EXPECT_EQ(*from_text, order);

    // The array form built from the same values reads to the same record.
    Json as_array = Json::array();
    const Json as_object = order_to_value(order);
    for (const auto& [key, member] : as_object.items()) as_array.push_back(member);
    auto from_array = parse_order_text(write_compact(as_array));
    ASSERT_TRUE(from_array.ok()) << from_array.error().to_string();
    EXPECT_EQ(*from_array, order);

    // Wraps the tree under the key the reader is told to look up, which is how a page passes an
    // order as a command argument.
    auto from_argument = read_order_argument("manual_print_order", "orderData",
                                             Json::object({{"orderData", order_to_value(order)}}));
    ASSERT_TRUE(from_argument.ok()) << from_argument.error();
    EXPECT_EQ(*from_argument, order);
    // This reader starts from an already parsed value, and its error is a plain string. The text
    // reader's error needs `to_string()` to add the position.
    auto from_answer = parse_order_value(parse_json(text).value());
    ASSERT_TRUE(from_answer.ok()) << from_answer.error();
    EXPECT_EQ(*from_answer, order);
    // Number kinds inside the untyped value survive.
    if (!order.dishes_array.empty() && order.dishes_array[0].dishes_specs_id.is_object()) {
      EXPECT_EQ(write_compact(from_text->dishes_array[0].dishes_specs_id),
                write_compact(order.dishes_array[0].dishes_specs_id));
    }
  }
}

// Edits to the copy's top-level string, its dish name and a number inside the nested value must
// all leave the source unchanged. This shows that the dish list and the untyped value are not
// shared.
TEST(CloneOrder, IsAnIndependentEqualCopy) {
  const OrderData source = sample_order();
  OrderData copy = clone_order(source);
  EXPECT_EQ(copy, source);
  copy.order_id += "x";
  copy.dishes_array[0].dishes_name = "changed";
  copy.dishes_array[0].dishes_specs_id["z"] = 2;
  EXPECT_EQ(source.order_id, "A\"1\\");
  EXPECT_EQ(source.dishes_array[0].dishes_name, "面");
  EXPECT_EQ(source.dishes_array[0].dishes_specs_id["z"], 1.5);

  const auto dishes = clone_dish_list(source.dishes_array);
  ASSERT_EQ(dishes.size(), 1u);
  EXPECT_EQ(dishes[0], source.dishes_array[0]);
  // The clone keeps the key order z then a. It also keeps each number's kind: 7 as unsigned, -7 as
  // signed and 1.5 as float.
  EXPECT_EQ(dishes[0].dishes_specs_id.begin().key(), "z");
  EXPECT_TRUE(dishes[0].dishes_specs_id["a"][0].is_number_unsigned());
  EXPECT_TRUE(dishes[0].dishes_specs_id["a"][1].is_number_integer());
  EXPECT_TRUE(dishes[0].dishes_specs_id["z"].is_number_float());
  EXPECT_TRUE(clone_dish_list({}).empty());
}

// The keys of a default order's tree are visited in declaration order, so the matcher must return
// 0, 1, 2 and so on for them.
TEST(FieldMatchers, ExactNamesOnly) {
  const Json order = order_to_value(OrderData{});
  std::size_t i = 0;
  for (const auto& [key, value] : order.items()) EXPECT_EQ(match_order_field(key), i++) << key;
  const Json dish = order_to_value(sample_order())["dishes_array"][0];
  i = 0;
  for (const auto& [key, value] : dish.items()) EXPECT_EQ(match_dish_field(key), i++) << key;
  // A wrong case, a trailing space, a prefix, a missing underscore and a dish field name all miss.
  // A miss returns 37, which is the order's member count and so one past the last index.
  for (const char* other : {"", "Order_id", "order_id ", "order_i", "orderid", "dishes_id"}) {
    EXPECT_EQ(match_order_field(other), 37u) << other;
  }
  for (const char* other : {"", "Dishes_id", "order_id", "dishes_specs_idx"}) {
    // The dish matcher likewise returns 10, its member count, for any name that is not an exact
    // dish member.
    EXPECT_EQ(match_dish_field(other), 10u) << other;
  }
  // The describe functions append the record's display name. The readers use these names in
  // messages such as "expected struct OrderData".
  std::string message = "expected ";
  describe_order_expected(message);
  message += " / ";
  describe_dish_expected(message);
  EXPECT_EQ(message, "expected struct OrderData / struct DishItem");
}

}  // namespace
}  // namespace vantrel
