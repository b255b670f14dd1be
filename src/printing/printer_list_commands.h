// The printer list and font-size commands: scan and merge, switch a printer on or off, replace
// the list, and set or read the global receipt font size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/result.h"
#include "model/app_state.h"
#include "model/printer_config.h"
#include "os/spooler.h"

namespace vantrel {

// Scans the spooler and stores the scan, keeping is_enabled and font_size of printers already
// known by name. Fails with the scan's error, or with the no-printer text when none is found;
// the stored list is then left as it was.
Result<std::vector<PrinterConfig>> get_printers(AppState& state, os::Spooler& spooler);

// Switches the first printer of that name (byte for byte); "Printer not found" otherwise.
Status toggle_printer(AppState& state, const std::string& printer_name, bool enabled);

// Replaces the stored list as given, unchecked.
void set_printer_config(AppState& state, std::vector<PrinterConfig> printers);

// Only 0, 1 and 2: stores the size and gives it to every stored printer.
Status set_global_font_size(AppState& state, std::int32_t font_size);
std::int32_t get_global_font_size(AppState& state);

}  // namespace vantrel
