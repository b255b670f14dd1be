// Printer discovery: every printer the spooler lists, as a PrinterConfig with a paper width
// guessed from its name, the spooler's default mark, switched off and at font size small.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "model/printer_config.h"
#include "os/spooler.h"

namespace vantrel {

struct PrinterWidthGuess {
  std::int32_t width = 80;
  bool thermal = false;  // any keyword matched; shown on the console only
};

// Searches the fully lower-cased name for "58", "58mm", "80", "80mm", "thermal", "receipt",
// "pos" in that order; the first keyword found decides (58 for the first two, else 80).
PrinterWidthGuess classify_printer_name(std::string_view name);

// The printers in the spooler's order (possibly none), or "EnumPrintersW failed with error: {e}".
// Blocks for two spooler calls; progress goes to the console only.
Result<std::vector<PrinterConfig>> enumerate_printers(os::Spooler& spooler);

}  // namespace vantrel
