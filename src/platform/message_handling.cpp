#include "platform/message_handling.h"

#include "common/utf8.h"
#include "json/json_reader.h"
#include "json/json_writer.h"
#include "model/order_model.h"
#include "model/order_rules.h"
#include "platform/order_id.h"

namespace vantrel::platform {
namespace {

// A member is looked up in an object only; anywhere else every member counts as absent.
const Json* member(const Json& value, const std::string& key) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

// Equal only when the member is a JSON string with exactly these bytes.
bool member_equals(const Json& value, const std::string& key, std::string_view text) {
  const Json* m = member(value, key);
  return m && m->is_string() && m->get_ref<const std::string&>() == text;
}

std::optional<std::string> string_value(const Json* value) {
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

Json order_id_payload(const std::string& id) {
  Json payload = Json::object();
  payload["order_id"] = id;
  return payload;
}

std::string pretty_or_placeholder(const Json& value) {
  try {
    return write_pretty(value);
  } catch (...) {
    return "无法格式化";
  }
}

std::string describe_type_member(const Json& msg) {
  const Json* type = member(msg, "type");
  if (!type) return "None";
  return write_compact(*type);
}

// The order the reader of the whole text would give, read from the value already parsed. On a text
// that parses, the two readers differ only where an object repeats a key: the text reader refuses
// a field met twice, while the value keeps the last; only then is the text read a second time.
std::optional<OrderData> order_of(std::string_view text, const Json& msg, bool repeated_key) {
  if (repeated_key) {
    auto order = parse_order_text(text);
    if (!order) return std::nullopt;
    return std::move(order.value());
  }
  auto order = record::read_record<OrderData>(msg);
  if (!order) return std::nullopt;
  return std::move(order.value());
}

}  // namespace

std::string order_error_excerpt(std::string_view text) {
  std::size_t pos = 0;
  for (std::size_t chars = 0; chars < kOrderErrorExcerptChars && pos < text.size(); ++chars) {
    pos += read_utf8(text, pos).size;
  }
  if (pos >= text.size()) return std::string(text);
  return std::string(text.substr(0, pos)) + "…";
}

ClassifiedMessage classify_text_message(std::string_view text) {
  ClassifiedMessage c;
  bool repeated_key = false;
  auto parsed = parse_json(text, repeated_key);
  if (!parsed) {
    c.shape = MessageShape::text_order_notice;
    c.order_id = extract_order_id(text);
    return c;
  }
  c.json = std::move(parsed.value());
  const Json& msg = *c.json;
  if (member_equals(msg, "type", "order")) {
    c.shape = MessageShape::typed_order_notice;
    const Json* data = member(msg, "data");
    c.order_id = string_value(data ? member(*data, "order_id") : nullptr);
    return c;
  }
  if (member_equals(msg, "type", "new_order") || member(msg, "order_id") != nullptr) {
    c.shape = MessageShape::flat_order_notice;
    c.order_id = string_value(member(msg, "order_id"));
    return c;
  }
  if (auto order = order_of(text, msg, repeated_key)) {
    c.shape = MessageShape::full_order_message;
    c.order_id = order->order_id;
    c.order = std::move(order);
    return c;
  }
  c.shape = MessageShape::text_order_notice;
  c.order_id = extract_order_id(text);
  return c;
}

runtime::Task<void> handle_text_message(std::string text, AppHandle app,
                                        Cell<std::vector<PrinterConfig>> printer_list,
                                        MessageDeps deps) {
  const ConsoleSink& out = deps.console;
  out("收到WebSocket消息: " + text);
  ClassifiedMessage c = classify_text_message(text);

  if (!c.json) {
    out("❌ 无法解析WebSocket消息JSON: " + text);
    if (c.order_id) {
      out("🔍 从纯文本消息中提取到订单ID: " + *c.order_id);
      (void)app.emit_to_all_windows("new-order-notification", order_id_payload(*c.order_id));
    } else {
      (void)app.emit_to_all_windows("order-error",
                                    Json("无法解析WebSocket消息: " + order_error_excerpt(text)));
    }
    co_return;
  }

  const Json& msg = *c.json;
  out("解析WebSocket消息成功: " + pretty_or_placeholder(msg));
  switch (c.shape) {
    case MessageShape::typed_order_notice: {
      if (!c.order_id) {
        out("❌ 新订单消息格式错误: 缺少order_id");
        out("消息内容: " + text);
        break;
      }
      out("🔔 收到新订单通知，订单ID: " + *c.order_id);
      Json payload = order_id_payload(*c.order_id);
      out("📤 准备发送事件到前端: " + write_compact(payload));
      Status sent = app.emit_to_all_windows("new-order-notification", payload);
      if (sent) {
        out("✅ 成功发送新订单通知到前端");
      } else {
        out("❌ 发送新订单通知失败: " + sent.error());
      }
      break;
    }
    case MessageShape::flat_order_notice:
      if (!c.order_id) {
        out("❌ 无法从消息中提取订单ID");
        out("消息内容: " + text);
        break;
      }
      out("🔔 收到新订单通知 (格式2)，订单ID: " + *c.order_id);
      (void)app.emit_to_all_windows("new-order-notification", order_id_payload(*c.order_id));
      out("✅ 已发送新订单通知到前端");
      break;
    case MessageShape::full_order_message: {
      const OrderData& order = *c.order;
      out("🔔 收到完整订单数据，订单ID: " + order.order_id);
      // The print routine reports through its own events; its result is not looked at here,
      // and the page hears of the order in every case.
      OrderData copy = clone_order(order);
      if (deps.print_order) (void)co_await deps.print_order(app, printer_list, std::move(copy));
      (void)app.emit_json_text("new-order", order_event_payload(order));
      out("✅ 已处理完整订单数据");
      break;
    }
    case MessageShape::text_order_notice:
      out("⚠️ 无法解析WebSocket消息为已知格式");
      out("消息类型: " + describe_type_member(msg));
      out("消息内容: " + text);
      if (c.order_id) {
        out("🔍 从消息中提取到订单ID: " + *c.order_id);
        (void)app.emit_to_all_windows("new-order-notification", order_id_payload(*c.order_id));
      }
      break;
  }
}

}  // namespace vantrel::platform
