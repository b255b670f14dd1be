// Orders as the platform sends them in the end-to-end, soak and benchmark runs: a realistic
// order with Chinese text, its JSON forms (object for HTTPS answers, 37-element array for a
// pushed order) and the platform's answer envelopes.
#pragma once

#include <string>

#include "json/json.h"
#include "json/json_writer.h"
#include "model/order_data.h"
#include "model/order_model.h"

namespace vantrel::e2e {

// create_time lies in the past, so the receipt does not depend on the clock of the run.
inline OrderData sample_order(const std::string& order_id, int serial = 7) {
  OrderData o;
  o.order_id = order_id;
  o.rd_id = 7;
  o.user_id = "u-e2e";
  o.delivery_style = 1;
  o.delivery_type = 1;
  o.recipient_name = "王小明";
  o.recipient_address = "上海市 南京东路 100 号 5 楼";
  o.recipient_phone = "555-0188";
  o.rd_name = "川味小馆";
  o.rd_address = "1 Main St";
  o.rd_phone = "555-0100";
  o.dishes_count = 2;
  DishItem a;
  a.dishes_id = 11;
  a.dishes_name = "宫保鸡丁 Kung Pao Chicken";
  a.amount = 2;
  a.price = "25.00";
  a.unit_price = "12.50";
  a.remark = "少辣";
  DishItem b;
  b.dishes_id = 12;
  b.dishes_name = "酸辣汤";
  b.amount = 1;
  b.price = "6.80";
  b.unit_price = "6.80";
  b.dishes_describe = "大份";
  o.dishes_array = {a, b};
  o.sub_total = "31.80";
  o.tax_fee = "2.86";
  o.delivery_fee = "3.00";
  o.tip_fee = "4.00";
  o.total = "41.66";
  o.order_notes = "请多放餐具";
  o.serial_num = serial;
  o.create_time = "2024-03-05 18:30:00";
  o.delivery_time = "2024-03-05 19:00";
  return o;
}

// The 37 fields by position, as the platform pushes a complete order.
inline std::string order_array_text(const OrderData& order) {
  const Json object = order_to_value(order);  // named: items() only refers to it
  Json array = Json::array();
  for (const auto& [key, value] : object.items()) array.push_back(value);
  return write_compact(array);
}

inline std::string detail_answer(const OrderData& order) {
  Json answer = Json::object();
  answer["status_code"] = 200;
  answer["message"] = "ok";
  answer["data"] = order_to_value(order);
  return write_compact(answer);
}

inline std::string list_answer(const std::vector<OrderData>& orders) {
  Json answer = Json::object();
  answer["status_code"] = 200;
  answer["message"] = "ok";
  answer["data"] = Json::object();
  answer["data"]["items"] = orders_to_value(orders);
  return write_compact(answer);
}

inline std::string login_answer(const std::string& token, const std::string& user_id,
                                const std::string& username, int rd_id) {
  Json data = Json::object();
  data["token"] = token;
  data["username"] = username;
  data["user_id"] = user_id;
  data["role_id"] = 2;
  data["rd_id"] = rd_id;
  Json answer = Json::object();
  answer["status_code"] = 200;
  answer["message"] = "登录成功";
  answer["data"] = data;
  return write_compact(answer);
}

}  // namespace vantrel::e2e
