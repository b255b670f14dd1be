// The printer diagnostic: opens a printer and starts and ends one empty document per data type,
// answering a report of what the spooler accepted. Prints nothing.
#pragma once

#include <string>

#include "os/spooler.h"

namespace vantrel {

inline constexpr const char* kDiagnosticDocumentName = "Debug Test";

// Always a report (lines joined by LF); its spooler calls block the calling thread.
std::string debug_printer(os::Spooler& spooler, const std::string& printer_name);

}  // namespace vantrel
