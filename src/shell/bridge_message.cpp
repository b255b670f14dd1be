/*
 * Checks the page's bridge messages and builds the replies sent back. parse_bridge_message reads
 * the text with the program's own JSON reader and checks the run's token. It then branches on kind
 * into an invoke, listen/unlisten, store or page request, returning an error text for any member
 * that is missing or has the wrong type. The reply helpers wrap a value as {"ok":…,"value":…}, and
 * make_bridge_token makes the token every message must carry.
 */
#include "shell/bridge_message.h"

#include <random>

#include "json/json_reader.h"
#include "json/json_writer.h"

namespace vantrel::shell {

namespace {

// Every byte is compared whatever the first difference, so the time taken depends only on the
// length. An empty expected or sent token never matches.
bool same_token(std::string_view a, std::string_view b) {
  if (a.size() != b.size() || a.empty()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

const Json* member(const Json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// A missing member and a non-string member give the same error, which names the key.
Result<std::string> string_member(const Json& object, const char* key) {
  const Json* v = member(object, key);
  if (!v || !v->is_string()) return err(std::string("无效的桥接消息: 缺少文本成员 ") + key);
  return v->get<std::string>();
}

}  // namespace

Result<BridgeRequest> parse_bridge_message(std::string_view text, std::string_view token) {
  // Our own reader: the page's arguments get the same grammar, number kinds and nesting limit as
  // every other JSON the program reads, so a hostile depth cannot exhaust the stack later.
  auto parsed = parse_json(text);
  if (!parsed.ok() || !parsed->is_object()) return err("无效的桥接消息: 不是 JSON 对象");
  Json message = std::move(parsed).value();
  // The token is checked before anything else in the message is read.
  const Json* sent_token = member(message, "token");
  if (!sent_token || !sent_token->is_string() ||
      !same_token(sent_token->get_ref<const std::string&>(), token)) {
    return err("拒绝调用: 调用不是来自应用自己的页面");
  }
  auto kind = string_member(message, "kind");
  if (!kind.ok()) return err(kind.error());

  if (*kind == "invoke") {
    auto cmd = string_member(message, "cmd");
    if (!cmd.ok()) return err(cmd.error());
    const Json* args = member(message, "args");
    // An absent or null args becomes an empty object, so InvokeRequest::args is always an object;
    // an array, string or number is refused.
    if (args && !args->is_null() && !args->is_object()) {
      return err("invalid args for command `" + *cmd + "`: the arguments must be an object");
    }
    return BridgeRequest{
        InvokeRequest{std::move(cmd).value(), args && args->is_object() ? *args : Json::object()}};
  }
  // listen and unlisten share this branch; add is true only for listen.
  if (*kind == "listen" || *kind == "unlisten") {
    auto event = string_member(message, "event");
    if (!event.ok()) return err(event.error());
    if (event->empty()) return err("无效的桥接消息: 事件名为空");
    return BridgeRequest{ListenRequest{std::move(event).value(), *kind == "listen"}};
  }
  if (*kind == "store") {
    auto op = string_member(message, "op");
    if (!op.ok()) return err(op.error());
    auto key = string_member(message, "key");
    if (!key.ok()) return err(key.error());
    // The key is checked before op, so a refused key is reported even when op is also unknown.
    if (!is_store_key_allowed(*key)) return err("不允许的存储键: " + *key);
    StoreRequest request;
    request.key = std::move(key).value();
    if (*op == "get") {
      request.op = StoreRequest::Op::Get;
    } else if (*op == "remove") {
      request.op = StoreRequest::Op::Remove;
    } else if (*op == "set") {
      request.op = StoreRequest::Op::Set;
      const Json* value = member(message, "value");
      // Only set reads value, and it must be a string; get and remove ignore any value member.
      if (!value || !value->is_string()) return err("保存凭据失败: 值必须是文本");
      request.value = value->get<std::string>();
    } else {
      return err("无效的桥接消息: 未知的存储操作");
    }
    return BridgeRequest{std::move(request)};
  }
  if (*kind == "page") {
    auto op = string_member(message, "op");
    if (!op.ok()) return err(op.error());
    if (*op == "recovered") return BridgeRequest{PageRequest{PageRequest::Op::Recovered}};
    if (*op == "ready") return BridgeRequest{PageRequest{PageRequest::Op::Ready}};
    return err("无效的桥接消息: 未知的页面操作");
  }
  return err("无效的桥接消息: 未知的消息类型");
}

std::string reply_text(bool ok, std::string_view value_json) {
  // value_json is appended as given, so it must already be JSON; for example, reply_text(true,
  // "null") gives {"ok":true,"value":null}.
  std::string out = ok ? R"({"ok":true,"value":)" : R"({"ok":false,"value":)";
  out.append(value_json);
  out.push_back('}');
  return out;
}

std::string error_reply_text(std::string_view message) {
  // The message goes through the JSON writer, so quotes and control characters in it are escaped.
  return reply_text(false, write_compact(Json(std::string(message))));
}

bool is_app_origin(std::string_view uri) {
  const std::string prefix = std::string(kAppOrigin) + "/";
  // Requiring the slash after the origin stops an address that only begins with the same letters;
  // for example, the origin plus "/x" passes, and so does the bare origin.
  return uri == kAppOrigin || uri.substr(0, prefix.size()) == prefix;
}

bool is_store_key_allowed(std::string_view key) {
  return key == "token" || key == "loginPassword";
}

std::string make_bridge_token() {
  std::random_device random;
  static constexpr char hex[] = "0123456789abcdef";
  std::string token;
  // Eight 32-bit words, each written as eight hex digits lowest nibble first, give a 64-character
  // token.
  for (int i = 0; i < 8; ++i) {
    std::uint32_t word = random();
    for (int j = 0; j < 8; ++j, word >>= 4) token.push_back(hex[word & 0xf]);
  }
  return token;
}

}  // namespace vantrel::shell
