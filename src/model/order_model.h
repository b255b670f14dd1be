// What the rest of the program uses of the order record: field matching, the expected-kind
// texts, deep copies, the writers (value tree and compact text) and the readers (from JSON
// text, from a platform answer's parsed value, from a page command's argument).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "json/json.h"
#include "model/order_data.h"

namespace vantrel {

inline constexpr std::size_t kOrderFieldCount = 37;
inline constexpr std::size_t kDishFieldCount = 10;

// The position of the field named exactly `key` (0 `order_id` .. 36 `delivery_time`), or 37.
std::size_t match_order_field(std::string_view key);
// The same for DishItem: 0 `dishes_id` .. 9 `dishes_specs_id`, or 10.
std::size_t match_dish_field(std::string_view key);
// Append "struct OrderData" / "struct DishItem" to a message being formatted.
void describe_order_expected(std::string& out);
void describe_dish_expected(std::string& out);

// Independent deep copies.
OrderData clone_order(const OrderData& source);
std::vector<DishItem> clone_dish_list(const std::vector<DishItem>& source);

// Writers: every member, always, in declaration order.
Json order_to_value(const OrderData& order);
Json dish_to_value(const DishItem& dish);
Json orders_to_value(const std::vector<OrderData>& orders);  // a JSON array, list order
void write_order_json(const OrderData& order, std::string& out);
void write_dish_json(const DishItem& dish, std::string& out);
// The compact JSON text of the `new-order` event's payload.
std::string order_event_payload(const OrderData& order);

// From JSON text: one order (object or array form), only white space around it; errors
// carry " at line L column C".
Result<OrderData, JsonError> parse_order_text(std::string_view text);

// From a parsed value taken over (a platform answer's `data` or one of its `items`).
Result<OrderData> parse_order_value(Json value);
Result<DishItem> parse_dish_value(Json value);
Result<std::vector<DishItem>> parse_dish_list_value(Json value);

// From a value inside a command payload, read in place (the payload is left unchanged).
Result<DishItem> parse_dish_argument(const Json& value);
Result<std::vector<DishItem>> parse_dish_list_argument(const Json& value);
// The member `key` of the payload as an order; the bare reason on failure.
Result<OrderData> parse_order_argument(std::string_view command, std::string_view key,
                                       const Json& payload);
// The same, failures worded "invalid args `{key}` for command `{command}`: {reason}".
Result<OrderData> read_order_argument(std::string_view command, std::string_view key,
                                      const Json& payload);

}  // namespace vantrel
