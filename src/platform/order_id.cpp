#include "platform/order_id.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <cstdint>

namespace vantrel::platform {
namespace {

// Tried in this order; each matched byte for byte (every colon is the ASCII one).
constexpr std::array<std::string_view, 5> kOrderIdMarkers = {
    "\"order_id\":", "order_id:", "订单ID:", "Order:", "order:"};

// Minimum id length is "more than 3 bytes" of UTF-8.
constexpr std::size_t kMinIdBytes = 4;

bool is_lead_in_char(UChar32 c) {
  return c == U'"' || c == U'\'' || c == U':' || u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
}

// Decodes the code point at `pos` and advances it; a malformed sequence gives a negative value,
// which is neither lead-in nor id character, so it simply ends the id.
UChar32 next_code_point(std::string_view s, std::size_t& pos) {
  UChar32 c;
  auto i = static_cast<std::int32_t>(pos);
  U8_NEXT(reinterpret_cast<const std::uint8_t*>(s.data()), i, static_cast<std::int32_t>(s.size()),
          c);
  pos = static_cast<std::size_t>(i);
  return c;
}

}  // namespace

bool is_order_id_char(char32_t c) {
  if (c < 0x80) {
    return (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') ||
           c == U'-' || c == U'_';
  }
  if (c > 0x10FFFF) return false;
  auto cp = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC)) return true;
  auto type = u_charType(cp);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

std::string collect_order_id_token(std::string_view rest) {
  std::size_t pos = 0;
  std::size_t start = rest.size();
  while (pos < rest.size()) {
    std::size_t at = pos;
    UChar32 c = next_code_point(rest, pos);
    if (c < 0 || !is_lead_in_char(c)) {
      start = at;
      pos = at;
      break;
    }
  }
  std::size_t end = start;
  pos = start;
  while (pos < rest.size()) {
    UChar32 c = next_code_point(rest, pos);
    if (c < 0 || !is_order_id_char(static_cast<char32_t>(c))) break;
    end = pos;
  }
  return std::string(rest.substr(start, end - start));
}

std::optional<std::string> extract_order_id(std::string_view text) {
  for (auto marker : kOrderIdMarkers) {
    auto at = text.find(marker);
    if (at == std::string_view::npos) continue;
    auto candidate = collect_order_id_token(text.substr(at + marker.size()));
    if (candidate.size() >= kMinIdBytes) return candidate;
  }
  return std::nullopt;
}

}  // namespace vantrel::platform
