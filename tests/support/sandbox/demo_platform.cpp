#include "sandbox/demo_platform.h"

#include <nlohmann/json.hpp>
#include <random>

namespace vantrel::sandbox {

namespace {

using Json = nlohmann::ordered_json;

Json dish(long long id, const char* name, int amount, const char* price, const char* remark) {
  return Json{{"dishes_id", id},       {"dishes_name", name},
              {"amount", amount},      {"price", price},
              {"unit_price", price},   {"remark", remark},
              {"dishes_describe", ""}, {"dishes_series_id", 1},
              {"image_url", ""},       {"dishes_specs_id", nullptr}};
}

Json order(const char* id, int status, const char* name, const char* phone, Json dishes,
           const char* sub_total, const char* total, const char* notes, int serial) {
  int count = static_cast<int>(dishes.size());
  return Json{{"order_id", id},
              {"rd_id", kDemoRestaurantId},
              {"user_id", kDemoUserId},
              {"order_status", status},
              {"paystyle", 1},
              {"delivery_style", 1},
              {"delivery_type", 1},
              {"doordash_id", ""},
              {"recipient_name", name},
              {"recipient_address", "123 Main St, Springfield"},
              {"recipient_phone", phone},
              {"recipient_distance", "2.3"},
              {"rd_name", "金龙餐厅 Golden Dragon"},
              {"rd_address", "88 Market St"},
              {"rd_phone", "555-0188"},
              {"dishes_count", count},
              {"dishes_id_list", ""},
              {"dishes_array", std::move(dishes)},
              {"discount_total", "0.00"},
              {"exemption", "0.00"},
              {"sub_total", sub_total},
              {"user_commission", "0.00"},
              {"tax_rate", "0.08"},
              {"tax_fee", "1.20"},
              {"delivery_fee", "3.99"},
              {"convenience_rate", "0"},
              {"convenience_fee", "0.00"},
              {"retail_delivery_fee", "0.00"},
              {"tip_fee", "2.00"},
              {"total", total},
              {"cloud_print", 0},
              {"order_notes", notes},
              {"serial_num", serial},
              {"order_pdf_url", ""},
              {"user_email", "guest@example.com"},
              {"create_time", "2026-12-14 11:30:00"},
              {"delivery_time", "2026-12-14 12:15:00"}};
}

const Json& demo_orders() {
  static const Json orders = Json::array({
      order("DEMO1001", 1, "张伟", "555-0101",
            Json::array({dish(501, "宫保鸡丁 Kung Pao Chicken", 1, "12.99", "少辣"),
                         dish(502, "扬州炒饭", 2, "9.50", "")}),
            "31.99", "39.18", "请多放餐具", 1),
      order("DEMO1002", 2, "Maria Garcia", "555-0102",
            Json::array({dish(503, "麻婆豆腐 Mapo Tofu", 1, "10.99", ""),
                         dish(504, "酸辣汤", 1, "5.99", "加香菜")}),
            "16.98", "24.17", "", 2),
      order("DEMO1003", 1, "李娜", "555-0103",
            Json::array({dish(505, "北京烤鸭（半只）", 1, "28.00", "")}), "28.00", "35.19",
            "门口放下即可", 3),
  });
  return orders;
}

ScriptedReply json_reply(const Json& answer) {
  return ScriptedReply{200, answer.dump()};
}

ScriptedReply refusal(int code, const char* message) {
  return json_reply(Json{{"status_code", code}, {"message", message}, {"data", nullptr}});
}

}  // namespace

DemoPlatform::DemoPlatform() {
  std::random_device random;
  static constexpr char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 32; ++i) token_.push_back(kHex[random() % 16]);
}

std::optional<ScriptedReply> DemoPlatform::answer(const RecordedRequest& request) const {
  if (request.path == "/app/v1/login" && request.method == "POST") {
    Json body = Json::parse(request.body, nullptr, false);
    if (!body.is_object() || body.value("username", "") != kDemoUsername ||
        body.value("password", "") != kDemoPasswordBase64)
      return refusal(401, "用户名或密码错误");
    return json_reply(Json{{"status_code", 200},
                           {"message", "success"},
                           {"data",
                            {{"token", token_},
                             {"username", kDemoUsername},
                             {"user_id", kDemoUserId},
                             {"role_id", 2},
                             {"rd_id", kDemoRestaurantId}}}});
  }
  bool detail = request.path == "/app/v1/order/get_by_id";
  bool list = request.path == "/app/v1/order/get_by_rd_two";
  if (!detail && !list) return std::nullopt;
  if (request.header("authorization") != token_) return refusal(401, "登录已过期，请重新登录");
  const Json& orders = demo_orders();
  if (detail) {
    auto id = request.query_param("id").value_or("");
    for (const auto& o : orders)
      if (o["order_id"] == id)
        return json_reply(Json{{"status_code", 200}, {"message", "success"}, {"data", o}});
    return refusal(404, "订单不存在");
  }
  return json_reply(Json{{"status_code", 200},
                         {"message", "success"},
                         {"data", {{"total", orders.size()}, {"items", orders}}}});
}

}  // namespace vantrel::sandbox
