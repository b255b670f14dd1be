// Vantrel: the restaurant's order-printing window.
#include "app/startup.h"
#include "app/wiring.h"

#ifndef _WIN32
#include "app/glib_log.h"
#endif
#if defined(VANTREL_HAVE_WINDOW) && !defined(_WIN32)
#include "shell/shell.h"
#endif

int main() {
#ifndef _WIN32
  // Before anything of GLib can log, so its records reach the program's log.
  vantrel::logging::install_glib_log_forwarding();
#endif
  vantrel::StartupOptions options;
  options.build_commands = vantrel::build_command_table;
  options.add_services = vantrel::add_subsystem_services;
#if defined(VANTREL_HAVE_WINDOW) && !defined(_WIN32)
  options.run_window = vantrel::shell::run_window;
#endif
  return vantrel::start_application(std::move(options));
}
