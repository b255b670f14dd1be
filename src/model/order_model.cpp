/*
 * Thin entry points over the generic record rules: each one forwards to rules_of<OrderData>() or
 * rules_of<DishItem>() (the tables in order_rules.cpp), or to the record and FieldCodec helpers,
 * so field order, required keys and error texts all come from those tables. The readers come in
 * two kinds. The *_value ones take a Json by value and may move strings and sub-values out of it.
 * The *_argument ones read through a const reference and copy what they keep.
 */
#include "model/order_model.h"

#include <utility>

#include "model/order_rules.h"

namespace vantrel {

std::size_t match_order_field(std::string_view key) {
  return record::rules_of<OrderData>().match(key);
}

std::size_t match_dish_field(std::string_view key) {
  return record::rules_of<DishItem>().match(key);
}

void describe_order_expected(std::string& out) {
  out += record::rules_of<OrderData>().expected();
}
void describe_dish_expected(std::string& out) {
  out += record::rules_of<DishItem>().expected();
}

// Every member is a value type (strings, integers, vectors, Json), so a member-wise copy
// shares nothing with its source; `dishes_specs_id` copies deeply with its key order.
OrderData clone_order(const OrderData& source) {
  return source;
}
std::vector<DishItem> clone_dish_list(const std::vector<DishItem>& source) {
  return source;
}

Json order_to_value(const OrderData& order) {
  return record::record_to_value(order);
}
Json dish_to_value(const DishItem& dish) {
  return record::record_to_value(dish);
}

Json orders_to_value(const std::vector<OrderData>& orders) {
  Json array = Json::array();
  // Each order is written by the same record writer, so the array has the list's size and order;
  // an empty list gives an empty array.
  for (const auto& order : orders) array.push_back(order_to_value(order));
  return array;
}

void write_order_json(const OrderData& order, std::string& out) {
  record::write_record_json(order, out);
}
void write_dish_json(const DishItem& dish, std::string& out) {
  record::write_record_json(dish, out);
}

std::string order_event_payload(const OrderData& order) {
  std::string out;
  // A fresh string, so the payload holds exactly the compact text of this one order and nothing
  // before it.
  write_order_json(order, out);
  return out;
}

Result<OrderData, JsonError> parse_order_text(std::string_view text) {
  return record::parse_record_text<OrderData>(text);
}

Result<OrderData> parse_order_value(Json value) {
  // value is this function's own copy, so the owned reader may move out of it; a caller passing an
  // rvalue avoids copying the whole tree.
  return record::read_record_owned<OrderData>(value);
}
Result<DishItem> parse_dish_value(Json value) {
  return record::read_record_owned<DishItem>(value);
}
Result<std::vector<DishItem>> parse_dish_list_value(Json value) {
  std::vector<DishItem> list;
  // The list codec rejects a non-array with "a sequence" and stops at the first element that
  // fails; on failure only the error is returned.
  if (auto st = record::FieldCodec<std::vector<DishItem>>::from_json_owned(value, list); !st) {
    return Err{std::move(st).error()};
  }
  return list;
}

Result<DishItem> parse_dish_argument(const Json& value) {
  return record::read_record<DishItem>(value);
}
Result<std::vector<DishItem>> parse_dish_list_argument(const Json& value) {
  std::vector<DishItem> list;
  // The same reading as parse_dish_list_value, but strings are copied out of value instead of
  // moved, leaving the payload intact.
  if (auto st = record::FieldCodec<std::vector<DishItem>>::from_json(value, list); !st) {
    return Err{std::move(st).error()};
  }
  return list;
}

Result<OrderData> parse_order_argument(std::string_view command, std::string_view key,
                                       const Json& payload) {
  return record::parse_argument<OrderData>(payload, command, key);
}

Result<OrderData> read_order_argument(std::string_view command, std::string_view key,
                                      const Json& payload) {
  return record::read_argument<OrderData>(payload, command, key);
}

}  // namespace vantrel
