/*
 * Serializes a Json tree into a string by recursive descent in write_value; the public entry
 * points only choose compact (indent -1) or pretty (indent 0) form. Strings go through
 * write_json_string, finite floats through append_shortest_double and integers through to_chars.
 * Object members are written in the order items() yields them.
 */
#include "json/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "json/number_format.h"

namespace vantrel {
namespace {

template <class T>
void append_integer(T value, std::string& out) {
  // 32 bytes hold any 64-bit integer in decimal with its sign.
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, res.ptr);
}

void write_number_float(double value, std::string& out) {
  // JSON has no form for NaN or infinity; such a value is written as null.
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  append_shortest_double(value, out);
}

// `indent` < 0 writes compact; otherwise the nesting level of the pretty form.
void write_value(const Json& value, std::string& out, int indent) {
  const bool pretty = indent >= 0;
  auto newline = [&](int level) {
    out += '\n';
    out.append(static_cast<size_t>(level) * 2, ' ');
  };
  switch (value.type()) {
    case Json::value_t::null:
    // A discarded value has no JSON form of its own and is written as null.
    case Json::value_t::discarded:
      out += "null";
      break;
    case Json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      break;
    case Json::value_t::number_integer:
      append_integer(value.get<std::int64_t>(), out);
      break;
    case Json::value_t::number_unsigned:
      append_integer(value.get<std::uint64_t>(), out);
      break;
    case Json::value_t::number_float:
      write_number_float(value.get<double>(), out);
      break;
    case Json::value_t::string:
      write_json_string(value.get_ref<const std::string&>(), out);
      break;
    // Binary data is written as an array of byte values: bytes 1 and 255 give [1,255].
    case Json::value_t::binary: {
      const auto& bytes = value.get_binary();
      out += '[';
      for (size_t i = 0; i < bytes.size(); ++i) {
        if (i) out += ',';
        append_integer(static_cast<unsigned>(bytes[i]), out);
      }
      out += ']';
      break;
    }
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& element : value) {
        if (!first) out += ',';
        first = false;
        if (pretty) newline(indent + 1);
        write_value(element, out, pretty ? indent + 1 : -1);
      }
      // Empty containers stay "[]" or "{}" in pretty form, since no line break is written without
      // an element. Example: {"a":[1]} prints "{", then "a": [ two spaces in, 1 four in, ] two in,
      // then "}".
      if (pretty && !first) newline(indent);
      out += ']';
      break;
    }
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        if (!first) out += ',';
        first = false;
        if (pretty) newline(indent + 1);
        write_json_string(key, out);
        out += pretty ? ": " : ":";
        write_value(member, out, pretty ? indent + 1 : -1);
      }
      if (pretty && !first) newline(indent);
      out += '}';
      break;
    }
  }
}

}  // namespace

void write_json_string(std::string_view text, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  size_t run = 0;  // start of the bytes not yet copied
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Bytes at or above 0x20 other than quote and backslash, non-ASCII bytes included, are copied
    // unchanged in runs.
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
  }
  out.append(text.data() + run, text.size() - run);
  out += '"';
}

void write_json_i64(std::int64_t value, std::string& out) {
  append_integer(value, out);
}

std::string write_compact(const Json& value) {
  std::string out;
  write_value(value, out, -1);
  return out;
}

void write_compact_to(const Json& value, std::string& out) {
  write_value(value, out, -1);
}

std::string write_pretty(const Json& value) {
  std::string out;
  write_value(value, out, 0);
  return out;
}

}  // namespace vantrel
