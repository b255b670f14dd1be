// The page commands whose bodies live in printing: get_printers, set_printer_config,
// toggle_printer, test_print, get_print_preview, manual_print_order, debug_printer,
// get_global_font_size and set_global_font_size.
#pragma once

#include "commands/command_table.h"

namespace vantrel {

void register_printing_commands(CommandTable& table);

}  // namespace vantrel
