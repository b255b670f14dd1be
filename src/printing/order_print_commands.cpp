/*
 * Serves the page's two order commands. The preview builds one receipt under the printer-list lock
 * and turns its bytes into valid UTF-8 text. The manual print hands the order to run_print_order
 * and reduces the outcome to a message, treating a run with zero successes as a failure even
 * though run_print_order itself succeeds then.
 */
#include "printing/order_print_commands.h"

#include "common/console.h"
#include "common/utf8.h"
#include "printing/print_routine.h"
#include "printing/receipt_builder.h"

namespace vantrel {

std::string get_print_preview(AppState& state, const OrderData& order) {
  std::vector<std::uint8_t> receipt;
  // Lock order: printer_list, then global_font_size inside it (the only nesting there is).
  state.printer_list->with([&](std::vector<PrinterConfig>& stored) {
    const std::int32_t font_size = state.global_font_size->get();
    // The width stays 80 when no printer is enabled; only the first enabled printer's width is
    // used.
    std::int32_t width = 80;
    for (const PrinterConfig& p : stored) {
      if (p.is_enabled) {
        width = p.width;
        break;
      }
    }
    auto built = format_receipt(order, width, font_size);
    // A failing format_receipt leaves the receipt empty, so the preview then shows nothing.
    if (built) receipt = std::move(built).value();
  });
  return to_valid_utf8(receipt);
}

namespace {
std::string join(const std::vector<std::string>& texts) {
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i) out += "; ";
    out += texts[i];
  }
  return out;
}
}  // namespace

runtime::Task<Result<std::string>> manual_print_order(std::shared_ptr<AppState> state,
                                                      OrderData order, AppHandle handle,
                                                      PrintContext context) {
  // Copied before the order is moved into the run, because the success message still needs it.
  const std::string order_id = order.order_id;
  console::write_line("手动打印订单: " + order_id);
  auto run = co_await run_print_order(std::move(order), state->printer_list, std::move(handle),
                                      std::move(context));
  if (!run) co_return err("打印失败: " + run.error());
  // Not one printer printed: the order is not on paper, so the page must not hear success.
  if (run->success_count == 0) co_return err("打印失败: " + join(run->errors));
  co_return "订单 " + order_id + " 打印成功";
}

}  // namespace vantrel
