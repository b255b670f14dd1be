/*
 * Carries out the order detail and order list queries. Each builds a percent-encoded target, sends
 * one GET through fetch_answer, checks the envelope code, and reads the data member into OrderData
 * values. fetch_answer does the shared steps in order: send, status check, body read and JSON
 * parse. It logs each step in the query's own wording from a QueryLines table and stops at the
 * first failure with that step's error text. The detail query fails when data is not an object or
 * does not parse. The list query instead returns an empty list when data or items is missing and
 * skips any item that does not parse.
 */
#include "platform/order_queries.h"

#include "common/console.h"
#include "json/json_reader.h"
#include "json/json_writer.h"
#include "model/order_model.h"
#include "platform/envelope.h"
#include "platform/order_console.h"
#include "platform/percent_encoding.h"
#include "platform/platform_hosts.h"

namespace vantrel::platform {

namespace {

void line(std::string text) {
  console::write_line(text);
}

// Only reports whether a token was given, so the token itself never reaches the console.
const char* token_state(const std::string& token) {
  return token.empty() ? "空" : "已设置";
}

// The answer of one GET, parsed: what both queries do before looking at the envelope. Each
// failure is already the command's error text; the console lines are the command's own.
struct QueryLines {
  const char* tag;           // "[API]" or "[ORDER_LIST]"
  const char* send_failed;   // console text before {e}
  const char* send_error;    // error text before {e}
  const char* status_line;   // console text before {status}
  const char* status_error;  // error text before {status}
  const char* body_failed;   // console text before {e}
  const char* body_line;     // console text before {body}
  const char* json_failed;   // console text before {e}
  const char* code_line;     // console text before {code}
};

// Two wordings of the same steps. The tag is also spliced into the status-failure line that
// fetch_answer builds itself.
constexpr QueryLines kDetailLines = {
    "[API]",
    "❌ [API] 请求订单详情失败: ",
    "请求订单详情失败: ",
    "📡 [API] 响应状态码: ",
    "订单详情API请求失败: ",
    "❌ [API] 读取订单响应失败: ",
    "📄 [API] 订单详情API响应: ",
    "❌ [API] 解析订单JSON失败: ",
    "📊 [API] API状态码: ",
};

constexpr QueryLines kListLines = {
    "[ORDER_LIST]",
    "❌ [ORDER_LIST] HTTP请求失败: ",
    "请求订单列表失败: ",
    "📡 [ORDER_LIST] HTTP响应状态码: ",
    "订单API请求失败: ",
    "❌ [ORDER_LIST] 读取响应内容失败: ",
    "📄 [ORDER_LIST] API响应内容: ",
    "❌ [ORDER_LIST] 解析JSON失败: ",
    "📊 [ORDER_LIST] API状态码: ",
};

runtime::Task<Result<Json>> fetch_answer(std::string target, std::string token,
                                         const QueryOptions& options, const QueryLines& lines) {
  // A new client is made for each call, using the options' time limit and agent.
  HttpsClient client(options.time_limit, options.agent);
  HttpRequest request{"GET", options.api_host, std::move(target), {}, {}};
  request.headers.emplace_back("authorization", std::move(token));  // the whole value, as given
  auto head = co_await client.send(std::move(request));
  if (!head) {
    line(lines.send_failed + head.error());
    co_return err(lines.send_error + head.error());
  }
  std::string status = status_text(head->status);
  line(lines.status_line + status);
  // Any status outside 200–299 ends the query before the body is read, so a 3xx answer counts as a
  // failure here too.
  if (head->status < 200 || head->status > 299) {
    line(std::string("❌ ") + lines.tag + " HTTP请求失败，状态码: " + status);
    co_return err(lines.status_error + status);
  }
  auto text = co_await client.read_text();
  if (!text) {
    line(lines.body_failed + text.error());
    // The body-read and parse error texts are fixed and shared by both queries; only their console
    // lines differ.
    co_return err("读取订单响应失败: " + text.error());
  }
  line(lines.body_line + *text);
  auto answer = parse_json(*text);
  if (!answer) {
    std::string e = answer.error().to_string();
    line(lines.json_failed + e);
    co_return err("解析订单JSON失败: " + e);
  }
  // The envelope code is only logged here; each query decides for itself what a code other than
  // 200 means.
  line(lines.code_line + std::to_string(envelope_code(*answer)));
  co_return std::move(*answer);
}

void order_parse_error(const std::string& e, const Json& data) {
  line("❌ [API] 解析订单数据失败: " + e);
  line("❌ [API] 原始数据: " + write_compact(data));
}

}  // namespace

std::string order_detail_target(std::string_view user_id, std::string_view order_id) {
  // Both values are percent-encoded, so an id containing "&" or "=" cannot add or replace a query
  // parameter.
  return "/app/v1/order/get_by_id?user_id=" + percent_encode(user_id) +
         "&id=" + percent_encode(order_id);
}

std::string order_list_target(std::string_view user_id, std::int32_t rd_id, std::int32_t page,
                              std::int32_t per_page) {
  // The numeric parameters come from std::to_string and need no encoding. For example, an rd_id of
  // -1 is sent as "-1".
  return "/app/v1/order/get_by_rd_two?user_id=" + percent_encode(user_id) +
         "&rd_id=" + std::to_string(rd_id) + "&page=" + std::to_string(page) +
         "&per_page=" + std::to_string(per_page);
}

runtime::Task<Result<OrderData>> get_order_detail(std::string user_id, std::string order_id,
                                                  std::string token, QueryOptions options) {
  line("🔍 [API] 开始获取订单详情");
  line("🔍 [API] 用户ID: " + user_id);
  line("🔍 [API] 订单ID: " + order_id);
  line(std::string("🔍 [API] Token: ") + token_state(token));
  std::string target = order_detail_target(user_id, order_id);
  // api_url is used only for this log line; the request itself carries the host and the target
  // separately.
  line("📡 [API] 请求订单详情URL: " + api_url(options.api_host, target));

  auto answer = co_await fetch_answer(std::move(target), std::move(token), options, kDetailLines);
  if (!answer) co_return err(std::move(answer).error());
  // The envelope code, not the HTTP status, decides success. An HTTP 200 answer whose envelope
  // code is 500 still fails, with the envelope message in the error.
  std::int64_t code = envelope_code(*answer);
  if (code != 200) {
    std::string message = envelope_message(*answer);
    line("❌ [API] 获取订单详情失败: " + std::to_string(code) + " - " + message);
    co_return err("获取订单详情失败 (" + std::to_string(code) + "): " + message);
  }
  const Json& data = member_or_null(*answer, "data");
  // Anything but an object here fails the detail query, and the line shows what was found instead.
  if (!data.is_object()) {
    line("❌ [API] 订单数据为空或格式错误");
    line("❌ [API] data字段内容: " + write_compact(data));
    co_return err("订单数据为空");
  }
  line("✅ [API] 订单数据存在，开始解析...");
  auto order = parse_order_value(data);  // a copy: `data` stays whole for the lines
  if (!order) {
    order_parse_error(order.error(), data);
    co_return err("解析订单数据失败: " + order.error());
  }
  line("✅ [API] 订单解析成功: " + order->order_id);
  co_return std::move(*order);
}

runtime::Task<Result<std::vector<OrderData>>> get_order_list(std::string user_id,
                                                             std::int32_t rd_id, std::string token,
                                                             std::int32_t page,
                                                             std::int32_t per_page,
                                                             QueryOptions options) {
  line("🔍 [ORDER_LIST] 开始获取订单列表");
  line("🔍 [ORDER_LIST] 用户ID: " + user_id);
  line("🔍 [ORDER_LIST] 餐厅ID: " + std::to_string(rd_id));
  line("🔍 [ORDER_LIST] 页码: " + std::to_string(page));
  line("🔍 [ORDER_LIST] 每页数量: " + std::to_string(per_page));
  line(std::string("🔍 [ORDER_LIST] Token: ") + token_state(token));
  std::string target = order_list_target(user_id, rd_id, page, per_page);
  line("📡 [ORDER_LIST] 请求URL: " + api_url(options.api_host, target));

  auto answer = co_await fetch_answer(std::move(target), std::move(token), options, kListLines);
  if (!answer) co_return err(std::move(answer).error());
  std::int64_t code = envelope_code(*answer);
  // The message is logged before the code is checked and only when it is a string, so it also
  // appears for successful answers.
  const Json& message_value = member_or_null(*answer, "message");
  if (message_value.is_string())
    line("📝 [ORDER_LIST] API消息: " + message_value.get<std::string>());
  if (code != 200) {
    std::string message = envelope_message(*answer);
    line("❌ [ORDER_LIST] API返回错误状态码: " + std::to_string(code) + " - " + message);
    co_return err("获取订单失败 (" + std::to_string(code) + "): " + message);
  }

  std::vector<OrderData> orders;
  const Json& data = member_or_null(*answer, "data");
  // Unlike the detail query, a data member that is not an object is not an error here. The list
  // comes back empty and the log line names the kind that was found.
  if (!data.is_object()) {
    line("⚠️ [ORDER_LIST] data字段不存在或不是对象");
    line("🔍 [ORDER_LIST] data字段类型: " + describe_kind(data));
    co_return orders;
  }
  line("✅ [ORDER_LIST] data字段存在，类型: object");
  line("🔍 [ORDER_LIST] data字段内容: " + pretty_json_or_placeholder(data));
  const Json& items = member_or_null(data, "items");
  // The same applies to items: when it is not an array, the result is an empty list, and the keys
  // of data are listed to show what arrived instead.
  if (!items.is_array()) {
    line("⚠️ [ORDER_LIST] items字段不存在或不是数组");
    line("🔍 [ORDER_LIST] data字段所有键: " + describe_keys(data));
    co_return orders;
  }
  std::size_t n = items.size();
  line("✅ [ORDER_LIST] items字段存在，数量: " + std::to_string(n));
  // Counting starts at 1 for the console lines, and item i is items[i - 1]. With 3 items, the
  // lines read 1/3, 2/3 and 3/3.
  for (std::size_t i = 1; i <= n; ++i) {
    const Json& item = items[i - 1];
    line("🔍 [ORDER_LIST] 解析订单 " + std::to_string(i) + "/" + std::to_string(n));
    auto order = parse_order_value(item);
    // A bad item is logged with its raw data and skipped while the rest still parse, so the result
    // can be shorter than n.
    if (!order) {
      line("❌ [ORDER_LIST] 订单解析失败 " + std::to_string(i) + ": " + order.error());
      line("❌ [ORDER_LIST] 原始订单数据: " + pretty_json_or_placeholder(item));
      continue;
    }
    line("✅ [ORDER_LIST] 订单解析成功: " + order->order_id);
    orders.push_back(std::move(*order));
  }
  line("✅ [ORDER_LIST] 成功解析 " + std::to_string(orders.size()) + " 个订单");
  for (std::size_t k = 1; k <= orders.size(); ++k) {
    const OrderData& o = orders[k - 1];
    // One summary line per parsed order, numbered from 1 in the order the orders were kept.
    line("📋 [ORDER_LIST] 订单 " + std::to_string(k) + ": ID=" + o.order_id + ", 客户=" +
         o.recipient_name + ", 状态=" + std::to_string(o.order_status) + ", 总额=$" + o.total);
  }
  co_return orders;
}

}  // namespace vantrel::platform
