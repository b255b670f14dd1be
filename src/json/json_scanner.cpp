/*
 * Tokenizes one JSON text held as a view by moving a single byte cursor forward only. Readers
 * drive it step by step: peek_after_ws finds the next token, the read and skip forms consume
 * strings and numbers (skipping checks the same grammar without building a result), the container
 * steps walk punctuation, and enter/leave count nesting. Every error becomes a JsonError placed by
 * error_at. The scratch buffer is shared state: decoded strings live there until the next read,
 * and skip_value borrows it as its bracket stack, so a view from read_string must be used before
 * either runs again.
 */
#include "json/json_scanner.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "common/utf8.h"

namespace vantrel {
namespace {

// Error texts used by several steps below; each is returned verbatim as JsonError::message.
constexpr std::string_view kEofValue = "EOF while parsing a value";
constexpr std::string_view kEofList = "EOF while parsing a list";
constexpr std::string_view kEofObject = "EOF while parsing an object";
constexpr std::string_view kEofString = "EOF while parsing a string";
constexpr std::string_view kInvalidNumber = "invalid number";
constexpr std::string_view kInvalidEscape = "invalid escape";
constexpr std::string_view kLoneSurrogate = "lone leading surrogate in hex escape";

// Bytes a string scan may pass without a closer look: printable ASCII but quote and backslash.
constexpr std::array<bool, 256> kPlainStringByte = [] {
  std::array<bool, 256> table{};
  for (int c = 0x20; c < 0x80; ++c) table[c] = c != '"' && c != '\\';
  return table;
}();

// Passes eight bytes at a time while none of them needs a closer look (quote, backslash,
// control character or non-ASCII); the byte loop takes over from the first word that does.
std::size_t skip_plain_words(const unsigned char* bytes, std::size_t pos, std::size_t size) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHighs = 0x8080808080808080ull;
  // Word-at-a-time test: (v - 0x01..01) & ~v & 0x80..80 is nonzero exactly when some byte of v is
  // zero, since a borrow can only add flags above a real zero byte.
  auto has_zero_byte = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
  // Only whole words are tested; the last up to seven bytes are left to the caller's byte loop.
  while (size - pos >= 8) {
    std::uint64_t w;
    // memcpy avoids an unaligned load; byte order does not matter because only whether any flag is
    // set is used.
    std::memcpy(&w, bytes + pos, 8);
    // XOR with a repeated quote or backslash turns those bytes into zeros; subtracting 0x20 from
    // each byte flags bytes below 0x20, and the high-bit mask flags non-ASCII bytes.
    const std::uint64_t special = has_zero_byte(w ^ (kOnes * '"')) |
                                  has_zero_byte(w ^ (kOnes * '\\')) |
                                  ((w - kOnes * 0x20) & ~w & kHighs) | (w & kHighs);
    if (special != 0) break;
    pos += 8;
  }
  return pos;
}

bool is_ws(unsigned char c) {
  return c == ' ' || c == '\n' || c == '\t' || c == '\r';
}
bool is_digit(unsigned char c) {
  return c >= '0' && c <= '9';
}

int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// For a number that does not fit a double: true when it is too large (rather than too small).
bool overflows(std::string_view number) {
  // Called after from_chars reported out of range, so the text is a grammatical number. A leading
  // significant digit at or above the units place, after the exponent, means too large: "1e400"
  // gives position 1 and sum 401, too large; "0.001e-400" gives fraction_zeros 2, position -2 and
  // sum -402, too small.
  std::size_t i = number.front() == '-' ? 1 : 0;
  long long position = 0;  // decimal exponent of the first significant digit, plus one
  bool seen_nonzero = false;
  bool in_fraction = false;
  long long fraction_zeros = 0;
  for (; i < number.size() && number[i] != 'e' && number[i] != 'E'; ++i) {
    const char c = number[i];
    if (c == '.') {
      in_fraction = true;
    } else if (!seen_nonzero && c == '0') {
      if (in_fraction) ++fraction_zeros;
    } else {
      // Leading zeros of the fraction set how far below the units the first significant digit
      // sits; leading integer zeros count for nothing.
      if (!seen_nonzero) position = in_fraction ? -fraction_zeros : 0;
      seen_nonzero = true;
      if (!in_fraction) ++position;
    }
  }
  long long exponent = 0;
  if (i < number.size()) {
    ++i;
    bool negative = false;
    if (number[i] == '+' || number[i] == '-') negative = number[i++] == '-';
    for (; i < number.size(); ++i) {
      // Clamped at 10^9 so a long run of exponent digits cannot overflow long long.
      exponent = std::min<long long>(exponent * 10 + (number[i] - '0'), 1'000'000'000);
    }
    if (negative) exponent = -exponent;
  }
  return position + exponent > 0;
}

}  // namespace

// Builds the Json alternative named by kind; only the field that kind selects is meaningful.
Json JsonNumber::to_json() const {
  switch (kind) {
    case Kind::unsigned_integer:
      return Json(u);
    case Kind::signed_integer:
      return Json(i);
    case Kind::floating:
      break;
  }
  return Json(d);
}

// Leaves the cursor on the returned byte without consuming it, so the caller decides whether to
// step past it.
int JsonScanner::peek_after_ws() {
  while (pos_ < text_.size()) {
    const auto c = static_cast<unsigned char>(text_[pos_]);
    if (!is_ws(c)) return c;
    ++pos_;
  }
  return -1;
}

JsonError JsonScanner::error_at(std::size_t k, std::string_view message) const {
  k = std::min(k, text_.size());
  const std::string_view before = text_.substr(0, k);
  const std::size_t last_lf = before.rfind('\n');
  const std::size_t line_start = last_lf == std::string_view::npos ? 0 : last_lf + 1;
  JsonError error;
  error.message = std::string(message);
  error.line = 1 + static_cast<unsigned>(std::count(before.begin(), before.end(), '\n'));
  error.column = static_cast<unsigned>(k - line_start);
  return error;
}

// With the cursor on a byte, k = pos_ + 1 makes the column the 1-based place of that byte; at the
// end it stays at the text's end.
JsonError JsonScanner::error_peek(std::string_view message) const {
  return error_at(std::min(pos_ + 1, text_.size()), message);
}

Result<std::uint32_t, JsonError> JsonScanner::read_hex4() {
  // Fewer than four bytes left: the cursor moves to the end so the EOF error is placed there.
  if (text_.size() - pos_ < 4) {
    pos_ = text_.size();
    return Err{error_here(kEofString)};
  }
  std::uint32_t n = 0;
  bool ok = true;
  // All four bytes are consumed even after a non-hex one, so the invalid-escape error lands behind
  // the fourth; v & 0xF keeps -1 from spoiling the shift, and the value is then discarded.
  for (int j = 0; j < 4; ++j) {
    const int v = hex_value(static_cast<unsigned char>(text_[pos_ + j]));
    ok = ok && v >= 0;
    n = (n << 4) | static_cast<std::uint32_t>(v & 0xF);
  }
  pos_ += 4;
  if (!ok) return Err{error_here(kInvalidEscape)};
  return n;
}

// Cursor just behind the backslash.
JsonStatus JsonScanner::read_escape(bool decode) {
  if (at_end()) return Err{error_here(kEofString)};
  const char c = text_[pos_++];
  char simple = 0;
  switch (c) {
    case '"':
      simple = '"';
      break;
    case '\\':
      simple = '\\';
      break;
    case '/':
      simple = '/';
      break;
    case 'b':
      simple = '\b';
      break;
    case 'f':
      simple = '\f';
      break;
    case 'n':
      simple = '\n';
      break;
    case 'r':
      simple = '\r';
      break;
    case 't':
      simple = '\t';
      break;
    case 'u':
      break;
    default:
      return Err{error_here(kInvalidEscape)};
  }
  // Single-character escapes append their byte only when decoding; skipping still validates them.
  if (c != 'u') {
    if (decode) scratch_ += simple;
    return {};
  }
  auto first = read_hex4();
  if (!first) return Err{std::move(first).error()};
  std::uint32_t cp = *first;
  if (cp >= 0xDC00 && cp <= 0xDFFF) return Err{error_here(kLoneSurrogate)};
  if (cp >= 0xD800 && cp <= 0xDBFF) {
    for (char expected : {'\\', 'u'}) {
      if (at_end()) return Err{error_here(kEofString)};
      if (text_[pos_++] != expected) return Err{error_here("unexpected end of hex escape")};
    }
    auto second = read_hex4();
    if (!second) return Err{std::move(second).error()};
    if (*second < 0xDC00 || *second > 0xDFFF) return Err{error_here(kLoneSurrogate)};
    cp = 0x10000 + ((cp - 0xD800) << 10) + (*second - 0xDC00);
  }
  if (decode) append_utf8(cp, scratch_);
  return {};
}

template <bool Decode>
Result<std::string_view, JsonError> JsonScanner::scan_string() {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text_.data());
  const std::size_t size = text_.size();
  // start marks the first byte not yet copied into scratch_; escaped records whether the result
  // lives in scratch_ or can be viewed in the text directly.
  std::size_t start = pos_;
  bool escaped = false;
  // Cleared only when decoding, because skip_value keeps its bracket stack in scratch_ while
  // calling the non-decoding form.
  if constexpr (Decode) scratch_.clear();
  for (;;) {
    pos_ = skip_plain_words(bytes, pos_, size);
    while (pos_ < size && kPlainStringByte[bytes[pos_]]) ++pos_;
    // Reaching the end without a closing quote fails with the cursor at the end.
    if (pos_ == size) return Err{error_here(kEofString)};
    const unsigned char c = bytes[pos_];
    if (c == '"') {
      std::string_view result;
      if constexpr (Decode) {
        if (escaped) {
          // Appends the tail after the last escape, so scratch_ holds the whole decoded string.
          scratch_.append(text_.data() + start, pos_ - start);
          result = scratch_;
        } else {
          result = text_.substr(start, pos_ - start);
        }
      }
      ++pos_;
      // The skipping form returns an empty view; only success matters to it.
      return result;
    }
    if (c == '\\') {
      // Copies the plain run before the backslash; the escape then appends its decoded bytes and
      // start resumes behind it.
      if constexpr (Decode) scratch_.append(text_.data() + start, pos_ - start);
      ++pos_;
      auto st = read_escape(Decode);
      if (!st) return Err{std::move(st).error()};
      start = pos_;
      escaped = true;
      continue;
    }
    if (c < 0x20) {
      // The cursor steps past the offending byte first so the position points just behind it, as
      // error_peek would.
      ++pos_;
      return Err{error_here("control character (\\u0000-\\u001F) found while parsing a string")};
    }
    // Non-ASCII bytes must form one well-formed UTF-8 sequence as judged by read_utf8; the cursor
    // then passes the whole sequence.
    const Utf8Sequence sequence = read_utf8(text_, pos_);
    if (!sequence.well_formed) {
      ++pos_;
      return Err{error_here("invalid unicode code point")};
    }
    pos_ += sequence.size;
  }
}

Result<std::string_view, JsonError> JsonScanner::read_string() {
  return scan_string<true>();
}

JsonStatus JsonScanner::skip_string() {
  auto r = scan_string<false>();
  if (!r) return Err{std::move(r).error()};
  return {};
}

template <bool Compute>
Result<JsonNumber, JsonError> JsonScanner::scan_number() {
  // Validates the grammar first; the value is computed only for read_number.
  const std::size_t start = pos_;
  const bool negative = text_[pos_] == '-';
  if (negative) ++pos_;
  if (at_end()) return Err{error_here(kEofValue)};
  const auto first = static_cast<unsigned char>(text_[pos_++]);
  // A leading zero may not be followed by another digit: "01" fails at the second digit.
  if (first == '0') {
    if (!at_end() && is_digit(peek())) return Err{error_peek(kInvalidNumber)};
  } else if (first >= '1' && first <= '9') {
    while (!at_end() && is_digit(peek())) ++pos_;
  } else {
    return Err{error_here(kInvalidNumber)};
  }
  // integer_end bounds the integer digits for the exact 64-bit path below.
  const std::size_t integer_end = pos_;
  bool floating = false;
  if (!at_end() && peek() == '.') {
    ++pos_;
    const std::size_t digits = pos_;
    while (!at_end() && is_digit(peek())) ++pos_;
    // A point needs at least one digit after it: "1." at the end reports EOF, "1.x" an invalid
    // number.
    if (pos_ == digits) return Err{at_end() ? error_here(kEofValue) : error_peek(kInvalidNumber)};
    floating = true;
  }
  if (!at_end() && (peek() == 'e' || peek() == 'E')) {
    ++pos_;
    if (!at_end() && (peek() == '+' || peek() == '-')) ++pos_;
    if (at_end()) return Err{error_here(kEofValue)};
    if (!is_digit(static_cast<unsigned char>(text_[pos_++])))
      return Err{error_here(kInvalidNumber)};
    while (!at_end() && is_digit(peek())) ++pos_;
    floating = true;
  }
  JsonNumber number;
  // skip_number stops here, so a number beyond double range still passes when skipped.
  if constexpr (!Compute) return number;
  if (!floating) {
    std::uint64_t magnitude = 0;
    bool fits = true;
    // Accumulates digits until the next step would pass 2^64 - 1: "18446744073709551615" fits, one
    // more fails and takes the floating path.
    for (std::size_t i = start + (negative ? 1 : 0); i < integer_end; ++i) {
      const unsigned digit = static_cast<unsigned char>(text_[i]) - '0';
      if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
        fits = false;
        break;
      }
      magnitude = magnitude * 10 + digit;
    }
    if (fits && !negative) {
      number.kind = JsonNumber::Kind::unsigned_integer;
      number.u = magnitude;
      return number;
    }
    // -0 is the floating-point negative zero; below -2^63 the number is floating point.
    if (fits && magnitude != 0 && magnitude <= (std::uint64_t{1} << 63)) {
      // Negating in unsigned arithmetic and casting wraps to the two's-complement negative, so
      // magnitude 2^63 gives the smallest int64.
      number.kind = JsonNumber::Kind::signed_integer;
      number.i = static_cast<std::int64_t>(0 - magnitude);
      return number;
    }
  }
  const std::string_view digits = text_.substr(start, pos_ - start);
  number.kind = JsonNumber::Kind::floating;
  // Fractions, exponents, -0 and integers beyond the 64-bit ranges are parsed from the exact text.
  auto res = std::from_chars(digits.data(), digits.data() + digits.size(), number.d);
  // from_chars leaves number.d untouched on out-of-range and reports overflow and underflow alike;
  // overflows tells them apart, and underflow becomes a zero carrying the sign.
  if (res.ec == std::errc::result_out_of_range) {
    if (overflows(digits)) return Err{error_here("number out of range")};
    number.d = negative ? -0.0 : 0.0;
  } else if (std::isinf(number.d)) {
    return Err{error_here("number out of range")};
  }
  return number;
}

Result<JsonNumber, JsonError> JsonScanner::read_number() {
  return scan_number<true>();
}

JsonStatus JsonScanner::skip_number() {
  auto r = scan_number<false>();
  if (!r) return Err{std::move(r).error()};
  return {};
}

// Each byte is consumed before comparing, so a mismatch is reported just behind the wrong byte.
JsonStatus JsonScanner::expect_literal_rest(std::string_view rest) {
  for (char expected : rest) {
    if (at_end()) return Err{error_here(kEofValue)};
    if (text_[pos_++] != expected) return Err{error_here("expected ident")};
  }
  return {};
}

// remaining_depth_ starts at 128; each call takes one, so 127 containers may be open and the 128th
// is refused, with the count restored so leave stays balanced. Each successful enter needs a
// matching leave.
JsonStatus JsonScanner::enter() {
  if (--remaining_depth_ == 0) {
    ++remaining_depth_;
    return Err{error_peek("recursion limit exceeded")};
  }
  return {};
}

JsonStatus JsonScanner::skip_value() {
  // Open brackets of the value being passed over, innermost last. Strings passed over do not
  // decode, so the scratch buffer is free to hold them.
  std::string& open = scratch_;
  // Brackets are kept in a string instead of recursion, and enter is not called, so skipped
  // containers take nothing from the nesting allowance and any depth is passed without growing the
  // stack.
  open.clear();
  for (;;) {
    // One value, or the opening bracket of one.
    const int c = peek_after_ws();
    bool opened = false;
    JsonStatus st;
    switch (c) {
      case -1:
        return Err{error_here(kEofValue)};
      case 'n':
        ++pos_, st = expect_literal_rest("ull");
        break;
      case 't':
        ++pos_, st = expect_literal_rest("rue");
        break;
      case 'f':
        ++pos_, st = expect_literal_rest("alse");
        break;
      case '"':
        ++pos_, st = skip_string();
        break;
      case '[':
      case '{':
        open += static_cast<char>(c);
        ++pos_;
        opened = true;
        break;
      default:
        if (c == '-' || is_digit(static_cast<unsigned char>(c))) {
          st = skip_number();
        } else {
          return Err{error_peek("expected value")};
        }
    }
    if (!st) return st;
    // Close what ends here; stop at the next element or member.
    bool accept_comma = !opened;
    for (;;) {
      if (open.empty()) return {};
      const char frame = open.back();
      const int d = peek_after_ws();
      if (d == -1) return Err{error_here(frame == '[' ? kEofList : kEofObject)};
      if (d == ',' && accept_comma) {
        ++pos_;
        break;
      }
      if ((d == ']' && frame == '[') || (d == '}' && frame == '{')) {
        ++pos_;
        open.pop_back();
        accept_comma = true;
        continue;
      }
      // A value was complete but neither a comma nor this frame's closer followed.
      if (accept_comma) {
        return Err{error_peek(frame == '[' ? "expected `,` or `]`" : "expected `,` or `}`")};
      }
      break;
    }
    // Inside an object each element starts with a key and a colon, read here before the value loop
    // repeats.
    if (open.back() == '{') {
      const int k = peek_after_ws();
      if (k == -1) return Err{error_here(kEofObject)};
      if (k != '"') return Err{error_peek("key must be a string")};
      ++pos_;
      if (auto s = skip_string(); !s) return s;
      const int colon = peek_after_ws();
      if (colon == -1) return Err{error_here(kEofObject)};
      if (colon != ':') return Err{error_peek("expected `:`")};
      ++pos_;
    }
  }
}

// A comma is taken only after an element; while first is set any non-closer starts the first
// element. A closer right after a comma is a trailing comma.
Result<bool, JsonError> JsonScanner::next_element(bool& first) {
  int c = peek_after_ws();
  if (c == ']') return false;
  if (c == ',' && !first) {
    ++pos_;
    c = peek_after_ws();
  } else if (c == -1) {
    return Err{error_here(kEofList)};
  } else if (first) {
    first = false;
  } else {
    return Err{error_peek("expected `,` or `]`")};
  }
  if (c == ']') return Err{error_peek("trailing comma")};
  if (c == -1) return Err{error_here(kEofValue)};
  return true;
}

// Same steps as next_element, but a member must begin with a quote, which is consumed.
Result<bool, JsonError> JsonScanner::next_key(bool& first) {
  int c = peek_after_ws();
  if (c == '}') return false;
  if (c == ',' && !first) {
    ++pos_;
    c = peek_after_ws();
  } else if (c == -1) {
    return Err{error_here(kEofObject)};
  } else if (first) {
    first = false;
  } else {
    return Err{error_peek("expected `,` or `}`")};
  }
  if (c == '"') {
    ++pos_;
    return true;
  }
  if (c == '}') return Err{error_peek("trailing comma")};
  if (c == -1) return Err{error_here(kEofValue)};
  return Err{error_peek("key must be a string")};
}

JsonStatus JsonScanner::expect_colon() {
  const int c = peek_after_ws();
  if (c == ':') {
    ++pos_;
    return {};
  }
  if (c == -1) return Err{error_here(kEofObject)};
  return Err{error_peek("expected `:`")};
}

// A comma here means no more elements were expected: a closer after it reports a trailing comma,
// anything else trailing characters.
JsonStatus JsonScanner::end_array() {
  const int c = peek_after_ws();
  if (c == ']') {
    ++pos_;
    return {};
  }
  if (c == ',') {
    ++pos_;
    if (peek_after_ws() == ']') return Err{error_peek("trailing comma")};
    return Err{error_peek("trailing characters")};
  }
  if (c == -1) return Err{error_here(kEofList)};
  return Err{error_peek("trailing characters")};
}

JsonStatus JsonScanner::end_object() {
  const int c = peek_after_ws();
  if (c == '}') {
    ++pos_;
    return {};
  }
  // A comma after the last member read is reported as a trailing comma without looking further.
  if (c == ',') return Err{error_peek("trailing comma")};
  if (c == -1) return Err{error_here(kEofObject)};
  return Err{error_peek("trailing characters")};
}

JsonStatus JsonScanner::end_of_text() {
  if (peek_after_ws() != -1) return Err{error_peek("trailing characters")};
  return {};
}

}  // namespace vantrel
