/*
 * Builds the printer byte stream for one order. It starts with a block of set-up bytes, then
 * writes bold centred titles, label-and-value rows, dish blocks and money lines, each sized to the
 * column count of the paper width. It ends with the notes, the order time and closing bytes. The
 * line helpers from receipt_lines do the padding and encoding, while the small helpers here choose
 * labels, gate the optional lines and append raw command bytes. All output goes into one growing
 * vector, so the order of the append calls is the order on paper.
 */
#include "printing/receipt_builder.h"

#include <fmt/format.h>

#include "printing/amount_text.h"
#include "printing/printer_text.h"
#include "printing/receipt_lines.h"
#include "printing/unicode_text.h"

namespace vantrel {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kLf = 0x0A;

void append_raw(std::initializer_list<std::uint8_t> bytes, Bytes& out) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

void append_rule(char c, std::size_t w, Bytes& out) {
  out.insert(out.end(), w, static_cast<std::uint8_t>(c));
}

void bold_on(Bytes& out) {
  append_raw({0x1B, 0x45, 0x01}, out);
}
void bold_off(Bytes& out) {
  append_raw({0x1B, 0x45, 0x00}, out);
}

// Bold centred text and an empty line below it (missing when the text fills the line, since
// center_line then writes no line feed of its own).
void append_title(std::string_view text, std::size_t w, Bytes& out) {
  bold_on(out);
  append_center_line(text, w, out);
  bold_off(out);
  out.push_back(kLf);
}

// Any paystyle other than 0 or 1, negative ones included, prints as "Other".
std::string_view payment_text(std::int32_t paystyle) {
  if (paystyle == 0) return "Pay at store";
  if (paystyle == 1) return "Online payment";
  return "Other";
}

// The rate is a fraction shown as a percent with one decimal, so 0.1 gives "Tax (10.0%)". A rate
// of 0 or below leaves the base label unchanged.
std::string rate_label(std::string_view base, double rate) {
  if (rate > 0) return fmt::format("{} ({}%)", base, format_fixed(rate * 100, 1));
  return std::string(base);
}

void append_header_row(std::size_t w, Bytes& out) {
  // The name column takes three fifths of the line and 8 columns are kept for the quantity. With w
  // = 48, hn = 28 and ht = 12, so "Qty" starts at column 30 and "Total" ends at column 46.
  const std::size_t hn = w * 3 / 5;
  const std::size_t ht = w - hn - 8;
  append_printer_text("Item Name", out);
  if (hn > 9) out.insert(out.end(), hn - 9, ' ');
  out.push_back(' ');
  append_printer_text("Qty", out);
  out.insert(out.end(), 2, ' ');
  if (ht > 5) out.insert(out.end(), ht - 5, ' ');
  append_printer_text("Total", out);
  out.push_back(kLf);
}

void append_summary(const OrderData& o, std::size_t w, Bytes& out) {
  // Every amount is read before any line is written; only "greater than 0" picks the lines.
  const double sub_total = parse_amount(o.sub_total);
  const double discount = parse_amount(o.discount_total);
  const double exemption = parse_amount(o.exemption);
  const double tax_rate = parse_amount(o.tax_rate);
  const double tax_fee = parse_amount(o.tax_fee);
  const double delivery_fee = parse_amount(o.delivery_fee);
  const double retail_fee = parse_amount(o.retail_delivery_fee);
  const double service_rate = parse_amount(o.convenience_rate);
  const double service_fee = parse_amount(o.convenience_fee);
  const double tip = parse_amount(o.tip_fee);

  // Subtotal is the one line printed even at zero. Discount and exemption are passed negated so
  // they print with a leading minus, and the tax and service lines are gated on the fee, with the
  // rate only shaping the label.
  append_money_line("Subtotal", sub_total, w, out);
  if (discount > 0) append_money_line("Discount", -discount, w, out);
  if (exemption > 0) append_money_line("Exemption", -exemption, w, out);
  if (tax_fee > 0) append_money_line(rate_label("Tax", tax_rate), tax_fee, w, out);
  if (delivery_fee > 0) append_money_line("Delivery Fee", delivery_fee, w, out);
  if (retail_fee > 0) append_money_line("Retail Del. Fee", retail_fee, w, out);
  if (service_fee > 0) {
    append_money_line(rate_label("Service Fee", service_rate), service_fee, w, out);
  }
  if (tip > 0) append_money_line("Tip", tip, w, out);
}

}  // namespace

std::size_t line_columns(std::int32_t width_mm) {
  return width_mm == 80 ? 48 : 32;
}

std::uint8_t character_size_code(ReceiptFontSize font_size) {
  if (font_size == 1) return 0x01;
  if (font_size == 2) return 0x10;
  return 0x00;
}

// A positive serial wins: 7 gives "#007" and 1234 gives "#1234", since the padding only sets a
// minimum width.
std::string serial_text(const OrderData& order) {
  if (order.serial_num > 0) return fmt::format("#{:03}", order.serial_num);
  const std::string& id = order.order_id;
  // Otherwise the tail of order_id is used: an id of up to six bytes is kept whole, and "ABCDEFGH"
  // gives "#CDEFGH".
  if (id.size() <= 5) return "#" + id;
  // Only whole characters: skip continuation bytes of a character that starts earlier.
  std::size_t start = id.size() - 6;
  while (start < id.size() && (static_cast<unsigned char>(id[start]) & 0xC0) == 0x80) ++start;
  return "#" + id.substr(start);
}

std::string describe_order_time(std::string_view create_time, const LocalClock& now) {
  const auto t = parse_order_date_time(create_time);
  if (!t) return std::string(create_time);
  if (*t > now()) return fmt::format("Future order {:02}:{:02}", t->hour, t->minute);
  return fmt::format("{:02}/{:02} {:02}:{:02}", t->month, t->day, t->hour, t->minute);
}

Result<std::vector<std::uint8_t>> format_receipt(const OrderData& order, std::int32_t width_mm,
                                                 ReceiptFontSize font_size) {
  // Uses the system local clock for the order-time line.
  return format_receipt(order, width_mm, font_size, system_local_now);
}

Result<std::vector<std::uint8_t>> format_receipt(const OrderData& o, std::int32_t width_mm,
                                                 ReceiptFontSize font_size, const LocalClock& now) {
  // Only 80 mm changes the layout; every other width, 0 and negatives included, lays out 32
  // columns.
  const std::size_t w = line_columns(width_mm);
  // delivery_style 1 is delivery. Any other value prints as pickup, with the pickup time label and
  // no distance or address.
  const bool delivery = o.delivery_style == 1;
  Bytes out;
  // This is a size estimate only; the vector still grows if long names, remarks or notes exceed
  // it.
  out.reserve(768 + o.dishes_array.size() * 96 + o.order_notes.size());

  // The set-up bytes come first, so every later byte is read in the printer state they leave.
  append_raw({0x1B, 0x40, 0x1B, 0x74, 0x01, 0x1C, 0x26, 0x1C, 0x43, 0x01,
              0x1C, 0x53, 0x00, 0x00, 0x1B, 0x61, 0x00, 0x1D, 0x7C, 0x00},
             out);
  // The font size is applied once here for the whole receipt; the column count w does not change
  // with it.
  append_raw({0x1D, 0x21, character_size_code(font_size)}, out);
  append_raw({0x1B, 0x33, 0x30}, out);

  append_rule('=', w, out);
  out.push_back(kLf);
  // The store name is upper-cased with to_upper_full before centring.
  append_title(to_upper_full(o.rd_name), w, out);
  append_title(delivery ? "DELIVERY" : "PICKUP", w, out);
  append_rule('=', w, out);
  append_raw({kLf, kLf}, out);

  append_title("Order #: " + o.order_id, w, out);
  append_center_line("Serial: " + serial_text(o), w, out);
  append_raw({kLf, kLf}, out);

  // Order and delivery times pass through format_clock_time. The delivery time appears under a
  // delivery or a pickup label, depending on the style.
  append_two_column_line("Order Date:", format_clock_time(o.create_time), w, out);
  if (delivery) {
    append_two_column_line("Delivery Time:", format_clock_time(o.delivery_time), w, out);
    // The distance check compares text: only an empty value or exactly "0.00" is hidden, so "0"
    // still prints as "0 miles".
    if (!o.recipient_distance.empty() && o.recipient_distance != "0.00") {
      append_two_column_line("Distance:", o.recipient_distance + " miles", w, out);
    }
  } else {
    append_two_column_line("Pickup Time:", format_clock_time(o.delivery_time), w, out);
  }
  append_two_column_line("Payment:", payment_text(o.paystyle), w, out);
  append_two_column_line("Customer:", o.recipient_name, w, out);
  append_two_column_line("Phone:", o.recipient_phone, w, out);
  // The address row is skipped for pickup orders even when an address is present.
  if (delivery && !o.recipient_address.empty()) {
    append_two_column_line("Address:", o.recipient_address, w, out);
  }
  out.push_back(kLf);

  append_rule('-', w, out);
  out.push_back(kLf);
  append_title("ORDER ITEMS", w, out);
  append_rule('-', w, out);
  out.push_back(kLf);
  append_header_row(w, out);
  append_rule('-', w, out);
  out.push_back(kLf);
  // Each dish block writes its own rows; an empty dish list leaves the header row directly above
  // the closing rule.
  for (const DishItem& dish : o.dishes_array) append_dish_block(dish, w, out);

  append_rule('-', w, out);
  out.push_back(kLf);
  append_title("PAYMENT SUMMARY", w, out);
  append_rule('-', w, out);
  out.push_back(kLf);
  append_summary(o, w, out);

  out.push_back(kLf);
  append_rule('=', w, out);
  out.push_back(kLf);
  bold_on(out);
  // TOTAL prints the order's total field as given; it is not summed from the summary lines above.
  append_money_line("TOTAL", parse_amount(o.total), w, out);
  bold_off(out);
  append_rule('=', w, out);
  out.push_back(kLf);

  // The notes go out as one encoded text, with no centring or column fitting by this code.
  if (!o.order_notes.empty()) {
    out.push_back(kLf);
    append_printer_text("Notes:", out);
    out.push_back(kLf);
    append_printer_text(o.order_notes, out);
    out.push_back(kLf);
  }

  out.push_back(kLf);
  append_center_line("Thank you for your order!", w, out);
  out.push_back(kLf);
  // The closing line uses create_time again, through describe_order_time, so a future order is
  // marked here rather than in the Order Date row.
  append_center_line("Order Time: " + describe_order_time(o.create_time, now), w, out);
  // Four feeds advance the paper before the final command bytes.
  append_raw({kLf, kLf, kLf, kLf}, out);
  append_raw({0x1D, 0x56, 0x00}, out);
  // No step above can fail, so the Result always holds the bytes.
  return out;
}

}  // namespace vantrel
