// The one tokenizer under every JSON text reader: white space, strings, numbers, literals,
// passing over whole values, container punctuation and the nesting allowance, each with the
// fixed error texts and their positions.
//
// Positions: an error is placed at a byte offset k; `error_at` takes k as is, `error_peek`
// puts it just behind the byte under the cursor (or at the end of the text). JsonError then
// carries line 1 + line feeds before k, column = bytes between the last line feed and k.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "json/json.h"

namespace vantrel {

using JsonStatus = Result<void, JsonError>;

struct JsonNumber {
  enum class Kind { unsigned_integer, signed_integer, floating };
  Kind kind = Kind::unsigned_integer;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double d = 0;

  Json to_json() const;
};

class JsonScanner {
 public:
  static constexpr unsigned kNestingAllowance = 128;  // the 128th open bracket fails

  explicit JsonScanner(std::string_view text) : text_(text) {}

  std::string_view text() const { return text_; }
  std::size_t offset() const { return pos_; }
  bool at_end() const { return pos_ >= text_.size(); }
  // The byte under the cursor; only when !at_end().
  unsigned char peek() const { return static_cast<unsigned char>(text_[pos_]); }
  void bump() { ++pos_; }

  // Skips white space; answers the next byte, or -1 at the end of the text.
  int peek_after_ws();

  JsonError error_at(std::size_t k, std::string_view message) const;
  JsonError error_peek(std::string_view message) const;
  JsonError error_here(std::string_view message) const { return error_at(pos_, message); }

  // After the opening quote: reads through the closing quote. The view points into the text
  // when the string has no escapes, else into the scratch buffer; valid until the next read.
  Result<std::string_view, JsonError> read_string();
  JsonStatus skip_string();

  // At '-' or a digit.
  Result<JsonNumber, JsonError> read_number();
  JsonStatus skip_number();

  // After the literal's first byte: the remaining bytes ("ull", "rue", "alse").
  JsonStatus expect_literal_rest(std::string_view rest);

  // Passes over one whole value of any depth (only its open brackets are remembered).
  JsonStatus skip_value();

  // The nesting allowance, shared by every container of one reading. `enter` is called with
  // the cursor on the opening bracket, before it is consumed.
  JsonStatus enter();
  void leave() { ++remaining_depth_; }

  // Container steps. `first` tracks whether an element or member was already seen.
  // Answers true with the cursor on the next element's first byte (white space skipped),
  // false with the cursor on the closing bracket (not consumed).
  Result<bool, JsonError> next_element(bool& first);
  // Answers true with the cursor just behind the opening quote of the next key.
  Result<bool, JsonError> next_key(bool& first);
  JsonStatus expect_colon();
  // Closes a container read element by element; for an array whose record has all its
  // fields, anything but "]" is refused here.
  JsonStatus end_array();
  JsonStatus end_object();
  // After the top-level value: only white space may follow.
  JsonStatus end_of_text();

 private:
  template <bool Decode>
  Result<std::string_view, JsonError> scan_string();
  template <bool Compute>
  Result<JsonNumber, JsonError> scan_number();
  JsonStatus read_escape(bool decode);
  Result<std::uint32_t, JsonError> read_hex4();

  std::string_view text_;
  std::size_t pos_ = 0;
  unsigned remaining_depth_ = kNestingAllowance;
  std::string scratch_;
};

}  // namespace vantrel
