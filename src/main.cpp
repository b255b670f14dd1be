// Vantrel: the restaurant's order-printing window.
#include "app/startup.h"
#include "glib_log.h"
#include "shell/shell.h"
#include "wiring.h"

int main() {
  // Before anything of GLib can log, so its records reach the program's log.
  vantrel::logging::install_glib_log_forwarding();
  vantrel::StartupOptions options;
  options.build_commands = vantrel::build_command_table;
  options.add_services = vantrel::add_subsystem_services;
  options.run_window = vantrel::shell::run_window;
  return vantrel::start_application(std::move(options));
}
