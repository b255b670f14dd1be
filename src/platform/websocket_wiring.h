// The WebSocket task as the program runs it: the WSS client, the steady clock, console lines, and
// the same print routine as the manual print command; and the hook a successful sign-in calls.
#pragma once

#include <memory>

#include "commands/services.h"
#include "platform/connection_context.h"
#include "platform/websocket_supervisor.h"
#include "platform/websocket_task.h"
#include "printing/print_context.h"

namespace vantrel::platform {

WebSocketTaskDeps make_websocket_task_deps(PrintContext printing);

// One per program, made once the run time and the spooler exist; keep it (for example in
// AppServices) until before the run time is shut down.
std::shared_ptr<WebSocketSupervisor> make_websocket_supervisor(const AppServices& services);

// What sign-in calls to start the connection task: the task of the previous sign-in is replaced,
// never doubled.
StartConnectionTask start_through(std::shared_ptr<WebSocketSupervisor> supervisor);

}  // namespace vantrel::platform
