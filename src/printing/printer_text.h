// Printer text: control-character removal, the CJK test that picks the encoding, the column
// width rule, and the encoding of one text for the receipt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// Removes U+0000..U+001F and U+007F..U+009F except tab, line feed and carriage return.
std::string strip_control_chars(std::string_view text);

// True inside the CJK ideograph blocks (unified, extensions A to F), the half- and full-width
// forms and the CJK symbols and punctuation.
bool is_cjk_char(char32_t c);

// 1 column per character U+0000..U+007F, 2 for every other character; measured on the text
// as given (control characters included).
std::size_t display_width(std::string_view text);

// The text without control characters: UTF-8 when it holds no CJK character; otherwise GBK,
// else gb18030, else UTF-8 when neither maps every character.
std::vector<std::uint8_t> encode_printer_text(std::string_view text);
// The same, appended to `out`.
void append_printer_text(std::string_view text, std::vector<std::uint8_t>& out);

// One text read once for the receipt, where it is both measured and printed: its width as
// display_width gives it and its bytes as append_printer_text gives them. Made from UTF-8 it
// may refer to that text, which must then outlive it.
class PrinterText {
 public:
  explicit PrinterText(std::string_view utf8);
  // From code points already decoded (every one of them counts and is encoded as above).
  explicit PrinterText(std::u32string code_points);

  std::size_t width() const { return width_; }
  // Every code point of the text, control characters included (empty for printable ASCII
  // made from UTF-8, which is kept as given).
  const std::u32string& code_points() const { return code_points_; }
  void append_to(std::vector<std::uint8_t>& out) const;

 private:
  // The width and the flags, gathered in locals while the code points are read.
  struct Counts {
    std::size_t width = 0;
    bool has_removed = false;
    bool has_cjk = false;
    bool plain_ascii = true;
    void add(char32_t c);
  };
  void take(const Counts& counts);

  std::string_view printable_ascii_;  // the text itself when it is all printable ASCII
  std::u32string code_points_;        // otherwise its code points
  std::size_t width_ = 0;
  bool has_removed_ = false;  // a control character that printing drops
  bool has_cjk_ = false;
  bool plain_ascii_ = true;  // every kept character is below U+0080
};

}  // namespace vantrel
