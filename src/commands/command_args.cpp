/*
 * Turns a page call's argument object into typed values. Value readers check one JSON value's kind
 * and range and answer a bare reason. Argument readers find the key, run a value reader and wrap
 * any failure with arg_error. A call to `cmd` without `n` fails with "invalid args `n` for command
 * `cmd`: command cmd missing required key n".
 */
#include "commands/command_args.h"

#include <limits>

#include "json/describe.h"

namespace vantrel {

std::string arg_error(std::string_view key, std::string_view command, std::string_view reason) {
  std::string out = "invalid args `";
  out.append(key).append("` for command `").append(command).append("`: ").append(reason);
  return out;
}

std::string missing_key_reason(std::string_view command, std::string_view key) {
  std::string out = "command ";
  out.append(command).append(" missing required key ").append(key);
  return out;
}

const Json* find_arg(const Json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  // A linear scan in member order; the first key that matches is returned.
  for (auto it = args.begin(); it != args.end(); ++it) {
    if (it.key() == key) return &it.value();
  }
  return nullptr;
}

Result<std::string> text_from_value(const Json& value) {
  if (!value.is_string()) return err(invalid_type(value, "a string"));
  return value.get_ref<const std::string&>();
}

Result<std::int32_t> i32_from_value(const Json& value) {
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  // Non-negative integers arrive as unsigned, so only the upper bound is checked: 3000000000 fails
  // with "invalid value: integer `3000000000`, expected i32".
  if (value.is_number_unsigned()) {
    auto v = value.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(kMax)) return err(invalid_value(value, "i32"));
    return static_cast<std::int32_t>(v);
  }
  // A negative integer is checked here; a float such as 1.0 takes neither branch and fails as an
  // invalid type.
  if (value.is_number_integer()) {
    auto v = value.get<std::int64_t>();
    if (v < kMin || v > kMax) return err(invalid_value(value, "i32"));
    return static_cast<std::int32_t>(v);
  }
  return err(invalid_type(value, "i32"));
}

Result<bool> bool_from_value(const Json& value) {
  if (!value.is_boolean()) return err(invalid_type(value, "a boolean"));
  return value.get<bool>();
}

namespace {

// Shared by the three required readers: the value reader's bare reason is kept whole as the tail
// of the argument error.
template <class T, class Read>
Result<T> read_required(std::string_view command, std::string_view key, const Json& args,
                        Read read) {
  const Json* value = find_arg(args, key);
  if (!value) return err(arg_error(key, command, missing_key_reason(command, key)));
  auto r = read(*value);
  if (!r) return err(arg_error(key, command, r.error()));
  return std::move(r).value();
}

}  // namespace

Result<std::string> read_text_arg(std::string_view command, std::string_view key,
                                  const Json& args) {
  return read_required<std::string>(command, key, args, text_from_value);
}

Result<std::int32_t> read_i32_arg(std::string_view command, std::string_view key,
                                  const Json& args) {
  return read_required<std::int32_t>(command, key, args, i32_from_value);
}

Result<bool> read_bool_arg(std::string_view command, std::string_view key, const Json& args) {
  return read_required<bool>(command, key, args, bool_from_value);
}

Result<std::optional<std::uint64_t>> read_optional_count_arg(std::string_view command,
                                                             std::string_view key,
                                                             const Json& args) {
  const Json* value = find_arg(args, key);
  // A null value counts as absent, so the page may send either one.
  if (!value || value->is_null()) return std::optional<std::uint64_t>{};
  if (value->is_number_unsigned()) return std::optional(value->get<std::uint64_t>());
  if (value->is_number_integer()) {
    auto v = value->get<std::int64_t>();
    // A negative count is a value error, so -1 gives "invalid value: integer `-1`, expected
    // usize"; 1.5 falls through to the type error.
    if (v < 0) return err(arg_error(key, command, invalid_value(*value, "usize")));
    return std::optional(static_cast<std::uint64_t>(v));
  }
  return err(arg_error(key, command, invalid_type(*value, "usize")));
}

}  // namespace vantrel
