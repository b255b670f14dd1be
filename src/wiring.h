// The one place where the program's pieces are put together: the page's command table and the
// services that come from other subsystems.
#pragma once

#include "commands/command_table.h"
#include "commands/services.h"

namespace vantrel {

// Every command whose body is built; a command not in the table answers "not found". Called once
// the services exist (after add_subsystem_services): sign-in starts the WebSocket task on the run
// time, and that task prints pushed orders through the spooler.
CommandTable build_command_table(AppServices& services);
// Adds the operating-system services of the other subsystems (spooler, print tool).
void add_subsystem_services(AppServices& services);

}  // namespace vantrel
