// The WSS client of the connection task (Boost.Beast over OpenSSL, kept inside its .cpp):
// certificate and host-name checks on, no subprotocol, no extension, no header of our own.
#pragma once

#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/ws_connection.h"
#include "runtime/runtime.h"

namespace vantrel::platform {

struct WssAddress {
  std::string host;       // as the certificate must name it; IPv6 without brackets
  std::string port;       // "443" when the address gives none
  std::string authority;  // host[:port] as written, for the Host header
  std::string target;     // path (and query) as written, "/" when empty
};

// "wss://host[:port]/path"; any other scheme is refused.
Result<WssAddress> parse_wss_url(std::string_view url);

// A WsConnector. Must run on a strand: the connection's reads and sends share it.
runtime::Task<Result<std::shared_ptr<WsConnection>>> connect_websocket(std::string url,
                                                                       WsConnectLimits limits,
                                                                       std::stop_token stop);

}  // namespace vantrel::platform
