/*
 * Turns JSON values into the text forms printed by the order queries. The forms are indented JSON
 * with a fallback placeholder, a diagnostic form naming each value's kind, and a quoted key list.
 * append_kind builds the diagnostic form by recursing through arrays and objects. Strings and keys
 * are quoted with describe_found's quoting, so they read the same as the "{found}" error texts.
 */
#include "platform/order_console.h"

#include <exception>

#include "json/describe.h"
#include "json/json_writer.h"
#include "json/number_format.h"

namespace vantrel::platform {

namespace {

// A string quoted and escaped exactly as the "{found}" texts quote it.
std::string quoted(const std::string& text) {
  // describe_found puts the fixed prefix "string " before the quoted text. Cutting that prefix's
  // length leaves only the quoted, escaped part.
  std::string found = describe_found(Json(text));  // string "..."
  constexpr std::string_view kPrefix = "string ";
  return found.substr(kPrefix.size());
}

void append_kind(const Json& v, std::string& out) {
  switch (v.type()) {
    case Json::value_t::null:
    // A discarded value and, further down, binary content both print as Null.
    case Json::value_t::discarded:
      out += "Null";
      return;
    case Json::value_t::boolean:
      out += v.get<bool>() ? "Bool(true)" : "Bool(false)";
      return;
    // Unsigned and signed integers are each read at their own width, so a large unsigned value is
    // printed as stored rather than wrapped.
    case Json::value_t::number_unsigned:
      out += "Number(" + std::to_string(v.get<std::uint64_t>()) + ")";
      return;
    case Json::value_t::number_integer:
      out += "Number(" + std::to_string(v.get<std::int64_t>()) + ")";
      return;
    case Json::value_t::number_float:
      out += "Number(";
      append_shortest_double(v.get<double>(), out);
      out += ")";
      return;
    case Json::value_t::string:
      out += "String(" + quoted(v.get_ref<const std::string&>()) + ")";
      return;
    // Nested values recurse, joined by ", ". For example, {"a":[true]} gives Object {"a": Array
    // [Bool(true)]}.
    case Json::value_t::array: {
      out += "Array [";
      bool first = true;
      for (const auto& element : v) {
        if (!first) out += ", ";
        first = false;
        append_kind(element, out);
      }
      out += "]";
      return;
    }
    case Json::value_t::object: {
      out += "Object {";
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += ", ";
        first = false;
        out += quoted(it.key()) + ": ";
        append_kind(it.value(), out);
      }
      out += "}";
      return;
    }
    case Json::value_t::binary:
      out += "Null";
      return;
  }
}

}  // namespace

std::string pretty_json_or_placeholder(const Json& value) {
  try {
    return write_pretty(value);
  } catch (const std::exception&) {
    return "无法格式化";
  }
}

std::string describe_kind(const Json& value) {
  std::string out;
  append_kind(value, out);
  return out;
}

std::string describe_keys(const Json& object) {
  std::string out = "[";
  bool first = true;
  // A value that is not an object contributes no keys, so it prints "[]" just like an empty
  // object.
  if (object.is_object()) {
    for (auto it = object.begin(); it != object.end(); ++it) {
      if (!first) out += ", ";
      first = false;
      out += quoted(it.key());
    }
  }
  return out + "]";
}

}  // namespace vantrel::platform
