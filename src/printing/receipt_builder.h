// The ESC/POS receipt of one order for a paper width and a font size: printer set-up, titles,
// order facts, dish rows, payment summary, notes, order time and the cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "model/order_data.h"
#include "model/printer_config.h"
#include "printing/clock_time.h"
#include "printing/dish_block.h"

namespace vantrel {

// 48 columns for 80 mm paper, 32 for every other width.
std::size_t line_columns(std::int32_t width_mm);

// The n of GS ! n: 0x00 small, 0x01 medium (double height), 0x10 large (double width); any
// other value prints small.
std::uint8_t character_size_code(ReceiptFontSize font_size);

// The serial shown under the order number: "#" and serial_num padded to three digits when it is
// positive, else "#" and the whole characters within the last six bytes of order_id.
std::string serial_text(const OrderData& order);

// "Future order HH:MM" when create_time lies after `now`, else "MM/DD HH:MM"; create_time
// unchanged (and the clock not read) when it does not read as a date and time.
std::string describe_order_time(std::string_view create_time, const LocalClock& now);

// The whole receipt. Never fails: every order, however incomplete, gives a complete receipt
// (the Result leaves room for callers that treat it as a fallible step).
Result<std::vector<std::uint8_t>> format_receipt(const OrderData& order, std::int32_t width_mm,
                                                 ReceiptFontSize font_size);
// The same with the local clock supplied (tests fix "now" with it).
Result<std::vector<std::uint8_t>> format_receipt(const OrderData& order, std::int32_t width_mm,
                                                 ReceiptFontSize font_size, const LocalClock& now);

}  // namespace vantrel
