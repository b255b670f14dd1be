// The two commands that take a whole order from the page: the receipt preview as text, and the
// print on every enabled printer.
#pragma once

#include <string>

#include "commands/app_handle.h"
#include "common/result.h"
#include "model/app_state.h"
#include "model/order_data.h"
#include "printing/print_context.h"
#include "runtime/runtime.h"

namespace vantrel {

// The receipt for the first enabled printer's width (80 without one) at the global font size,
// as UTF-8 text with every ill-formed sequence replaced by U+FFFD.
std::string get_print_preview(AppState& state, const OrderData& order);

// "订单 {order_id} 打印成功" when at least one enabled printer printed; "打印失败: {e}" when none
// is enabled, or when every enabled printer failed ({e}: their failure messages joined by "; ").
runtime::Task<Result<std::string>> manual_print_order(std::shared_ptr<AppState> state,
                                                      OrderData order, AppHandle handle,
                                                      PrintContext context);

}  // namespace vantrel
