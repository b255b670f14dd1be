// What the WebSocket connection task of one sign-in works with, handed from sign-in through the
// supervisor to the task as one value so no step can drop or reorder a part of it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "commands/app_handle.h"
#include "model/app_state.h"

namespace vantrel::platform {

struct ConnectionContext {
  std::string url;  // the signed-in user's message endpoint
  AppHandle app;    // where `websocket-status` and the order events go
  Cell<bool> websocket_connected;
  Cell<std::vector<PrinterConfig>> printer_list;  // read for every pushed order
};

// Starts the WebSocket connection task of a signed-in user.
using StartConnectionTask = std::function<void(ConnectionContext context)>;

}  // namespace vantrel::platform
