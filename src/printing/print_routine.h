// Printing one order on every enabled printer: a receipt per printer for its own width and font
// size, the standard print and, when it fails, the enhanced one, and the four print events, each
// naming the order by its `order_id`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "commands/app_handle.h"
#include "common/result.h"
#include "model/app_state.h"
#include "model/order_data.h"
#include "printing/print_context.h"
#include "runtime/runtime.h"

namespace vantrel {

// What one print run did: how many printers printed and the failure message of each that did
// not, in printer order.
struct PrintRunOutcome {
  std::int32_t success_count = 0;
  std::vector<std::string> errors;
};

// The run itself: fails only with "No enabled printers" (after emitting print-error with it as
// `error` beside the order's `order_id`). A run where some printer failed emits print-error with
// the failure messages joined by "; ".
runtime::Task<Result<PrintRunOutcome>> run_print_order(
    OrderData order, Cell<std::vector<PrinterConfig>> printer_list, AppHandle handle,
    PrintContext context);

// Succeeds whatever happened to single printers (they are reported through the events); fails
// only with "No enabled printers".
runtime::Task<Status> print_order_to_enabled_printers(OrderData order,
                                                      Cell<std::vector<PrinterConfig>> printer_list,
                                                      AppHandle handle, PrintContext context);

}  // namespace vantrel
