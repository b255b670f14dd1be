/*
 * Builds the error for a field whose JSON text at the cursor has the wrong kind. A scalar is read
 * whole first, so its own syntax errors win; then what was found is reported against what was
 * expected.
 */
#include "model/record_rules.h"

namespace vantrel::record {

JsonError text_invalid_type(JsonScanner& s, std::string_view expected) {
  const int c = s.peek_after_ws();
  Json found;
  switch (c) {
    case -1:
      return s.error_here("EOF while parsing a value");
    case 'n':
    case 't':
    case 'f': {
      s.bump();
      // The first letter was just bumped, so only the rest is checked; for example, 't' expects
      // "rue".
      const std::string_view rest = c == 'n' ? "ull" : c == 't' ? "rue" : "alse";
      if (auto st = s.expect_literal_rest(rest); !st) return std::move(st).error();
      found = c == 'n' ? Json(nullptr) : Json(c == 't');
      break;
    }
    case '"': {
      s.bump();
      auto text = s.read_string();
      if (!text) return std::move(text).error();
      found = std::string(*text);
      break;
    }
    // The content of a container in the wrong place is never read.
    case '[':
      found = Json::array();
      break;
    case '{':
      found = Json::object();
      break;
    default:
      // A byte that cannot start a number is a syntax error at that byte, not a type error.
      if (c != '-' && !(c >= '0' && c <= '9')) return s.error_peek("expected value");
      auto number = s.read_number();
      if (!number) return std::move(number).error();
      found = number->to_json();
  }
  // A container's bracket was never bumped, so this error lands on the bracket. After a scalar it
  // lands behind the scalar's last byte.
  return s.error_here(invalid_type(found, expected));
}

}  // namespace vantrel::record
