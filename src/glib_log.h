// Routes the records of GLib and of the libraries built on it (GTK, WebKit) into the program's
// log, each with its log domain as target.
#pragma once

#include <string_view>

#include "logging/logging.h"

namespace vantrel::logging {

// Installs the process's GLib log writer. Call once, on the main thread, before GTK starts.
void install_glib_log_forwarding();

// The level a GLib record is written at, from its GLogLevelFlags bits.
Level glib_level(int glib_log_level_flags);
// The target of a GLib record: its domain, or "glib" when it has none.
std::string_view glib_target(const char* domain);

}  // namespace vantrel::logging
