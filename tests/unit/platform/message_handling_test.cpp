/*
 * Tests that handle_text_message turns one incoming WebSocket text into console lines, window
 * events and at most one print call, and that classify_text_message picks the shape behind that
 * choice. The handle helper runs the handler on a fresh io_context with a line recorder, a
 * recording target and record_print in place of the print routine, then returns everything
 * collected. The tables pin the exact lines and events for each JSON shape and each plain-text
 * case. Separate tests cover the bounded excerpt shown to the page, the full-order path, failed
 * emits, and how order parsing agrees with parse_order_text.
 */
#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <string>
#include <vector>

#include "json/json_writer.h"
#include "model/order_model.h"
#include "platform/message_handling.h"
#include "unit/platform/ws_fakes.h"

namespace vantrel::platform {
namespace {

using namespace vantrel::platform::testing;
using Events = std::vector<std::pair<std::string, std::string>>;
using Lines = std::vector<std::string>;

// The specs value has its keys out of sorted order, a float and a negative number, so comparing
// the order after a round trip through the array text checks that this value comes back equal.
OrderData sample_order() {
  OrderData o;
  o.order_id = "WS-20240601-0042";
  o.recipient_name = "王小明";
  o.total = "36.50";
  DishItem d;
  d.dishes_id = 7;
  d.dishes_name = "宫保鸡丁";
  d.amount = 2;
  d.dishes_specs_id = Json::parse(R"({"b":1,"a":[2.0,-3]})");
  o.dishes_array.push_back(d);
  return o;
}

// The record by position: the 37 fields in declaration order.
std::string order_as_array_text(const OrderData& o) {
  // The element order depends on items() following order_to_value's field order; the handler
  // recognises a full order by position in this array.
  Json arr = Json::array();
  Json object = order_to_value(o);
  for (auto& [key, value] : object.items()) arr.push_back(value);
  return write_compact(arr);
}

struct Handled {
  Lines lines;
  Events events;
  std::vector<OrderData> printed;
};

// Emitting print-error before recording the order and then failing lets the full-order test show
// that the print's event comes first and that a failed print does not stop the new-order event.
Task<Status> record_print(std::vector<OrderData>* printed, AppHandle app,
                          Cell<std::vector<PrinterConfig>>, OrderData order) {
  // Stands in for the print routine's own events, to show what comes first.
  Json payload = Json::object();
  payload["error"] = "No enabled printers";
  payload["order_id"] = order.order_id;
  (void)app.emit_to_all_windows("print-error", payload);
  printed->push_back(std::move(order));
  co_return err("No enabled printers");
}

// Every call builds its own io_context, recorder and target, so no state carries between calls;
// KeepsNoMemoryOfIds relies on this.
Handled handle(const std::string& text, bool fail_emits = false) {
  Handled h;
  asio::io_context io;
  LineRecorder lines;
  auto target = std::make_shared<RecordingTarget>();
  target->fail(fail_emits);
  MessageDeps deps;
  deps.console = lines.sink();
  // The lambda captures h by reference, which works only because io.run() finishes all spawned
  // work before handle returns h.
  deps.print_order = [&h](AppHandle app, Cell<std::vector<PrinterConfig>> list, OrderData o) {
    return record_print(&h.printed, std::move(app), std::move(list), std::move(o));
  };
  asio::co_spawn(
      io,
      handle_text_message(text, AppHandle(target), make_cell(std::vector<PrinterConfig>{}), deps),
      asio::detached);
  io.run();
  h.lines = lines.lines();
  h.events = target->events();
  return h;
}

// This is the second console line expected for any text that parses as JSON: the value written
// again in pretty form, not the received text.
std::string parsed_line(const std::string& text) {
  return "解析WebSocket消息成功: " + write_pretty(Json::parse(text));
}

struct ShapeCase {
  const char* name;
  std::string text;
  Lines lines_after_parse;  // the lines after "收到…" and "解析…成功" (or "❌ 无法解析…JSON")
  Events events;
};

class MessageShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(MessageShapes, GiveTheirLinesAndEvents) {
  const auto& c = GetParam();
  Handled h = handle(c.text);
  ASSERT_GE(h.lines.size(), 2u);
  EXPECT_EQ(h.lines[0], "收到WebSocket消息: " + c.text);
  // The first two lines are the received line and the parse line, checked in other tests, so only
  // the lines that follow are compared here.
  Lines rest(h.lines.begin() + 2, h.lines.end());
  EXPECT_EQ(rest, c.lines_after_parse);
  EXPECT_EQ(h.events, c.events);
  EXPECT_TRUE(h.printed.empty());
}

// An id counts in the typed path only as a string under data; kTypedNumber and kTypedNoData both
// end in the format error.
const std::string kTyped = R"({"type":"order","data":{"order_id":"A100"}})";
const std::string kTypedNumber = R"({"type":"order","data":{"order_id":100}})";
const std::string kTypedNoData = R"({"type":"order","order_id":"A100"})";
// The type check is case-sensitive, so "Order" is not the typed notice and the flat form reads the
// top-level order_id instead.
const std::string kCapitalType = R"({"type":"Order","order_id":"B200"})";
const std::string kNewOrderNoId = R"({"type":"new_order","id":"C300"})";
// Although the note contains order_id followed by a value, a null order_id gives the extraction
// failure, so no search of the text is made in this case.
const std::string kNullId = R"({"order_id":null,"note":"order_id: ZZZZ"})";
// No known shape matches, yet the id is still found in the text, giving a notification.
const std::string kNested = R"({"event":"created","data":{"order_id":"ABCD1234"}})";
const std::string kNumber = "42";
const std::string kOtherType = R"({"type":["x"],"msg":"hi"})";
const Events kNoEvents;

Events notification(const std::string& id) {
  return {{"new-order-notification", R"({"order_id":")" + id + R"("})"}};
}

// Where type is missing or not a string the type line shows None, except a non-string type such as
// ["x"] is written out as JSON.
INSTANTIATE_TEST_SUITE_P(
    Table, MessageShapes,
    ::testing::Values(
        ShapeCase{"typed_notice",
                  kTyped,
                  {"🔔 收到新订单通知，订单ID: A100", R"(📤 准备发送事件到前端: {"order_id":"A100"})",
                   "✅ 成功发送新订单通知到前端"},
                  notification("A100")},
        ShapeCase{"typed_notice_with_numeric_id",
                  kTypedNumber,
                  {"❌ 新订单消息格式错误: 缺少order_id", "消息内容: " + kTypedNumber},
                  kNoEvents},
        ShapeCase{"typed_notice_without_data_ignores_top_level_id",
                  kTypedNoData,
                  {"❌ 新订单消息格式错误: 缺少order_id", "消息内容: " + kTypedNoData},
                  kNoEvents},
        ShapeCase{"type_comparison_is_case_sensitive",
                  kCapitalType,
                  {"🔔 收到新订单通知 (格式2)，订单ID: B200", "✅ 已发送新订单通知到前端"},
                  notification("B200")},
        ShapeCase{"new_order_without_id_tries_no_extraction",
                  kNewOrderNoId,
                  {"❌ 无法从消息中提取订单ID", "消息内容: " + kNewOrderNoId},
                  kNoEvents},
        ShapeCase{"null_order_id",
                  kNullId,
                  {"❌ 无法从消息中提取订单ID", "消息内容: " + kNullId},
                  kNoEvents},
        ShapeCase{"unknown_shape_with_id_in_text",
                  kNested,
                  {"⚠️ 无法解析WebSocket消息为已知格式", "消息类型: None",
                   "消息内容: " + kNested, "🔍 从消息中提取到订单ID: ABCD1234"},
                  notification("ABCD1234")},
        ShapeCase{
            "json_number_gives_nothing",
            kNumber,
            {"⚠️ 无法解析WebSocket消息为已知格式", "消息类型: None", "消息内容: 42"},
            kNoEvents},
        ShapeCase{"unknown_type_is_shown",
                  kOtherType,
                  {"⚠️ 无法解析WebSocket消息为已知格式", R"(消息类型: ["x"])",
                   "消息内容: " + kOtherType},
                  kNoEvents}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MessageHandling, JsonMessagesWriteThemselvesIndented) {
  Handled h = handle(kTyped);
  ASSERT_GE(h.lines.size(), 2u);
  EXPECT_EQ(h.lines[1], parsed_line(kTyped));
  // Pretty output puts each key on a new line indented by two spaces.
  EXPECT_NE(h.lines[1].find("\n  \"type\": \"order\""), std::string::npos);
}

struct PlainCase {
  const char* name;
  std::string text;
  Lines lines;
  Events events;
};

class PlainText : public ::testing::TestWithParam<PlainCase> {};

// Text that is not JSON is searched for an id; if none is found, an order-error event carries the
// text as a JSON string.
TEST_P(PlainText, IsSearchedForAnIdOrReported) {
  Handled h = handle(GetParam().text);
  EXPECT_EQ(h.lines, GetParam().lines);
  EXPECT_EQ(h.events, GetParam().events);
}

// Two hundred nested arrays go beyond the parser's depth limit, so this text is handled as plain
// text and its event is cut to 200 characters plus an ellipsis.
const std::string kDeep = std::string(200, '[') + std::string(200, ']');

INSTANTIATE_TEST_SUITE_P(
    Table, PlainText,
    ::testing::Values(
        PlainCase{
            "text_with_id",
            "New Order: 12345",
            {"收到WebSocket消息: New Order: 12345", "❌ 无法解析WebSocket消息JSON: New Order: 12345",
             "🔍 从纯文本消息中提取到订单ID: 12345"},
            notification("12345")},
        PlainCase{"text_without_id",
                  "hello",
                  {"收到WebSocket消息: hello", "❌ 无法解析WebSocket消息JSON: hello"},
                  {{"order-error", R"("无法解析WebSocket消息: hello")"}}},
        PlainCase{"empty_text",
                  "",
                  {"收到WebSocket消息: ", "❌ 无法解析WebSocket消息JSON: "},
                  {{"order-error", R"("无法解析WebSocket消息: ")"}}},
        PlainCase{"nesting_deeper_than_127_is_not_json",
                  kDeep,
                  {"收到WebSocket消息: " + kDeep, "❌ 无法解析WebSocket消息JSON: " + kDeep},
                  {{"order-error", "\"无法解析WebSocket消息: " + kDeep.substr(0, 200) + "…\""}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The page is shown at most 200 characters of an unreadable message, cut between characters; the
// console keeps all of it.
TEST(MessageHandling, AnUnreadableMessageReachesThePageAsABoundedExcerpt) {
  struct Case {
    std::string text;
    std::string excerpt;
  };
  // The excerpt counts characters, not bytes: 200 of these give 600 bytes and are kept whole.
  const std::string han = "订";  // three bytes, one character
  std::string han200;
  for (int i = 0; i < 200; ++i) han200 += han;
  const std::vector<Case> cases = {
      {std::string(200, 'x'), std::string(200, 'x')},
      {std::string(201, 'x'), std::string(200, 'x') + "…"},
      {han200, han200},
      {han200 + "x", han200 + "…"},
      {std::string(199, 'x') + han + han, std::string(199, 'x') + han + "…"},
      {"a\xff" + std::string(300, 'b'), "a\xff" + std::string(198, 'b') + "…"},
  };
  for (const auto& c : cases) EXPECT_EQ(order_error_excerpt(c.text), c.excerpt) << c.text.size();

  // A 4 MiB message shows that the console line keeps the full text while the event still holds
  // only 200 characters.
  const std::string huge = std::string(4 << 20, 'z');
  Handled h = handle(huge);
  EXPECT_EQ(h.events,
            (Events{{"order-error", "\"无法解析WebSocket消息: " + std::string(200, 'z') + "…\""}}));
  ASSERT_FALSE(h.lines.empty());
  EXPECT_EQ(h.lines[0], "收到WebSocket消息: " + huge);
}

TEST(MessageHandling, AnOrderInArrayFormIsPrintedThenSentAsNewOrder) {
  OrderData order = sample_order();
  std::string text = order_as_array_text(order);
  // Only the array form triggers a print; the order passed to it must equal the original, and
  // new-order follows the print's own event.
  Handled h = handle(text);
  ASSERT_EQ(h.printed.size(), 1u);
  EXPECT_EQ(h.printed[0], order);
  EXPECT_EQ(
      h.events,
      (Events{{"print-error", R"({"error":"No enabled printers","order_id":"WS-20240601-0042"})"},
              {"new-order", order_event_payload(order)}}));
  EXPECT_EQ(h.lines,
            (Lines{"收到WebSocket消息: " + text, parsed_line(text),
                   "🔔 收到完整订单数据，订单ID: WS-20240601-0042", "✅ 已处理完整订单数据"}));
}

// The same order written as an object is only announced by its order_id, with no print.
TEST(MessageHandling, AnOrderAsObjectIsOnlyAnnouncedByItsId) {
  std::string text = write_compact(order_to_value(sample_order()));
  Handled h = handle(text);
  EXPECT_TRUE(h.printed.empty());
  EXPECT_EQ(h.events, notification("WS-20240601-0042"));
}

TEST(MessageHandling, AFailedEmitIsReportedOnlyForTypedNotices) {
  Handled typed = handle(kTyped, /*fail_emits=*/true);
  // The typed path logs the emit error text from the target.
  EXPECT_EQ(typed.lines.back(), "❌ 发送新订单通知失败: window gone");
  Handled flat = handle(kCapitalType, /*fail_emits=*/true);
  // The flat path logs success even when the emit fails.
  EXPECT_EQ(flat.lines.back(), "✅ 已发送新订单通知到前端");
}

TEST(MessageHandling, KeepsNoMemoryOfIds) {
  EXPECT_EQ(handle(kTyped).events, handle(kTyped).events);
}

TEST(ClassifyTextMessage, TheFirstMatchingShapeDecides) {
  EXPECT_EQ(classify_text_message(kTyped).shape, MessageShape::typed_order_notice);
  EXPECT_EQ(classify_text_message(kCapitalType).shape, MessageShape::flat_order_notice);
  EXPECT_EQ(classify_text_message(kNested).shape, MessageShape::text_order_notice);
  EXPECT_EQ(classify_text_message(order_as_array_text(sample_order())).shape,
            MessageShape::full_order_message);
  // Plain text gives no JSON value but can still yield an order id.
  auto plain = classify_text_message("Order: 55555");
  EXPECT_FALSE(plain.json.has_value());
  EXPECT_EQ(plain.order_id, "55555");
}

TEST(ClassifyTextMessage, APushedOrderIsReadAsTheReaderOfTheWholeTextReadsIt) {
  // The order comes from the value parsed for recognition; a dish that repeats one of its fields
  // is refused as the text reader refuses it, while a repeated key that names no field is not.
  std::string text = order_as_array_text(sample_order());
  const std::string dish_start = R"([{"dishes_id":7,)";
  auto at = text.find(dish_start);
  ASSERT_NE(at, std::string::npos);
  struct Case {
    std::string insert;
    MessageShape shape;
  };
  for (const Case& c : {Case{R"("dishes_id":8,)", MessageShape::text_order_notice},
                        Case{R"("note":1,"note":2,)", MessageShape::full_order_message}}) {
    std::string changed = text;
    // Offset 2 places the insert just after the opening bracket and brace of the first dish.
    changed.insert(at + 2, c.insert);
    auto classified = classify_text_message(changed);
    EXPECT_EQ(classified.shape, c.shape) << changed;
    // A repeated dish field makes both the classifier and parse_order_text refuse the order, so it
    // falls back to a text notice; a repeated unknown key is accepted by both.
    EXPECT_EQ(classified.order.has_value(), parse_order_text(changed).ok()) << changed;
  }
  auto plain = classify_text_message(text);
  ASSERT_TRUE(plain.order);
  EXPECT_EQ(*plain.order, sample_order());
}

}  // namespace
}  // namespace vantrel::platform
