#include "printing/printer_text.h"

#include <algorithm>

#include "printing/gb_encoder.h"
#include "printing/utf8_text.h"

namespace vantrel {
namespace {

bool is_removed_control(char32_t c) {
  if (c == 0x09 || c == 0x0A || c == 0x0D) return false;
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
}

}  // namespace

std::string strip_control_chars(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = next_code_point(text, pos);
    if (!is_removed_control(c)) append_utf8(c, out);
  }
  return out;
}

bool is_cjk_char(char32_t c) {
  return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0x20000 && c <= 0x2A6DF) || (c >= 0x2A700 && c <= 0x2B73F) ||
         (c >= 0x2B740 && c <= 0x2B81F) || (c >= 0x2B820 && c <= 0x2CEAF) ||
         (c >= 0x2CEB0 && c <= 0x2EBEF) || (c >= 0xFF00 && c <= 0xFFEF) ||
         (c >= 0x3000 && c <= 0x303F);
}

std::size_t display_width(std::string_view text) {
  std::size_t width = 0;
  std::size_t pos = 0;
  while (pos < text.size()) width += next_code_point(text, pos) < 0x80 ? 1 : 2;
  return width;
}

void append_printer_text(std::string_view text, std::vector<std::uint8_t>& out) {
  // Most labels and amounts are printable ASCII: nothing to remove, nothing to encode.
  const bool printable_ascii = std::all_of(text.begin(), text.end(), [](char ch) {
    const auto b = static_cast<unsigned char>(ch);
    return (b >= 0x20 && b < 0x7F) || b == 0x09 || b == 0x0A || b == 0x0D;
  });
  if (printable_ascii) {
    out.insert(out.end(), text.begin(), text.end());
    return;
  }
  // Decoding once gives the stripped text as code points; malformed UTF-8 reads as U+FFFD, so
  // the printer only ever gets well-formed bytes.
  std::u32string s;
  s.reserve(text.size());
  std::size_t pos = 0;
  bool has_cjk = false;
  bool plain_ascii = true;
  while (pos < text.size()) {
    const char32_t c = next_code_point(text, pos);
    if (is_removed_control(c)) continue;
    s.push_back(c);
    if (c >= 0x80) plain_ascii = false;
    if (!has_cjk && is_cjk_char(c)) has_cjk = true;
  }
  if (plain_ascii) {
    out.insert(out.end(), s.begin(), s.end());
    return;
  }
  if (has_cjk) {
    if (append_gb_text(s, GbEncoding::gbk, out)) return;
    if (append_gb_text(s, GbEncoding::gb18030, out)) return;
  }
  std::string utf8;
  utf8.reserve(s.size() * 3);
  for (char32_t c : s) append_utf8(c, utf8);
  out.insert(out.end(), utf8.begin(), utf8.end());
}

std::vector<std::uint8_t> encode_printer_text(std::string_view text) {
  std::vector<std::uint8_t> out;
  append_printer_text(text, out);
  return out;
}

}  // namespace vantrel
