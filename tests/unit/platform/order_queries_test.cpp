// The order queries against the sandbox platform: the request as sent, every outcome row with
// its exact text, and the console lines.
#include "platform/order_queries.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "json/json_writer.h"
#include "model/order_model.h"
#include "platform_fixture.h"

namespace vantrel::platform {
namespace {

using sandbox::ScriptedReply;
using namespace std::chrono_literals;

// Registered with secret() in SetUp. The console transcripts show only whether a token is set,
// never its value.
constexpr const char* kToken = "tok-SECRET-query-77";

// An order with the 19 required fields (and one dish line).
Json order_json(const std::string& id, const std::string& name = "王芳") {
  // A dish line with dishes_specs_id null; the order still parses with it.
  Json dish = {{"dishes_id", 9},        {"dishes_name", "红烧肉"},
               {"amount", 1},           {"price", "8.00"},
               {"unit_price", "8.00"},  {"remark", ""},
               {"dishes_describe", ""}, {"dishes_series_id", 1},
               {"image_url", ""},       {"dishes_specs_id", nullptr}};
  // order_json is the object form, which both the detail and the list queries accept.
  return Json{{"order_id", id},
              {"rd_id", 42},
              {"user_id", "u-1"},
              {"order_status", 2},
              {"paystyle", 1},
              {"delivery_style", 1},
              {"delivery_type", 0},
              {"recipient_name", name},
              {"recipient_phone", "555"},
              {"rd_name", "金龙"},
              {"rd_address", "88 St"},
              {"rd_phone", "556"},
              {"dishes_count", 1},
              {"dishes_array", Json::array({dish})},
              {"sub_total", "8.00"},
              {"tax_fee", "0.64"},
              {"total", "8.64"},
              {"create_time", "2026-12-14 10:00:00"},
              {"delivery_time", "2026-12-14 10:30:00"}};
}

// The same order in the array form: the 37 fields by position.
Json order_array(const std::string& id) {
  // Parses the object into the model and writes it back, then takes the values in order. The list
  // query accepts this array form as an item, but the detail query reports it as empty data.
  auto order = parse_order_value(order_json(id));
  EXPECT_TRUE(order.ok());
  Json array = Json::array();
  const Json object = order_to_value(*order);
  for (const auto& value : object) array.push_back(value);
  return array;
}

// code is a Json, so the cases can pass 200.0 or "200". Neither counts as the integer 200, and
// both are reported with code 0.
std::string answer(const Json& data, const Json& code = 200, const char* message = "ok") {
  Json a = {{"status_code", code}, {"message", message}, {"data", data}};
  return write_compact(a);
}

class OrderQueriesTest : public testing::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    secret(kToken);
  }

  // An empty host means the sandbox. With no arguments the call fetches order A1 for u-1 with a
  // 5-second limit.
  Result<OrderData> detail(std::string user = "u-1", std::string order = "A1",
                           std::string token = kToken, std::chrono::milliseconds limit = 5s,
                           std::string host = {}) {
    QueryOptions options{host.empty() ? sandbox_.host() : host, limit};
    return testing::run_task(rt_, get_order_detail(user, order, token, options));
  }

  // Always asks for page 1 with 10 items per page.
  Result<std::vector<OrderData>> list(std::int32_t rd_id = 42, std::string user = "u-1",
                                      std::chrono::milliseconds limit = 5s) {
    QueryOptions options{sandbox_.host(), limit};
    return testing::run_task(rt_, get_order_list(user, rd_id, kToken, 1, 10, options));
  }
};

// The space, &, = and # and the CJK character in the ids are percent-encoded as UTF-8 bytes, so
// they cannot split into extra parameters. query_param decodes them back unchanged. The token goes
// out raw in the authorization header.
TEST_F(OrderQueriesTest, DetailSendsTheEncodedQueryAndTheRawToken) {
  sandbox_.script("/app/v1/order/get_by_id", {200, answer(order_json("A 1&x"))});
  auto order = detail("u 1&id=#中", "A 1&x");
  ASSERT_TRUE(order.ok()) << order.error();
  EXPECT_EQ(order->order_id, "A 1&x");
  EXPECT_EQ(order->recipient_name, "王芳");
  auto reqs = sandbox_.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "GET");
  EXPECT_EQ(reqs[0].query, "user_id=u%201%26id%3D%23%E4%B8%AD&id=A%201%26x");
  EXPECT_EQ(reqs[0].query_param("user_id"), "u 1&id=#中");
  EXPECT_EQ(reqs[0].query_param("id"), "A 1&x");
  EXPECT_EQ(reqs[0].header("authorization"), kToken);
  EXPECT_EQ(reqs[0].body, "");

  // The whole transcript is compared exactly. The logged URL is the encoded one, and the logged
  // body is the answer verbatim.
  std::string console = finish_capture();
  const std::string url = "https://" + sandbox_.host() +
                          "/app/v1/order/get_by_id?user_id=u%201%26id%3D%23%E4%B8%AD&id=A%201%26x";
  const std::string expected =
      "🔍 [API] 开始获取订单详情\n"
      "🔍 [API] 用户ID: u 1&id=#中\n"
      "🔍 [API] 订单ID: A 1&x\n"
      "🔍 [API] Token: 已设置\n"
      "📡 [API] 请求订单详情URL: " +
      url +
      "\n"
      "📡 [API] 响应状态码: 200 OK\n"
      "📄 [API] 订单详情API响应: " +
      answer(order_json("A 1&x")) +
      "\n"
      "📊 [API] API状态码: 200\n"
      "✅ [API] 订单数据存在，开始解析...\n"
      "✅ [API] 订单解析成功: A 1&x\n";
  EXPECT_EQ(console, expected);
}

// An empty token is not refused. It is sent as an empty header and logged as empty.
TEST_F(OrderQueriesTest, AnEmptyTokenGoesOutAsAnEmptyHeader) {
  sandbox_.script("/app/v1/order/get_by_id", {200, answer(order_json("A1"))});
  ASSERT_TRUE(detail("u", "A1", "").ok());
  EXPECT_EQ(sandbox_.requests().at(0).header("authorization"), "");
  EXPECT_NE(finish_capture().find("🔍 [API] Token: 空\n"), std::string::npos);
}

struct DetailCase {
  int http_status;
  std::string body;
  std::string error;
};

// The cases show the order of the checks. HTTP status comes first, so a 500 fails even with a
// valid body. Then the JSON is read, then status_code must be the integer 200, then data must be
// an object, and only then are its fields parsed. "[]" and "null" carry no message, so they get
// the default text.
TEST_F(OrderQueriesTest, DetailFailuresHaveTheirTexts) {
  const std::vector<DetailCase> cases = {
      {500, answer(order_json("A1")), "订单详情API请求失败: 500 Internal Server Error"},
      {404, "", "订单详情API请求失败: 404 Not Found"},
      {204, "", "解析订单JSON失败: EOF while parsing a value at line 1 column 0"},
      {200, "<html></html>", "解析订单JSON失败: expected value at line 1 column 1"},
      {200, answer(order_json("A1"), 200.0, "m"), "获取订单详情失败 (0): m"},
      {200, answer(order_json("A1"), "200", "m"), "获取订单详情失败 (0): m"},
      {200, R"({"message":"m","data":{}})", "获取订单详情失败 (0): m"},
      {200, "[]", "获取订单详情失败 (0): 未知错误"},
      {200, "null", "获取订单详情失败 (0): 未知错误"},
      {200, answer(nullptr, -5, "x"), "获取订单详情失败 (-5): x"},
      {200, R"({"status_code":200,"message":"ok"})", "订单数据为空"},
      {200, answer(nullptr), "订单数据为空"},
      {200, answer(Json::array()), "订单数据为空"},
      {200, answer("order"), "订单数据为空"},
      {200, answer(order_array("A1")), "订单数据为空"},
      {200, answer(Json::object()), "解析订单数据失败: missing field `order_id`"},
      {200, answer([] {
         Json o = order_json("A1");
         o["rd_id"] = "42";
         return o;
       }()),
       "解析订单数据失败: invalid type: string \"42\", expected i32"},
      {200, answer([] {
         Json o = order_json("A1");
         o["dishes_array"][0].erase("dishes_name");
         return o;
       }()),
       "解析订单数据失败: missing field `dishes_name`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    sandbox_.script("/app/v1/order/get_by_id", {c.http_status, c.body});
    auto r = detail();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.error);
  }
  // Fragments are searched for because the full transcript of all the cases is long. The
  // empty-data line is followed by the data as written, here null.
  std::string console = finish_capture();
  EXPECT_NE(console.find("❌ [API] HTTP请求失败，状态码: 500 Internal Server Error\n"),
            std::string::npos);
  EXPECT_NE(console.find("❌ [API] 获取订单详情失败: -5 - x\n"), std::string::npos);
  EXPECT_NE(console.find("❌ [API] 订单数据为空或格式错误\n❌ [API] data字段内容: null\n"),
            std::string::npos);
  EXPECT_NE(console.find("❌ [API] 解析订单数据失败: missing field `order_id`\n"
                         "❌ [API] 原始数据: {}\n"),
            std::string::npos);
}

TEST_F(OrderQueriesTest, TransportFailuresUseTheSendAndBodyTexts) {
  // The error names the step that ran out, reading the response, and the limit in milliseconds.
  sandbox_.script("/app/v1/order/get_by_id", ScriptedReply{.stall = true});
  auto stalled = detail("u", "A1", kToken, 2500ms);  // time enough to connect on a busy machine
  ASSERT_FALSE(stalled.ok());
  EXPECT_EQ(stalled.error(),
            "请求订单详情失败: read response: no answer within the time limit of 2500 ms");

  sandbox_.script("/app/v1/order/get_by_rd_two", ScriptedReply{.stall = true});
  auto list_stalled = list(42, "u", 2500ms);
  ASSERT_FALSE(list_stalled.ok());
  EXPECT_EQ(list_stalled.error(),
            "请求订单列表失败: read response: no answer within the time limit of 2500 ms");

  // A reply that is cut off during its body. Only the prefix of the body-reading error is checked.
  sandbox_.script("/app/v1/order/get_by_id", ScriptedReply{200, answer(order_json("A1")),
                                                           "application/json", 0ms, false, true});
  auto dropped = detail();
  ASSERT_FALSE(dropped.ok());
  EXPECT_EQ(dropped.error().rfind("读取订单响应失败: read response body: ", 0), 0u)
      << dropped.error();

  // CR LF in the token is refused before anything is sent. The request count then stays at three.
  auto smuggled = detail("u", "A1", "tok\r\nx-admin: 1");
  ASSERT_FALSE(smuggled.ok());
  EXPECT_EQ(smuggled.error(), "请求订单详情失败: invalid value for header `authorization`");
  EXPECT_EQ(sandbox_.requests().size(), 3u);  // the two stalled and the dropped one only

  sandbox::SandboxPlatform other({certs_ / "wrong-host.pem", certs_ / "wrong-host.key"});
  ASSERT_FALSE(other.start());
  auto wrong = detail("u", "A1", kToken, 5s, other.host());
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error().rfind("请求订单详情失败: TLS handshake with 127.0.0.1: ", 0), 0u)
      << wrong.error();
  // The handshake failed, so no request, and with it no token, reached the other server.
  EXPECT_TRUE(other.requests().empty());  // the token never left the program
}

// The fault this guards against: eight fetches the platform accepted and never answered held
// every place in flight, and the notices behind them waited half a minute for their orders.
TEST_F(OrderQueriesTest, DetailFetchesLeftHangingHoldBackNoOtherOrder) {
  // The agent goes into every fetch's options, so the hanging fetches and the later one share its
  // in-flight places.
  auto agent = std::make_shared<HttpsAgent>();  // as the program makes it
  const std::size_t hanging = 16;               // twice the places the program once had
  // The limit must exceed the number of hanging fetches; otherwise the later fetch waiting would
  // be expected, not a fault.
  ASSERT_GT(agent->in_flight_limit(), hanging);
  // Long enough that a fetch still waiting on it is the fault, not a slow machine.
  const std::chrono::milliseconds no_limit_in_sight = 10min;
  auto start = [&](std::string order_id) {
    return boost::asio::co_spawn(
        rt_.executor(),
        testing::as_optional(get_order_detail("u-1", std::move(order_id), kToken,
                                              {sandbox_.host(), no_limit_in_sight, agent})),
        boost::asio::use_future);
  };
  std::vector<std::future<std::optional<Result<OrderData>>>> hung;
  for (std::size_t i = 0; i < hanging; ++i) {
    sandbox_.script("/app/v1/order/get_by_id", ScriptedReply{.stall = true});
    hung.push_back(start("H" + std::to_string(i)));
  }
  // Waits up to 6,000 × 10 ms, that is 60 seconds, for all 16 stalled requests to reach the
  // sandbox.
  for (int i = 0; i < 6000 && sandbox_.requests().size() < hanging; ++i)
    std::this_thread::sleep_for(10ms);
  ASSERT_EQ(sandbox_.requests().size(), hanging)
      << "fetches behind the first hanging ones never reached the platform";

  // The answered fetch must finish while all 16 are still hanging.
  sandbox_.script("/app/v1/order/get_by_id", {200, answer(order_json("A2"))});
  auto behind = start("A2");
  ASSERT_EQ(behind.wait_for(120s), std::future_status::ready)
      << "a fetch behind the hanging ones did not get through";
  auto order = std::move(*behind.get());
  ASSERT_TRUE(order.ok()) << order.error();
  EXPECT_EQ(order->order_id, "A2");

  // Releases the stalled requests. Each of them then fails while reading its response.
  sandbox_.end_stalls();
  for (auto& call : hung) {
    ASSERT_EQ(call.wait_for(120s), std::future_status::ready);
    auto r = std::move(*call.get());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().rfind("请求订单详情失败: read response: ", 0), 0u) << r.error();
  }
}

// The parameters go out in a fixed order, and a negative rd_id is sent unchanged.
TEST_F(OrderQueriesTest, ListSendsItsQueryInOrder) {
  sandbox_.script("/app/v1/order/get_by_rd_two", {200, answer({{"items", Json::array()}})});
  ASSERT_TRUE(list(-1, "a b&c").ok());
  auto reqs = sandbox_.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].query, "user_id=a%20b%26c&rd_id=-1&page=1&per_page=10");
  EXPECT_EQ(reqs[0].query_param("user_id"), "a b&c");
  EXPECT_EQ(reqs[0].header("authorization"), kToken);
}

// The integer item is logged and skipped, while the object and array forms both parse. The console
// numbers items from 1 and shows the total with a dollar sign.
TEST_F(OrderQueriesTest, ListSkipsItemsThatDoNotReadAndSummarises) {
  Json items = Json::array({5, order_json("B2", "Ann"), order_array("C3")});
  sandbox_.script("/app/v1/order/get_by_rd_two", {200, answer({{"items", items}})});
  auto orders = list();
  ASSERT_TRUE(orders.ok()) << orders.error();
  ASSERT_EQ(orders->size(), 2u);
  EXPECT_EQ((*orders)[0].order_id, "B2");
  EXPECT_EQ((*orders)[1].order_id, "C3");
  std::string console = finish_capture();
  for (const char* expected : {
           "✅ [ORDER_LIST] items字段存在，数量: 3\n",
           "🔍 [ORDER_LIST] 解析订单 1/3\n"
           "❌ [ORDER_LIST] 订单解析失败 1: invalid type: integer `5`, expected struct OrderData\n"
           "❌ [ORDER_LIST] 原始订单数据: 5\n"
           "🔍 [ORDER_LIST] 解析订单 2/3\n"
           "✅ [ORDER_LIST] 订单解析成功: B2\n",
           "✅ [ORDER_LIST] 成功解析 2 个订单\n"
           "📋 [ORDER_LIST] 订单 1: ID=B2, 客户=Ann, 状态=2, 总额=$8.64\n"
           "📋 [ORDER_LIST] 订单 2: ID=C3, 客户=王芳, 状态=2, 总额=$8.64\n",
           "📝 [ORDER_LIST] API消息: ok\n",
       })
    EXPECT_NE(console.find(expected), std::string::npos) << expected;
}

struct ListCase {
  int http_status;
  std::string body;
  // Each case's error and console fragment are checked separately: error against the returned
  // result, console as a piece of the whole transcript.
  std::string error;    // empty: an empty list
  std::string console;  // a piece of the console output
};

// Unlike the detail query, a missing or non-object data, or an items that is not an array, gives
// an empty list rather than an error. An HTTP failure, unreadable JSON or a status_code other than
// the integer 200 are still errors.
TEST_F(OrderQueriesTest, ListOutcomes) {
  const std::vector<ListCase> cases = {
      {500, "", "订单API请求失败: 500 Internal Server Error",
       "❌ [ORDER_LIST] HTTP请求失败，状态码: 500 Internal Server Error\n"},
      {200, "", "解析订单JSON失败: EOF while parsing a value at line 1 column 0",
       "❌ [ORDER_LIST] 解析JSON失败: EOF while parsing a value at line 1 column 0\n"},
      {200, answer(nullptr, -5, "x"), "获取订单失败 (-5): x",
       "📝 [ORDER_LIST] API消息: x\n❌ [ORDER_LIST] API返回错误状态码: -5 - x\n"},
      {200, R"({"status_code":"200"})", "获取订单失败 (0): 未知错误",
       "❌ [ORDER_LIST] API返回错误状态码: 0 - 未知错误\n"},
      {200, R"({"status_code":200,"message":"ok"})", "",
       "⚠️ [ORDER_LIST] data字段不存在或不是对象\n🔍 [ORDER_LIST] "
       "data字段类型: "
       "Null\n"},
      {200, answer(Json::array({1, "a\"b", true, 2.5})), "",
       "🔍 [ORDER_LIST] data字段类型: Array [Number(1), String(\"a\\\"b\"), Bool(true), "
       "Number(2.5)]\n"},
      {200, answer(Json::object()), "",
       "⚠️ [ORDER_LIST] items字段不存在或不是数组\n🔍 [ORDER_LIST] "
       "data字段所有键: "
       "[]\n"},
      {200, answer({{"items", nullptr}, {"total", 3}}), "",
       "🔍 [ORDER_LIST] data字段内容: {\n  \"items\": null,\n  \"total\": 3\n}\n"
       "⚠️ [ORDER_LIST] items字段不存在或不是数组\n"
       "🔍 [ORDER_LIST] data字段所有键: [\"items\", \"total\"]\n"},
      {200, answer({{"items", Json::array()}}), "",
       "✅ [ORDER_LIST] items字段存在，数量: 0\n✅ [ORDER_LIST] 成功解析 0 个订单\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    sandbox_.script("/app/v1/order/get_by_rd_two", {c.http_status, c.body});
    auto r = list();
    // An empty error means success with an empty list.
    if (c.error.empty()) {
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_TRUE(r->empty());
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), c.error);
    }
  }
  std::string console = finish_capture();
  // Every case's fragment must appear somewhere in the combined transcript of all the cases.
  for (const auto& c : cases) EXPECT_NE(console.find(c.console), std::string::npos) << c.console;
}

}  // namespace
}  // namespace vantrel::platform
