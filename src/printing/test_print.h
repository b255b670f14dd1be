// The test print: the fixed sample order on one named printer (switched on or not), with that
// printer's width and font size; the outcome is the command's answer, no events.
#pragma once

#include <memory>
#include <string>

#include "common/result.h"
#include "model/app_state.h"
#include "printing/print_context.h"
#include "runtime/runtime.h"

namespace vantrel {

// null-equivalent success; "Printer not found", or
// "Test print failed (both standard and enhanced): {e1} | {e2}".
runtime::Task<Status> test_print(std::shared_ptr<AppState> state, std::string printer_name,
                                 PrintContext context);

}  // namespace vantrel
