// The platform's page commands: `login`, `get_order_detail`, `get_order_list` and
// `get_connection_status`.
#pragma once

#include <memory>

#include "commands/command_table.h"
#include "platform/https_agent.h"
#include "platform/login.h"

namespace vantrel::platform {

// `start_connection_task` is what a successful sign-in calls to start the WebSocket task; empty
// until that task is wired in. The commands' HTTPS calls share `agent`, which lives as long as
// the command table.
void register_platform_commands(CommandTable& table, StartConnectionTask start_connection_task = {},
                                std::shared_ptr<HttpsAgent> agent = std::make_shared<HttpsAgent>());

}  // namespace vantrel::platform
