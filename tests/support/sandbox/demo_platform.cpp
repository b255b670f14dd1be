/*
 * Serves a scripted demo of the ordering platform: the constructor makes a random 32-character hex
 * token and the listed orders, message builds what the socket pushes as the n-th message, and
 * answer handles login and the two order queries, returning nullopt for every other path. All
 * orders come from specs(): its first kListed carts back the listed orders and the rest are cycled
 * through for pushed ones. build_order turns a cart into the platform's JSON order, computing
 * every amount in whole cents and formatting it with money, so the totals always add up to the
 * cent.
 */
#include "sandbox/demo_platform.h"

#include <cstdio>
#include <ctime>
#include <random>
#include <vector>

namespace vantrel::sandbox {

namespace {

using Json = nlohmann::ordered_json;
using std::chrono::minutes;
using std::chrono::system_clock;

// One cart line; build_order prices it as unit_cents times amount, so 2 × 950 gives a line price
// of "19.00".
struct DishSpec {
  long long id;
  const char* name;
  int amount;
  int unit_cents;
  const char* remark;
  const char* describe;
};

// build_order reads delivery_style, paystyle and tip_cents to decide which fees the total
// includes; the text fields are copied into the order unchanged.
struct OrderSpec {
  const char* customer;
  const char* phone;
  const char* email;
  int delivery_style;  // 1 delivery, 0 pickup
  int delivery_type;   // 2: an outside delivery service
  const char* doordash_id;
  const char* address;
  const char* distance;  // miles, as the platform sends it: a number
  int paystyle;          // 0 at the store, 1 online
  int tip_cents;
  const char* notes;
  std::vector<DishSpec> dishes;
};

// Three listed orders, then the carts the pushed orders cycle through.
const std::vector<OrderSpec>& specs() {
  // Built once, on the first call; position matters, since indices 0 to kListed-1 become the
  // listed orders and every later entry is a cart for pushed orders.
  static const std::vector<OrderSpec> all = {
      {"张伟",
       "555-0101",
       "zhang.wei@example.com",
       1,
       1,
       "",
       "旧金山 Stockton St 868 号 3 楼",
       "2.3",
       1,
       300,
       "请多放餐具",
       {{501, "宫保鸡丁 Kung Pao Chicken", 1, 1299, "少辣", ""},
        {502, "扬州炒饭 Yangzhou Fried Rice", 2, 950, "", ""}}},
      {"Maria Garcia",
       "555-0102",
       "maria.g@example.com",
       0,
       0,
       "",
       "",
       "",
       0,
       0,
       "",
       {{503, "麻婆豆腐 Mapo Tofu", 1, 1099, "", "大份 Large"},
        {504, "酸辣汤 Hot and Sour Soup", 1, 599, "加香菜", ""}}},
      {"李娜",
       "555-0103",
       "li.na@example.com",
       1,
       2,
       "DD-7F3K2Q",
       "1 Grant Ave, San Francisco",
       "4.8",
       1,
       500,
       "门口放下即可",
       {{505, "北京烤鸭（半只）Peking Duck (half)", 1, 2800, "", ""},
        {506, "葱油饼 Scallion Pancake", 2, 450, "", ""}}},
      {"王先生",
       "555-0110",
       "",
       1,
       1,
       "",
       "888 Clay St, San Francisco",
       "1.2",
       1,
       200,
       "不要葱 No scallions",
       {{501, "宫保鸡丁 Kung Pao Chicken", 1, 1299, "", ""},
        {507, "蒜蓉菜心 Garlic Choy Sum", 1, 999, "", ""}}},
      {"Tom Chen",
       "555-0111",
       "tom.chen@example.com",
       0,
       0,
       "",
       "",
       "",
       1,
       0,
       "",
       {{508, "小笼包 Soup Dumplings", 2, 895, "", "6 只/份"},
        {509, "珍珠奶茶 Bubble Tea", 1, 475, "少冰", ""}}},
      {"赵敏",
       "555-0112",
       "",
       1,
       1,
       "",
       "旧金山 Jackson St 1021 号",
       "3.6",
       0,
       0,
       "",
       {{510, "干炒牛河 Beef Chow Fun", 1, 1350, "", ""},
        {503, "麻婆豆腐 Mapo Tofu", 1, 1099, "", ""}}},
  };
  return all;
}
// Both the number of listed orders and the index in specs() where the pushed carts begin.
constexpr int kListed = 3;

// Splits the absolute value into units and a two-digit remainder and puts the sign in front, so
// 1299 gives "12.99", 5 gives "0.05" and -5 gives "-0.05".
std::string money(long long cents) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%lld.%02lld", cents < 0 ? "-" : "",
                (cents < 0 ? -cents : cents) / 100, (cents < 0 ? -cents : cents) % 100);
  return text;
}

// Uses localtime_r, so the text is in the machine's local time zone, as "YYYY-MM-DD HH:MM:SS".
std::string local_time(system_clock::time_point t) {
  std::time_t secs = system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&secs, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

// A percentage of an amount, rounded half up to the cent.
long long share(long long cents, int per_mille) {
  // per_mille is in thousandths, so 80 is 8 % and 35 is 3.5 %; adding 500 before the integer
  // division rounds half up for non-negative amounts, e.g. 3199 at 80 gives (255920 + 500) / 1000
  // = 256.
  return (cents * per_mille + 500) / 1000;
}

// For the first cart: sub_total 1299 + 2 × 950 = 3199, tax 256, delivery fee 399, online service
// 112, tip 300, so total 4266 and "total" reads "42.66"; dishes_count is 3 and dishes_id_list
// "501,502".
Json build_order(const OrderSpec& spec, const std::string& id, int serial,
                 system_clock::time_point placed) {
  Json dishes = Json::array();
  long long sub_total = 0;
  int count = 0;
  std::string id_list;
  for (const auto& d : spec.dishes) {
    long long line = static_cast<long long>(d.unit_cents) * d.amount;
    sub_total += line;
    count += d.amount;
    if (!id_list.empty()) id_list += ',';
    id_list += std::to_string(d.id);
    dishes.push_back(Json{{"dishes_id", d.id},
                          {"dishes_name", d.name},
                          {"amount", d.amount},
                          {"price", money(line)},
                          {"unit_price", money(d.unit_cents)},
                          {"remark", d.remark},
                          {"dishes_describe", d.describe},
                          {"dishes_series_id", 1},
                          {"image_url", ""},
                          {"dishes_specs_id", nullptr}});
  }
  const bool delivery = spec.delivery_style == 1;
  const long long tax = share(sub_total, 80);  // 8 %
  const long long delivery_fee = delivery ? 399 : 0;
  const bool online = spec.paystyle == 1;
  const long long service = online ? share(sub_total, 35) : 0;  // 3.5 % on online payments
  // Fees that do not apply are 0 rather than left out, so pickup or pay-at-store orders still
  // carry every field, with "0.00" amounts.
  const long long total = sub_total + tax + delivery_fee + service + spec.tip_cents;
  // The key order matters: ordered_json keeps insertion order, and message sends a pushed order as
  // the values in this order with no names.
  return Json{{"order_id", id},
              {"rd_id", kDemoRestaurantId},
              {"user_id", kDemoUserId},
              {"order_status", 1},
              {"paystyle", spec.paystyle},
              {"delivery_style", spec.delivery_style},
              {"delivery_type", spec.delivery_type},
              {"doordash_id", spec.doordash_id},
              {"recipient_name", spec.customer},
              {"recipient_address", spec.address},
              {"recipient_phone", spec.phone},
              {"recipient_distance", spec.distance},
              {"rd_name", "金龙餐厅 Golden Dragon"},
              {"rd_address", "88 Market St, San Francisco"},
              {"rd_phone", "555-0188"},
              {"dishes_count", count},
              {"dishes_id_list", id_list},
              {"dishes_array", std::move(dishes)},
              {"discount_total", "0.00"},
              {"exemption", "0.00"},
              {"sub_total", money(sub_total)},
              {"user_commission", "0.00"},
              {"tax_rate", "0.08"},
              {"tax_fee", money(tax)},
              {"delivery_fee", money(delivery_fee)},
              {"convenience_rate", online ? "0.035" : "0"},
              {"convenience_fee", money(service)},
              {"retail_delivery_fee", "0.00"},
              {"tip_fee", money(spec.tip_cents)},
              {"total", money(total)},
              {"cloud_print", 0},
              {"order_notes", spec.notes},
              {"serial_num", serial},
              {"order_pdf_url", ""},
              {"user_email", spec.email},
              {"create_time", local_time(placed)},
              {"delivery_time", local_time(placed + minutes(delivery ? 45 : 20))}};
}

// Every scripted reply has HTTP status 200; success or refusal is told only by status_code in the
// body.
ScriptedReply json_reply(const Json& answer) {
  return ScriptedReply{200, answer.dump()};
}

// A refusal has data null, so a client has to check status_code before reading data.
ScriptedReply refusal(int code, const char* message) {
  return json_reply(Json{{"status_code", code}, {"message", message}, {"data", nullptr}});
}

}  // namespace

// orders_ starts as an empty JSON array so that push_back adds elements instead of turning it into
// another type.
DemoPlatform::DemoPlatform(system_clock::time_point now) : orders_(Json::array()) {
  std::random_device random;
  static constexpr char kHex[] = "0123456789abcdef";
  // Each character is one of the 16 in kHex, picked by random() % 16; the token changes with every
  // DemoPlatform, so a token from an earlier instance is refused.
  for (int i = 0; i < 32; ++i) token_.push_back(kHex[random() % 16]);
  // Listed orders get ids DEMO1001 to DEMO1003 and serials 1 to 3, placed 12, 8 and 4 minutes
  // before now, so the last one is the newest.
  for (int i = 0; i < kListed; ++i)
    orders_.push_back(build_order(specs()[i], "DEMO100" + std::to_string(i + 1), i + 1,
                                  now - minutes(12 - 4 * i)));
}

// Messages 1 to kListed are only notices naming a listed order; every higher n is a whole new
// order built at now.
DemoMessage DemoPlatform::message(int n, system_clock::time_point now) const {
  if (n >= 1 && n <= kListed) {
    const std::string id = orders_[n - 1]["order_id"];
    return {Json{{"type", "order"}, {"data", {{"order_id", id}}}}.dump(),
            "a new-order notice for " + id + " (the page fetches the order and prints it)"};
  }
  const auto& carts = specs();
  const std::size_t pushed = carts.size() - kListed;
  // The pushed carts cycle: n = 4 uses specs()[3], n = 6 uses specs()[5], and n = 7 wraps back to
  // specs()[3], with id "DEMO2007".
  const OrderSpec& spec = carts[kListed + static_cast<std::size_t>(n - kListed - 1) % pushed];
  const std::string id = "DEMO" + std::to_string(2000 + n);
  // The platform pushes a whole order in its array form (the fields by position); an object
  // with an order id would count as a mere notice.
  const Json order = build_order(spec, id, n, now);
  Json by_position = Json::array();
  // items() walks the ordered object in insertion order, so each value lands at the position of
  // its key in build_order.
  for (const auto& field : order.items()) by_position.push_back(field.value());
  return {by_position.dump(),
          "the whole order " + id + " (the program prints it itself and lists it on the page)"};
}

// Login needs POST with a JSON body whose username and password match the demo constants exactly;
// the order paths also need the token, and any other path gives nullopt.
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
  // The authorization header must equal the bare token exactly; any prefix or a missing header
  // gets a 401 refusal.
  if (request.header("authorization") != token_) return refusal(401, "登录已过期，请重新登录");
  if (detail) {
    // A missing id query parameter becomes an empty string, which matches no order and so gets the
    // 404 refusal.
    auto id = request.query_param("id").value_or("");
    for (const auto& o : orders_)
      if (o["order_id"] == id)
        return json_reply(Json{{"status_code", 200}, {"message", "success"}, {"data", o}});
    return refusal(404, "订单不存在");
  }
  // Newest first, as the platform lists them.
  Json newest_first = Json::array();
  // orders_ holds the oldest first, so walking it backwards gives the newest first.
  for (auto it = orders_.rbegin(); it != orders_.rend(); ++it) newest_first.push_back(*it);
  // total counts all the orders and items lists them all; no paging parameter is read.
  return json_reply(Json{{"status_code", 200},
                         {"message", "success"},
                         {"data", {{"total", orders_.size()}, {"items", newest_first}}}});
}

}  // namespace vantrel::sandbox
