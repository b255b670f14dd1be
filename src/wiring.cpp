#include "wiring.h"

#include "app/log_commands.h"
#include "os/print_tool.h"
#include "os/spooler.h"
#include "platform/platform_commands.h"
#include "platform/websocket_wiring.h"
#include "printing/printing_commands.h"

namespace vantrel {

CommandTable build_command_table(AppServices& services) {
  CommandTable table;
  register_log_commands(table);
  register_printing_commands(table);
  // The sign-in command keeps the one supervisor of the connection task; it lives with the
  // command table until start-up has shut the run time down.
  platform::register_platform_commands(
      table, platform::start_through(platform::make_websocket_supervisor(services)));
  return table;
}

void add_subsystem_services(AppServices& services) {
  services.spooler = os::make_system_spooler();
  services.print_tool = os::make_system_print_tool();
}

}  // namespace vantrel
