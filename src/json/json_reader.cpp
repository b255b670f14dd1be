/*
 * Parses JSON text into Json values by recursive descent over a JsonScanner, which tracks the
 * position and builds the error texts. read_value dispatches on the first non-blank character to
 * literals, strings, numbers, arrays and objects. A repeated object key keeps its first position
 * and takes the last value, and an optional flag reports that this happened. parse_whole accepts
 * the value only if end_of_text then succeeds.
 */
#include "json/json_reader.h"

#include <string>
#include <unordered_map>
#include <utility>

namespace vantrel {
namespace {

Result<Json, JsonError> read_value(JsonScanner& s, bool* repeated_key);

// Past this many members an object finds repeated keys through a hash index instead of a scan.
constexpr std::size_t kLinearKeySearch = 16;

Result<Json, JsonError> read_array(JsonScanner& s, bool* repeated_key) {
  // A refusal from enter ends the parse with its error unchanged; each successful enter is matched
  // by leave before the closing bracket is checked.
  if (auto st = s.enter(); !st) return Err{std::move(st).error()};
  s.bump();
  Json array = Json::array();
  bool first = true;
  for (;;) {
    // A false answer from the scanner means no further element, and end_array then checks the
    // closing bracket.
    auto more = s.next_element(first);
    if (!more) return Err{std::move(more).error()};
    if (!*more) break;
    auto element = read_value(s, repeated_key);
    if (!element) return element;
    array.get_ref<Json::array_t&>().push_back(std::move(*element));
  }
  s.leave();
  if (auto st = s.end_array(); !st) return Err{std::move(st).error()};
  return array;
}

Result<Json, JsonError> read_object(JsonScanner& s, bool* repeated_key) {
  if (auto st = s.enter(); !st) return Err{std::move(st).error()};
  s.bump();
  Json object = Json::object();
  // The plain vector under the ordered map: positional access, no per-key scan on insertion.
  auto& members = static_cast<Json::object_t::Container&>(object.get_ref<Json::object_t&>());
  std::unordered_map<std::string, std::size_t> index;  // built once the object grows large
  bool first = true;
  for (;;) {
    auto more = s.next_key(first);
    if (!more) return Err{std::move(more).error()};
    if (!*more) break;
    auto key_view = s.read_string();
    if (!key_view) return Err{std::move(key_view).error()};
    std::string key(*key_view);
    if (auto st = s.expect_colon(); !st) return Err{std::move(st).error()};
    auto value = read_value(s, repeated_key);
    if (!value) return value;

    // found starts one past the end, which means no earlier member has this key.
    std::size_t found = members.size();
    // While the object holds at most 16 members a scan is used; the first key read after the 17th
    // member builds the index from all members, and later insertions add to it.
    if (members.size() <= kLinearKeySearch) {
      for (std::size_t i = 0; i < members.size(); ++i) {
        if (members[i].first == key) {
          found = i;
          break;
        }
      }
    } else {
      if (index.empty()) {
        for (std::size_t i = 0; i < members.size(); ++i) index.emplace(members[i].first, i);
      }
      if (auto it = index.find(key); it != index.end()) found = it->second;
    }
    // A repeated key replaces the value in place, so {"a":1,"b":2,"a":3} reads as {"a":3,"b":2};
    // positions never shift, which keeps the index valid.
    if (found < members.size()) {
      if (repeated_key) *repeated_key = true;
      members[found].second = std::move(*value);
    } else {
      if (!index.empty()) index.emplace(key, members.size());
      members.emplace_back(std::move(key), std::move(*value));
    }
  }
  s.leave();
  if (auto st = s.end_object(); !st) return Err{std::move(st).error()};
  return object;
}

Result<Json, JsonError> read_value(JsonScanner& s, bool* repeated_key) {
  const int c = s.peek_after_ws();
  switch (c) {
    case -1:
      return Err{s.error_here("EOF while parsing a value")};
    case 'n':
      s.bump();
      if (auto st = s.expect_literal_rest("ull"); !st) return Err{std::move(st).error()};
      return Json(nullptr);
    case 't':
      s.bump();
      if (auto st = s.expect_literal_rest("rue"); !st) return Err{std::move(st).error()};
      return Json(true);
    case 'f':
      s.bump();
      if (auto st = s.expect_literal_rest("alse"); !st) return Err{std::move(st).error()};
      return Json(false);
    case '"': {
      s.bump();
      auto text = s.read_string();
      if (!text) return Err{std::move(text).error()};
      return Json(std::string(*text));
    }
    case '[':
      return read_array(s, repeated_key);
    case '{':
      return read_object(s, repeated_key);
    default:
      break;
  }
  // Numbers start with a minus sign or a digit; a leading plus or dot reaches the expected-value
  // error.
  if (c == '-' || (c >= '0' && c <= '9')) {
    auto number = s.read_number();
    if (!number) return Err{std::move(number).error()};
    return number->to_json();
  }
  return Err{s.error_peek("expected value")};
}

Result<Json, JsonError> parse_whole(std::string_view text, bool* repeated_key) {
  JsonScanner scanner(text);
  auto value = read_value(scanner, repeated_key);
  if (!value) return value;
  // A parsed value is not enough: the scanner must also accept the rest of the text through
  // end_of_text.
  if (auto st = scanner.end_of_text(); !st) return Err{std::move(st).error()};
  return value;
}

}  // namespace

std::string JsonError::to_string() const {
  if (line == 0) return message;
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

Result<Json, JsonError> read_json_value(JsonScanner& s) {
  // Reads one value from the scanner's current position and does not check what follows.
  return read_value(s, nullptr);
}

Result<Json, JsonError> parse_json(std::string_view text) {
  return parse_whole(text, nullptr);
}

Result<Json, JsonError> parse_json(std::string_view text, bool& repeated_key) {
  // The flag is reset first because parse_whole only ever sets it to true.
  repeated_key = false;
  return parse_whole(text, &repeated_key);
}

}  // namespace vantrel
