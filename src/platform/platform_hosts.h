// The platform addresses built from the host settings (a host may carry a port).
#pragma once

#include <string>
#include <string_view>

namespace vantrel::platform {

// "wss://{message_host}/app/v1/web_socket/7/{user_id}", the user id percent-encoded as one
// path segment.
std::string websocket_address(std::string_view message_host, std::string_view user_id);

// "https://{api_host}{target}", for the console lines.
std::string api_url(std::string_view api_host, std::string_view target);

}  // namespace vantrel::platform
