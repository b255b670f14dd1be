// Reading a page call's named arguments: exact key lookup, strict kinds, and the texts that
// reject a call ("invalid args `{key}` for command `{name}`: {reason}").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"
#include "json/describe.h"
#include "json/json.h"

namespace vantrel {

// "invalid args `{key}` for command `{command}`: {reason}"
std::string arg_error(std::string_view key, std::string_view command, std::string_view reason);
// "command {command} missing required key {key}"
std::string missing_key_reason(std::string_view command, std::string_view key);

// The member whose key equals `key` byte for byte, or null (also when `args` is not an object).
const Json* find_arg(const Json& args, std::string_view key);

// Value readers: the value or the bare reason (invalid type / invalid value) for other readers
// (record fields) to wrap as they need.
Result<std::string> text_from_value(const Json& value);
Result<std::int32_t> i32_from_value(const Json& value);
Result<bool> bool_from_value(const Json& value);

// Argument readers: the value, or the whole argument-error text.
Result<std::string> read_text_arg(std::string_view command, std::string_view key, const Json& args);
Result<std::int32_t> read_i32_arg(std::string_view command, std::string_view key, const Json& args);
Result<bool> read_bool_arg(std::string_view command, std::string_view key, const Json& args);
// Absent or null: nothing; otherwise a non-negative integer of the full unsigned 64-bit range.
Result<std::optional<std::uint64_t>> read_optional_count_arg(std::string_view command,
                                                             std::string_view key,
                                                             const Json& args);

// A required array argument read element by element in order with `read_element` (a
// `Result<T>(const Json&)` answering the bare reason); the first element that fails wins, and a
// value that is not an array is of the wrong kind ("a sequence").
template <class T, class ReadElement>
Result<std::vector<T>> read_sequence_arg(std::string_view command, std::string_view key,
                                         const Json& args, ReadElement read_element) {
  const Json* value = find_arg(args, key);
  if (!value) return err(arg_error(key, command, missing_key_reason(command, key)));
  if (!value->is_array()) return err(arg_error(key, command, invalid_type(*value, "a sequence")));
  std::vector<T> out;
  out.reserve(value->size());
  for (const Json& element : *value) {
    Result<T> r = read_element(element);
    if (!r) return err(arg_error(key, command, r.error()));
    out.push_back(std::move(r).value());
  }
  return out;
}

}  // namespace vantrel
