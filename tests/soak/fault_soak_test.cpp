// Faults from outside: hostile WebSocket messages, hostile platform answers, and a printer
// queue deleted while orders print. Nothing crashes, each gives the clear outcome the program
// promises, and the next order still prints.
#include <random>
#include <set>
#include <utility>

#include "platform/login.h"
#include "platform/order_queries.h"
#include "printing/receipt_builder.h"
#include "soak/soak_support.h"

namespace vantrel::soak {
namespace {

template <class T>
runtime::Task<std::optional<T>> as_optional(runtime::Task<T> task) {
  co_return co_await std::move(task);
}

template <class T>
T run_task(runtime::Runtime& rt, runtime::Task<T> task) {
  auto future = asio::co_spawn(rt.executor(), as_optional(std::move(task)), asio::use_future);
  return std::move(*future.get());
}

std::vector<std::string> statuses(const EventLog& events) {
  std::vector<std::string> out;
  for (const auto& p : events.payloads("websocket-status")) out.push_back(Json::parse(p));
  return out;
}

class FaultSoak : public SoakTest {
 protected:
  // Pushes a complete order and expects its receipt on the 80 mm queue.
  void expect_next_order_prints(e2e::CaptureDir& q80, const std::string& id) {
    const OrderData order = e2e::sample_order(id, 5);
    ASSERT_TRUE(eventually([&] { return ws->send_text(e2e::order_array_text(order)); }, 60s));
    ASSERT_TRUE(eventually([&] { return q80.pending() >= 1; }, 60s)) << id << " not printed";
    auto jobs = q80.take();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0], *format_receipt(order, 80, 0)) << id;
  }
};

TEST_F(FaultSoak, HostileMessagesLeaveTheConnectionWorking) {
  printers->set({{kQueue80, 80, true, true, 0}});
  e2e::CaptureDir q80(capture(), kQueue80);
  start_task();
  ASSERT_TRUE(ws->wait_for_sessions(1, 60s));

  // Binary garbage: ignored, no event, same connection.
  std::string garbage(64 * 1024, '\0');
  std::mt19937 rng(7);
  for (auto& c : garbage) c = static_cast<char>(rng());
  ASSERT_TRUE(ws->send_binary(garbage));
  expect_next_order_prints(q80, "BIN-0001");
  EXPECT_EQ(events->count("order-error"), 0u);

  // 10,000 nested brackets: deeper than the reader allows, so not JSON; no id in it either.
  const std::string nested = std::string(10000, '[') + std::string(10000, ']');
  ASSERT_TRUE(ws->send_text(nested));
  ASSERT_TRUE(eventually([&] { return events->count("order-error") == 1; }, 60s));
  // The page is shown the message's beginning; the console keeps all of it.
  EXPECT_EQ(Json::parse(events->payloads("order-error")[0]).get<std::string>(),
            "无法解析WebSocket消息: " + nested.substr(0, 200) + "…");
  EXPECT_EQ(lines.count_prefix("❌ 无法解析WebSocket消息JSON: [[[["), 1u);
  expect_next_order_prints(q80, "NEST-0001");

  // A 16 MB text message without an order id: handled as text like any other, and what reaches
  // the page stays small.
  const std::string big(16 * 1024 * 1024, 'x');
  ASSERT_TRUE(ws->send_text(big));
  ASSERT_TRUE(eventually([&] { return events->count("order-error") == 2; }, 120s))
      << "statuses: " << write_compact(Json(statuses(*events)));
  EXPECT_EQ(events->payloads("order-error")[1],
            write_compact(Json("无法解析WebSocket消息: " + big.substr(0, 200) + "…")));
  expect_next_order_prints(q80, "BIG-0001");
  EXPECT_EQ(ws->session_count(), 1u) << "none of these should have cost the connection";

  // Invalid UTF-8 in a text frame breaks the WebSocket protocol: the read fails, the task
  // reports it and connects again, and orders print on the new connection.
  ASSERT_TRUE(
      ws->send_text("{\"type\":\"order\",\"data\":{\"order_id\":\"A\xff\xfe"
                    "B\"}}"));
  ASSERT_TRUE(ws->wait_for_sessions(2, 60s));
  const auto seen = statuses(*events);
  EXPECT_NE(std::find(seen.begin(), seen.end(), "error"), seen.end());
  EXPECT_EQ(events->count("new-order-notification"), 0u);
  expect_next_order_prints(q80, "UTF-0001");
}

TEST_F(FaultSoak, AQueueDeletedWhilePrintingFailsOnlyThatPrinter) {
  printers->set({{kQueue58, 58, true, true, 0}, {kQueue80, 80, false, true, 0}});
  e2e::CaptureDir q58(capture(), kQueue58), q80(capture(), kQueue80);
  start_task();
  ASSERT_TRUE(ws->wait_for_sessions(1, 60s));

  // The queue goes while the first half of the burst is printing. However slow the machine,
  // the second half is sent only after that, so some orders surely meet the deleted queue.
  std::vector<OrderData> orders;
  for (int i = 1; i <= 6; ++i) orders.push_back(e2e::sample_order("DEL-" + std::to_string(i), i));
  for (std::size_t i = 0; i < 3; ++i) ASSERT_TRUE(ws->send_text(e2e::order_array_text(orders[i])));
  ASSERT_TRUE(eventually([&] { return q58.pending() >= 1; }, 60s));
  ASSERT_EQ(run_program({"lpadmin", "-x", kQueue58}), 0);
  for (std::size_t i = 3; i < 6; ++i) ASSERT_TRUE(ws->send_text(e2e::order_array_text(orders[i])));

  ASSERT_TRUE(eventually([&] { return events->count("new-order") == orders.size(); }, 120s));
  ASSERT_TRUE(eventually([&] { return q80.pending() >= orders.size(); }, 120s));
  // Each order's outcome is announced once all its printers are done.
  ASSERT_TRUE(eventually([&] { return events->count("print-success") >= orders.size(); }, 120s));
  auto jobs80 = q80.take();
  ASSERT_EQ(jobs80.size(), orders.size()) << "the other printer prints every order";
  for (std::size_t i = 0; i < orders.size(); ++i)
    EXPECT_EQ(jobs80[i], *format_receipt(orders[i], 80, 0));

  const auto failed = events->payloads("printer-print-error");
  ASSERT_FALSE(failed.empty()) << "the deleted queue's failure reaches the page";
  // Each order's run names the order to the page, in its printer's words (one printer failed).
  std::multiset<std::pair<std::string, std::string>> failed_orders;
  for (const auto& p : failed) {
    Json payload = Json::parse(p);
    EXPECT_EQ(payload.value("printer", ""), kQueue58) << p;
    EXPECT_FALSE(payload.value("error", "").empty()) << p;
    failed_orders.emplace(payload.value("order_id", ""), payload.value("error", ""));
  }
  // An order's run reports its failures after its successes.
  ASSERT_TRUE(eventually([&] { return events->count("print-error") >= failed.size(); }, 60s));
  std::multiset<std::pair<std::string, std::string>> run_failed_orders;
  for (const auto& p : events->payloads("print-error")) {
    Json payload = Json::parse(p);
    run_failed_orders.emplace(payload.value("order_id", ""), payload.value("error", ""));
  }
  EXPECT_EQ(run_failed_orders, failed_orders);
  EXPECT_EQ(events->count("print-success"), orders.size());
  // Each order either went to the 58 mm queue before it was deleted or failed there. A job
  // the scheduler had accepted may still be cancelled with the queue: that is the spooler's.
  std::size_t accepted58 = 0;
  for (const auto& p : events->payloads("printer-print-success"))
    accepted58 += Json::parse(p).value("printer", "") == kQueue58;
  EXPECT_EQ(accepted58 + failed.size(), orders.size());
  const std::size_t captured58 = q58.take().size();
  EXPECT_GE(captured58, 1u);
  EXPECT_LE(captured58, accepted58);

  // Put the queue back for whatever runs next in this scheduler.
  run_program(
      {"lpadmin", "-p", kQueue58, "-E", "-v", "capture:" + (capture() / kQueue58).string()});
}

class PlatformAnswerSoak : public SoakTest {
 protected:
  void SetUp() override {
    SoakTest::SetUp();
    ASSERT_FALSE(platform.start());
  }
  void TearDown() override {
    platform.stop();
    SoakTest::TearDown();
  }
  Result<OrderData> detail() {
    return run_task(rt, platform::get_order_detail("20417", "A-1", "tok-soak",
                                                   {platform.host(), platform::kRequestTimeLimit}));
  }
  Result<platform::LoginResponse> sign_in(std::shared_ptr<AppState> state) {
    platform::LoginRequest request{"owner", "c2VjcmV0", "password", "platform", 1};
    platform::LoginOptions options;
    options.hosts = {platform.host(), ws->host()};
    return run_task(rt, platform::login(request, state, AppHandle(events), options));
  }
  sandbox::SandboxPlatform platform{{certs() / "server.pem", certs() / "server.key"}};
};

TEST_F(PlatformAnswerSoak, InvalidUtf8InAnAnswerStringBecomesReplacementCharacters) {
  OrderData order = e2e::sample_order("A-1");
  order.recipient_name = "NAME_MARK";
  std::string body = e2e::detail_answer(order);
  body.replace(body.find("NAME_MARK"), 9, "王\xff\xfe李");
  platform.script("/app/v1/order/get_by_id", {200, body});
  auto got = detail();
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(got->recipient_name, "王\uFFFD\uFFFD李");
  EXPECT_TRUE(format_receipt(*got, 80, 0).ok());
}

TEST_F(PlatformAnswerSoak, TenThousandNestedBracketsAreRefusedWithTheReadersError) {
  platform.script("/app/v1/order/get_by_id",
                  {200, std::string(10000, '[') + std::string(10000, ']')});
  auto got = detail();
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().rfind("解析订单JSON失败: recursion limit exceeded at line 1 column ", 0),
            0u)
      << got.error();
}

TEST_F(PlatformAnswerSoak, ASignInAnswerOfOneMegabyteIsHandled) {
  // The account data followed by a 1 MB member nobody reads.
  Json answer = Json::parse(e2e::login_answer("tok-big", "20417", "owner", 7));
  answer["data"]["profile"] = std::string(1024 * 1024, 'p');
  platform.script("/app/v1/login", {200, write_compact(answer)});
  auto state = std::make_shared<AppState>();
  auto got = sign_in(state);
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_TRUE(got->success);
  EXPECT_EQ(got->user_id, "20417");
  EXPECT_EQ(state->auth_token->get(), std::optional<std::string>("tok-big"));

  // 1 MB of JSON that is no envelope: refused as such, not a crash.
  std::string numbers = "[";
  while (numbers.size() < 1024 * 1024) numbers += "123456789,";
  numbers += "0]";
  platform.script("/app/v1/login", {200, numbers});
  auto refused = sign_in(std::make_shared<AppState>());
  ASSERT_TRUE(refused.ok()) << refused.error();
  EXPECT_FALSE(refused->success);
  EXPECT_EQ(refused->message, "登录失败 (0): 未知错误");
}

}  // namespace
}  // namespace vantrel::soak
