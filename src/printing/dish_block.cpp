/*
 * Lays out one dish as receipt bytes: a name column of three quarters of the line, a four-column
 * quantity and a right-aligned total. A name that is too wide is cut into tokens at white space
 * and break characters. The tokens are packed greedily into lines by a rough width, one column for
 * ASCII and two for anything else. The first line shares the row with the quantity and total, and
 * the rest follow indented. wrap_dish_name exposes the same wrapping as UTF-8 strings.
 */
#include "printing/dish_block.h"

#include <string>

#include "common/utf8.h"
#include "printing/amount_text.h"
#include "printing/printer_text.h"
#include "printing/receipt_lines.h"
#include "printing/unicode_text.h"

namespace vantrel {
namespace {

using Bytes = std::vector<std::uint8_t>;

bool is_break_char(char32_t c) {
  switch (c) {
    case '(':
    case ')':
    case ',':
    case '-':
    case '.':
    case '/':
    case '[':
    case '\\':
    case ']':
    case '{':
    case '}':
      return true;
    default:
      return false;
  }
}

void append_spaces(std::size_t n, Bytes& out) {
  out.insert(out.end(), n, 0x20);
}

// The quantity, centred in 4 columns (extra space on the right); wider texts stand bare.
void append_quantity_cell(std::int32_t amount, Bytes& out) {
  // "7" gives d = 3: one space, the digit, two spaces; "12345" gives d = 0 and no padding.
  const std::string q = std::to_string(amount);
  const std::size_t d = q.size() < 4 ? 4 - q.size() : 0;
  append_spaces(d / 2, out);
  out.insert(out.end(), q.begin(), q.end());
  append_spaces(d - d / 2, out);
}

// The line total with two decimals and no currency sign, right-aligned in `total_columns`.
void append_total_cell(double total, std::size_t total_columns, Bytes& out) {
  const std::string t = format_fixed(total, 2);
  const PrinterText text(t);
  // A total wider than its column gets no padding and runs past it.
  if (text.width() < total_columns) append_spaces(total_columns - text.width(), out);
  text.append_to(out);
}

std::size_t columns_of(std::u32string_view text) {
  std::size_t width = 0;
  for (char32_t c : text) width += c < 0x80 ? 1 : 2;
  return width;
}

// The wrapping of wrap_dish_name on the name's code points; each line is then measured and
// encoded without reading the UTF-8 again.
std::vector<PrinterText> wrap_code_points(const std::u32string& name, std::size_t name_columns) {
  std::vector<std::u32string> tokens;
  std::u32string token;
  for (char32_t c : name) {
    // White space only separates tokens and is dropped. A break character also separates and
    // becomes a token of its own, so "Beef(large)" becomes Beef, (, large, ), and the lines rejoin
    // them with single spaces.
    if (is_unicode_white_space(c) || is_break_char(c)) {
      if (!token.empty()) tokens.push_back(std::move(token));
      token.clear();
      if (is_break_char(c)) tokens.emplace_back(1, c);
    } else {
      token.push_back(c);
    }
  }
  if (!token.empty()) tokens.push_back(std::move(token));

  std::vector<PrinterText> lines;
  std::u32string line;
  std::size_t line_width = 0;
  for (std::u32string& t : tokens) {
    const std::size_t tw = columns_of(t);
    if (line.empty()) {
      line = std::move(t);
      line_width = tw;
    } else if (line_width + 1 + tw <= name_columns) {
      line += U' ';
      line += t;
      line_width += 1 + tw;
    } else {
      lines.emplace_back(std::move(line));
      line = std::move(t);
      line_width = tw;
    }
  }
  if (!line.empty()) lines.emplace_back(std::move(line));
  // No tokens means the name was white space only.
  if (lines.empty()) lines.emplace_back(name);
  return lines;
}

}  // namespace

std::vector<std::string> wrap_dish_name(std::string_view name, std::size_t name_columns) {
  std::vector<std::string> lines;
  for (const PrinterText& line : wrap_code_points(decode_utf8(name), name_columns)) {
    std::string text;
    for (char32_t c : line.code_points()) append_utf8(c, text);
    lines.push_back(std::move(text));
  }
  return lines;
}

void append_dish_block(const DishItem& dish, std::size_t w, Bytes& out) {
  // A 48-column line gives rn = 36 and rt = 48 - 36 - 6 = 6.
  const std::size_t rn = w * 3 / 4;
  const std::size_t rt = w - rn - 6;
  // The price text is printed as the line total as it stands, not multiplied by the amount; an
  // unreadable price counts as 0.
  const double total = parse_amount(dish.price);

  const PrinterText name(dish.dishes_name);
  if (name.width() <= rn) {
    name.append_to(out);
    append_spaces(rn - name.width(), out);
    append_quantity_cell(dish.amount, out);
    append_total_cell(total, rt, out);
    out.push_back(0x0A);
  } else {
    // A printable ASCII name was not decoded: its code points are its bytes.
    const std::vector<PrinterText> lines =
        wrap_code_points(name.code_points().empty()
                             ? std::u32string(dish.dishes_name.begin(), dish.dishes_name.end())
                             : name.code_points(),
                         rn);
    const PrinterText& first = lines.front();
    first.append_to(out);
    // A first line can be wider than rn when it holds a single overlong token; the quantity then
    // follows it directly.
    if (first.width() < rn) append_spaces(rn - first.width(), out);
    append_quantity_cell(dish.amount, out);
    append_total_cell(total, rt, out);
    out.push_back(0x0A);
    for (std::size_t i = 1; i < lines.size(); ++i) {
      append_spaces(2, out);
      lines[i].append_to(out);
      out.push_back(0x0A);
    }
  }
  if (!dish.dishes_describe.empty()) {
    append_spaces(2, out);
    out.insert(out.end(), {'+', ' '});
    append_printer_text(dish.dishes_describe, out);
    out.push_back(0x0A);
  }
  if (!dish.remark.empty()) {
    append_spaces(2, out);
    out.insert(out.end(), {'N', 'o', 't', 'e', ':', ' '});
    append_printer_text(dish.remark, out);
    out.push_back(0x0A);
  }
  // This empty line separates the dish from whatever follows.
  out.push_back(0x0A);
}

}  // namespace vantrel
