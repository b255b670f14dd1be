// What crosses the bridge between the page and the backend, as JSON text both ways (the web
// view does not keep key order for structured messages). Pure: no GTK here.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "common/result.h"
#include "json/json.h"

namespace vantrel::shell {

// The page's origin: only pages of it may reach the bridge.
inline constexpr std::string_view kAppScheme = "vantrel";
inline constexpr std::string_view kAppOrigin = "vantrel://app";
inline constexpr std::string_view kStartUri = "vantrel://app/index.html";
inline constexpr std::string_view kMessageHandlerName = "vantrel";

struct InvokeRequest {
  std::string cmd;
  Json args;  // always an object
};
struct ListenRequest {
  std::string event;
  bool add = true;  // false: the page dropped its last handler for the event
};
struct StoreRequest {
  enum class Op { Get, Set, Remove };
  Op op = Op::Get;
  std::string key;    // "token" or "loginPassword"
  std::string value;  // for Set
};
// The page's own lifecycle: whether this load follows a crash of the web process, and that its
// listeners are in place so events held meanwhile can be delivered.
struct PageRequest {
  enum class Op { Recovered, Ready };
  Op op = Op::Ready;
};
using BridgeRequest = std::variant<InvokeRequest, ListenRequest, StoreRequest, PageRequest>;

// Reads one message of the injected bridge script. `token` is this run's secret that only the
// script injected into the app's own pages knows; a message without it is refused.
Result<BridgeRequest> parse_bridge_message(std::string_view text, std::string_view token);

// The reply the script unpacks: {"ok":true|false,"value":<value_json>}.
std::string reply_text(bool ok, std::string_view value_json);
// A failure reply carrying `message` as a JSON string.
std::string error_reply_text(std::string_view message);

// Whether a page address belongs to the app's own origin ("vantrel://app/...").
bool is_app_origin(std::string_view uri);

// The two secrets the page may keep in the protected store.
bool is_store_key_allowed(std::string_view key);

// A fresh random secret for one run (hex).
std::string make_bridge_token();

}  // namespace vantrel::shell
