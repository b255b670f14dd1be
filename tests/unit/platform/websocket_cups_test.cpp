// A complete order pushed on the WebSocket channel comes out of the private cupsd's capture
// queues byte for byte, and the page hears of it with `new-order` afterwards.
#include <gtest/gtest.h>

#include "json/json_writer.h"
#include "model/order_model.h"
#include "os/print_tool.h"
#include "os/spooler.h"
#include "platform/websocket_wiring.h"
#include "printing/receipt_builder.h"
#include "unit/platform/ws_sandbox_fixture.h"
#include "unit/printing/capture_queue.h"

namespace vantrel::platform::testing {
namespace {

using namespace std::chrono_literals;

// One dish and non-ASCII text in several fields, so the byte-for-byte check below covers non-ASCII
// receipt content.
OrderData pushed_order() {
  OrderData o;
  o.order_id = "WS-CUPS-0815";
  o.rd_name = "示例餐馆";
  o.recipient_name = "李雷";
  o.recipient_phone = "555-0100";
  o.delivery_type = 1;
  o.serial_num = 42;
  DishItem d;
  d.dishes_id = 3;
  d.dishes_name = "麻婆豆腐 (Mapo Tofu)";
  d.amount = 1;
  d.price = "12.50";
  d.unit_price = "12.50";
  d.remark = "少辣";
  o.dishes_array.push_back(d);
  o.sub_total = "12.50";
  o.total = "12.50";
  return o;
}

// The channel pushes a full order as a JSON array of its values, without keys, in the order
// order_to_value writes them.
std::string as_array_text(const OrderData& o) {
  Json object = order_to_value(o);
  Json arr = Json::array();
  for (auto& [key, value] : object.items()) arr.push_back(value);
  return write_compact(arr);
}

TEST_F(SandboxWsTest, APushedOrderIsPrintedOnEveryEnabledQueueThenSentToThePage) {
  // Printing goes through the system spooler and print tool, and print_order is the one the
  // production wiring builds. That way the job really passes through the private cupsd into the
  // capture queues.
  PrintContext printing{&rt, os::make_system_spooler(), os::make_system_print_tool()};
  print_order = make_websocket_task_deps(printing).messages.print_order;
  // Each expected receipt below is built with the same width and the config's last value: 0 for
  // the 58 queue, 1 for the 80 queue.
  printers->set({{test::kQueue58, 58, true, true, 0}, {test::kQueue80, 80, false, true, 1}});
  test::CaptureQueue q58(test::kQueue58), q80(test::kQueue80);

  start_task();
  ASSERT_TRUE(server->wait_for_sessions(1, 10s));
  OrderData order = pushed_order();
  ASSERT_TRUE(server->send_text(as_array_text(order)));

  auto got58 = q58.wait_new(1);
  auto got80 = q80.wait_new(1);
  ASSERT_EQ(got58.size(), 1u);
  ASSERT_EQ(got80.size(), 1u);
  EXPECT_EQ(got58[0], *format_receipt(order, 58, 0));
  EXPECT_EQ(got80[0], *format_receipt(order, 80, 1));

  // Status events are filtered out of the order check. Both per-printer successes and the overall
  // print-success must come before new-order.
  ASSERT_TRUE(eventually([&] { return !target->payloads("new-order").empty(); }));
  std::vector<std::string> names;
  for (auto& [name, payload] : target->events())
    if (name != "websocket-status") names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"printer-print-success", "printer-print-success",
                                             "print-success", "new-order"}));
  EXPECT_EQ(target->payloads("new-order"), std::vector<std::string>{order_event_payload(order)});
  EXPECT_TRUE(eventually([&] { return lines.count("✅ 已处理完整订单数据") == 1; }));
}

}  // namespace
}  // namespace vantrel::platform::testing
