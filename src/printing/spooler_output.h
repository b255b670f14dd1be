// Sending one finished receipt to one printer: the standard print (one RAW document), the
// enhanced print (RAW, TEXT, then the driver's default, tolerant of page and closing steps) and,
// when the enhanced print cannot open the printer, the command-line print tool. The bytes reach
// the printer unchanged.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"
#include "os/print_tool.h"
#include "os/spooler.h"
#include "printing/print_context.h"
#include "runtime/runtime.h"

namespace vantrel {

inline constexpr const char* kReceiptDocumentName = "Vantrel";

// Blocking. Any failed step ends the attempt with the text of that step.
Status print_raw_to_printer(os::Spooler& spooler, const std::string& printer_name,
                            std::span<const std::uint8_t> receipt);
// Blocking. Used after the standard print failed.
Status print_enhanced(os::Spooler& spooler, os::PrintTool& tool, const std::string& printer_name,
                      std::span<const std::uint8_t> receipt);
// Blocking. The last resort: a temporary file printed by the system's print tool.
Status print_via_command_line(os::PrintTool& tool, const std::string& printer_name,
                              std::span<const std::uint8_t> receipt);

// Each runs its print as one job on the blocking pool, which owns the name and the bytes; a job
// that ends without a result answers "Task execution failed: {e}".
runtime::Task<Status> print_standard_async(PrintContext context, std::string printer_name,
                                           std::vector<std::uint8_t> receipt);
runtime::Task<Status> print_enhanced_async(PrintContext context, std::string printer_name,
                                           std::vector<std::uint8_t> receipt);

}  // namespace vantrel
