/*
 * Builds the platform's WSS and HTTPS addresses by plain concatenation. Only the user id is
 * percent-encoded; the host and the target go in exactly as given.
 */
#include "platform/platform_hosts.h"

#include "platform/percent_encoding.h"

namespace vantrel::platform {

std::string websocket_address(std::string_view message_host, std::string_view user_id) {
  std::string url = "wss://";
  url.append(message_host).append("/app/v1/web_socket/7/").append(percent_encode(user_id));
  return url;
}

std::string api_url(std::string_view api_host, std::string_view target) {
  std::string url = "https://";
  url.append(api_host).append(target);
  return url;
}

}  // namespace vantrel::platform
