/*
 * Assembles the page's command table and the spooler and print tool services that start-up hands
 * to every command.
 */
#include "app/wiring.h"

#include "app/log_commands.h"
#include "os/print_tool.h"
#include "os/spooler.h"
#include "printing/printing_commands.h"

namespace vantrel {

CommandTable build_command_table() {
  CommandTable table;
  // add overwrites on a repeated name, so if both subsystems registered the same one, the later
  // registration, printing's, would win.
  register_log_commands(table);
  register_printing_commands(table);
  return table;
}

void add_subsystem_services(AppServices& services) {
  services.spooler = os::make_system_spooler();
  services.print_tool = os::make_system_print_tool();
}

}  // namespace vantrel
