/*
 * Assembles the connection task as the program runs it: the real connector, the steady clock,
 * console output and printing through the receipt routine go into WebSocketTaskDeps, and the
 * supervisor is built with them on the run time's executor.
 */
#include "platform/websocket_wiring.h"

#include "common/console.h"
#include "platform/websocket_client.h"
#include "printing/print_routine.h"

namespace vantrel::platform {

WebSocketTaskDeps make_websocket_task_deps(PrintContext printing) {
  WebSocketTaskDeps deps;
  deps.connect = connect_websocket;
  deps.clock = make_steady_clock();
  deps.messages.console = [](std::string_view line) { console::write_line(line); };
  deps.messages.print_order = [printing](AppHandle app, Cell<std::vector<PrinterConfig>> list,
                                         OrderData order) {
    return print_order_to_enabled_printers(std::move(order), std::move(list), std::move(app),
                                           printing);
  };
  return deps;
}

std::shared_ptr<WebSocketSupervisor> make_websocket_supervisor(const AppServices& services) {
  return std::make_shared<WebSocketSupervisor>(
      services.runtime->executor(), make_websocket_task_deps(PrintContext::from(services)));
}

StartConnectionTask start_through(std::shared_ptr<WebSocketSupervisor> supervisor) {
  // The hook holds its own shared_ptr, so the supervisor stays alive as long as sign-in keeps the
  // hook, and each call hands the new context to replace.
  return [supervisor](ConnectionContext context) { supervisor->replace(std::move(context)); };
}

}  // namespace vantrel::platform
