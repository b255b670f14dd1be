/*
 * Prepares receipt text for the printer. PrinterText decodes the text once and records its width
 * and whether it has droppable controls, any CJK character, or only ASCII among the kept
 * characters. append_to then uses those flags to choose between raw bytes, GBK, gb18030 and UTF-8.
 * Printable ASCII skips decoding and is kept as a view. The free functions strip, measure and
 * encode by the same rules.
 */
#include "printing/printer_text.h"

#include <algorithm>

#include "common/utf8.h"
#include "printing/gb_encoder.h"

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

namespace {

bool is_printable_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char ch) {
    const auto b = static_cast<unsigned char>(ch);
    return (b >= 0x20 && b < 0x7F) || b == 0x09 || b == 0x0A || b == 0x0D;
  });
}

}  // namespace

inline void PrinterText::Counts::add(char32_t c) {
  // Width counts every code point, removed controls included, so it matches display_width.
  width += c < 0x80 ? 1 : 2;
  if (is_removed_control(c)) {
    has_removed = true;
    return;
  }
  // Only kept characters decide plain_ascii, so a C1 control on its own does not force encoding.
  if (c >= 0x80) plain_ascii = false;
  if (!has_cjk && is_cjk_char(c)) has_cjk = true;
}

PrinterText::PrinterText(std::string_view utf8) {
  // Most labels and amounts are printable ASCII: one column a byte, nothing to remove or encode.
  if (is_printable_ascii(utf8)) {
    printable_ascii_ = utf8;
    width_ = utf8.size();
    return;
  }
  // Malformed UTF-8 reads as U+FFFD, so the printer only ever gets well-formed bytes.
  std::u32string code_points;
  code_points.reserve(utf8.size());
  Counts counts;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const char32_t c = next_code_point(utf8, pos);
    code_points.push_back(c);
    counts.add(c);
  }
  code_points_ = std::move(code_points);
  take(counts);
}

PrinterText::PrinterText(std::u32string code_points) : code_points_(std::move(code_points)) {
  Counts counts;
  for (char32_t c : code_points_) counts.add(c);
  take(counts);
}

void PrinterText::take(const Counts& counts) {
  width_ = counts.width;
  has_removed_ = counts.has_removed;
  has_cjk_ = counts.has_cjk;
  plain_ascii_ = counts.plain_ascii;
}

void PrinterText::append_to(std::vector<std::uint8_t>& out) const {
  // An empty code_points_ means the printable-ASCII path or empty text, whose bytes go out
  // unchanged.
  if (code_points_.empty()) {
    out.insert(out.end(), printable_ascii_.begin(), printable_ascii_.end());
    return;
  }
  std::u32string stripped;
  if (has_removed_) {
    stripped.reserve(code_points_.size());
    for (char32_t c : code_points_) {
      if (!is_removed_control(c)) stripped.push_back(c);
    }
  }
  const std::u32string& s = has_removed_ ? stripped : code_points_;
  if (plain_ascii_) {
    // Every kept code point is below U+0080 here, so each one narrows to a single byte.
    out.insert(out.end(), s.begin(), s.end());
    return;
  }
  if (has_cjk_) {
    // append_gb_text leaves out unchanged when it fails, so trying gb18030 next cannot leave stray
    // GBK bytes behind.
    if (append_gb_text(s, GbEncoding::gbk, out)) return;
    if (append_gb_text(s, GbEncoding::gb18030, out)) return;
  }
  // Text without CJK, or CJK text that neither GB encoding maps fully, is sent as UTF-8.
  std::string utf8;
  utf8.reserve(s.size() * 3);
  for (char32_t c : s) append_utf8(c, utf8);
  out.insert(out.end(), utf8.begin(), utf8.end());
}

void append_printer_text(std::string_view text, std::vector<std::uint8_t>& out) {
  PrinterText(text).append_to(out);
}

std::vector<std::uint8_t> encode_printer_text(std::string_view text) {
  std::vector<std::uint8_t> out;
  append_printer_text(text, out);
  return out;
}

}  // namespace vantrel
