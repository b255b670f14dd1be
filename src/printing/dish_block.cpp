#include "printing/dish_block.h"

#include <string>

#include "printing/amount_text.h"
#include "printing/printer_text.h"
#include "printing/receipt_lines.h"
#include "printing/unicode_text.h"
#include "printing/utf8_text.h"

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
  const std::string q = std::to_string(amount);
  const std::size_t d = q.size() < 4 ? 4 - q.size() : 0;
  append_spaces(d / 2, out);
  out.insert(out.end(), q.begin(), q.end());
  append_spaces(d - d / 2, out);
}

// The line total with two decimals and no currency sign, right-aligned in `total_columns`.
void append_total_cell(double total, std::size_t total_columns, Bytes& out) {
  const std::string t = format_fixed(total, 2);
  const std::size_t width = display_width(t);
  if (width < total_columns) append_spaces(total_columns - width, out);
  append_printer_text(t, out);
}

}  // namespace

std::vector<std::string> wrap_dish_name(std::string_view name, std::size_t name_columns) {
  std::vector<std::string> tokens;
  std::string token;
  std::size_t pos = 0;
  while (pos < name.size()) {
    const std::size_t start = pos;
    const char32_t c = next_code_point(name, pos);
    if (is_unicode_white_space(c) || is_break_char(c)) {
      if (!token.empty()) tokens.push_back(std::move(token));
      token.clear();
      if (is_break_char(c)) tokens.emplace_back(1, static_cast<char>(c));
    } else {
      token.append(name.substr(start, pos - start));
    }
  }
  if (!token.empty()) tokens.push_back(std::move(token));

  std::vector<std::string> lines;
  std::string line;
  std::size_t line_width = 0;
  for (std::string& t : tokens) {
    const std::size_t tw = display_width(t);
    if (line.empty()) {
      line = std::move(t);
      line_width = tw;
    } else if (line_width + 1 + tw <= name_columns) {
      line += ' ';
      line += t;
      line_width += 1 + tw;
    } else {
      lines.push_back(std::move(line));
      line = std::move(t);
      line_width = tw;
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  if (lines.empty()) lines.emplace_back(name);
  return lines;
}

void append_dish_block(const DishItem& dish, std::size_t w, Bytes& out) {
  const std::size_t rn = w * 3 / 4;
  const std::size_t rt = w - rn - 6;
  const double total = parse_amount(dish.price);

  const std::size_t name_width = display_width(dish.dishes_name);
  if (name_width <= rn) {
    append_printer_text(dish.dishes_name, out);
    append_spaces(rn - name_width, out);
    append_quantity_cell(dish.amount, out);
    append_total_cell(total, rt, out);
    out.push_back(0x0A);
  } else {
    const std::vector<std::string> lines = wrap_dish_name(dish.dishes_name, rn);
    const std::size_t first_width = display_width(lines.front());
    append_printer_text(lines.front(), out);
    if (first_width < rn) append_spaces(rn - first_width, out);
    append_quantity_cell(dish.amount, out);
    append_total_cell(total, rt, out);
    out.push_back(0x0A);
    for (std::size_t i = 1; i < lines.size(); ++i) {
      append_spaces(2, out);
      append_printer_text(lines[i], out);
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
  out.push_back(0x0A);
}

}  // namespace vantrel
