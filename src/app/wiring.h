// The one place where the program's pieces are put together: the page's command table and the
// services that come from other subsystems.
#pragma once

#include "app/command_table.h"
#include "app/services.h"

namespace vantrel {

// Every command whose body is built; a command not in the table answers "not found".
CommandTable build_command_table();
// Adds the operating-system services of the other subsystems (spooler, print tool).
void add_subsystem_services(AppServices& services);

}  // namespace vantrel
