// The platform's page commands: `login`, `get_order_detail`, `get_order_list` and
// `get_connection_status`.
#pragma once

#include "app/command_table.h"
#include "platform/login.h"

namespace vantrel::platform {

// `start_connection_task` is what a successful sign-in calls to start the WebSocket task; empty
// until that task is wired in.
void register_platform_commands(CommandTable& table,
                                StartConnectionTask start_connection_task = {});

}  // namespace vantrel::platform
