/*
 * Prints one order on each enabled printer in turn. For each printer, a receipt is formatted for
 * its width and font size and sent with the standard print; when that fails, it is sent again with
 * the enhanced print. Each printer's result is logged, recorded in a PrintRunOutcome and emitted
 * as a per-printer event. After the loop, a print-success event, a print-error event, or both
 * summarise the run. print_order_to_enabled_printers runs the same routine and keeps only whether
 * it failed outright.
 */
#include "printing/print_routine.h"

#include "common/console.h"
#include "printing/receipt_builder.h"
#include "printing/spooler_output.h"

namespace vantrel {

namespace {

constexpr const char* kNoEnabledPrinters = "No enabled printers";

std::string join(const std::vector<std::string>& texts, const std::string& separator) {
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i) out += separator;
    out += texts[i];
  }
  return out;
}

void emit_printed(const AppHandle& handle, const PrinterConfig& p, const OrderData& order) {
  Json payload = Json::object();
  payload["printer"] = p.name;
  payload["order_id"] = order.order_id;
  (void)handle.emit_to_all_windows("printer-print-success", payload);
}

// The order's id lets the page tell which order did not print on that printer.
void emit_failed(const AppHandle& handle, const PrinterConfig& p, const OrderData& order,
                 const std::string& message) {
  Json payload = Json::object();
  payload["printer"] = p.name;
  payload["error"] = message;
  payload["order_id"] = order.order_id;
  (void)handle.emit_to_all_windows("printer-print-error", payload);
}

// Named by its order like every other print event: a pushed order that printed nowhere is
// otherwise indistinguishable on the page from one that printed.
void emit_run_failed(const AppHandle& handle, const OrderData& order, const std::string& error) {
  Json payload = Json::object();
  payload["error"] = error;
  payload["order_id"] = order.order_id;
  (void)handle.emit_to_all_windows("print-error", payload);
}

}  // namespace

runtime::Task<Result<PrintRunOutcome>> run_print_order(
    OrderData order, Cell<std::vector<PrinterConfig>> printer_list, AppHandle handle,
    PrintContext context) {
  // A local snapshot: toggles made while the prints below are awaited do not change which printers
  // this run uses.
  std::vector<PrinterConfig> enabled = filter_enabled_printers(printer_list->get());
  if (enabled.empty()) {
    emit_run_failed(handle, order, kNoEnabledPrinters);
    co_return err(std::string(kNoEnabledPrinters));
  }

  PrintRunOutcome outcome;
  for (const PrinterConfig& p : enabled) {
    const std::string width = std::to_string(p.width);
    // A formatting failure skips both print attempts and counts as that printer's failure.
    auto receipt = format_receipt(order, p.width, p.font_size);
    if (!receipt) {
      std::string message = "Failed to print to " + p.name + ": " + receipt.error();
      console::write_line(message);
      outcome.errors.push_back(message);
      emit_failed(handle, p, order, message);
      continue;
    }
    Status standard = co_await print_standard_async(context, p.name, *receipt);
    if (standard) {
      console::write_line("Successfully printed to " + p.name + " (width: " + width + "mm)");
      ++outcome.success_count;
      emit_printed(handle, p, order);
      continue;
    }
    console::write_line("标准打印失败: " + standard.error() + ", 尝试增强版打印...");
    // The receipt can be moved here because nothing later in this iteration reads it.
    Status enhanced = co_await print_enhanced_async(context, p.name, std::move(*receipt));
    if (enhanced) {
      console::write_line("增强版打印成功: " + p.name + " (width: " + width + "mm)");
      ++outcome.success_count;
      emit_printed(handle, p, order);
      continue;
    }
    // Both reasons are kept, standard first, separated by " | ".
    std::string message = "Failed to print to " + p.name +
                          " (both standard and enhanced): " + standard.error() + " | " +
                          enhanced.error();
    console::write_line(message);
    outcome.errors.push_back(message);
    emit_failed(handle, p, order, message);
  }

  // A run where some printers printed and others failed emits both print-success and print-error.
  if (outcome.success_count > 0) {
    Json payload = Json::object();
    payload["success_count"] = outcome.success_count;
    payload["order_id"] = order.order_id;
    (void)handle.emit_to_all_windows("print-success", payload);
  }
  if (!outcome.errors.empty()) {
    emit_run_failed(handle, order, join(outcome.errors, "; "));
  }
  co_return outcome;
}

runtime::Task<Status> print_order_to_enabled_printers(OrderData order,
                                                      Cell<std::vector<PrinterConfig>> printer_list,
                                                      AppHandle handle, PrintContext context) {
  auto run = co_await run_print_order(std::move(order), std::move(printer_list), std::move(handle),
                                      std::move(context));
  // Only the no-enabled-printers failure arrives here; per-printer failures were already reported
  // through the events.
  if (!run) co_return err(std::move(run).error());
  co_return Status{};
}

}  // namespace vantrel
