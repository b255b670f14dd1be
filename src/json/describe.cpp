/*
 * Builds the readable names of JSON values used in argument and field error texts. describe_found
 * picks a phrase by value type, quoting scalars in backticks and strings in escaped double quotes.
 * invalid_type and invalid_value frame that phrase with the expected kind.
 */
#include "json/describe.h"

#include <charconv>
#include <cstdint>

#include "common/utf8.h"
#include "json/number_format.h"

namespace vantrel {
namespace {

void append_hex_escape(std::uint32_t code_point, std::string& out) {
  char buf[16];
  auto res = std::to_chars(buf, buf + sizeof buf, code_point, 16);
  out += "\\u{";
  out.append(buf, res.ptr);
  out += '}';
}

// The text between double quotes, escaped so that control characters stay visible.
void append_debug_string(std::string_view s, std::string& out) {
  out += '"';
  for (size_t i = 0; i < s.size();) {
    const Utf8Sequence sequence = read_utf8(s, i);
    // This advances one byte at a time, so each byte of an ill-formed subpart shows as its own
    // U+FFFD.
    if (!sequence.well_formed) {
      out += "\xEF\xBF\xBD";  // a byte that is no UTF-8 shows as U+FFFD
      ++i;
      continue;
    }
    const std::uint32_t cp = sequence.code_point;
    const size_t n = sequence.size;
    switch (cp) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case 0:
        out += "\\0";
        break;
      default:
        // The other C0 controls, DEL and the C1 controls get the braced hex form; everything else,
        // including non-ASCII letters, is copied unchanged.
        if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
          append_hex_escape(cp, out);
        } else {
          out.append(s.substr(i, n));
        }
    }
    i += n;
  }
  out += '"';
}

template <class T>
void append_integer(T value, std::string& out) {
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, res.ptr);
}

}  // namespace

std::string describe_found(const Json& value) {
  std::string out;
  switch (value.type()) {
    case Json::value_t::null:
    // A discarded value is described like null.
    case Json::value_t::discarded:
      out = "null";
      break;
    case Json::value_t::boolean:
      out = value.get<bool>() ? "boolean `true`" : "boolean `false`";
      break;
    case Json::value_t::number_integer:
      out = "integer `";
      // Signed and unsigned integers are printed from their own stored type, so values above
      // INT64_MAX keep their digits.
      append_integer(value.get<std::int64_t>(), out);
      out += '`';
      break;
    case Json::value_t::number_unsigned:
      out = "integer `";
      append_integer(value.get<std::uint64_t>(), out);
      out += '`';
      break;
    case Json::value_t::number_float:
      out = "floating point `";
      append_shortest_double(value.get<double>(), out);
      out += '`';
      break;
    case Json::value_t::string:
      out = "string ";
      append_debug_string(value.get_ref<const std::string&>(), out);
      break;
    case Json::value_t::array:
    // Binary values are named like arrays.
    case Json::value_t::binary:
      out = "sequence";
      break;
    case Json::value_t::object:
      out = "map";
      break;
  }
  return out;
}

std::string invalid_type(const Json& value, std::string_view expected) {
  std::string out = "invalid type: ";
  out += describe_found(value);
  out += ", expected ";
  out += expected;
  return out;
}

// Used when the kind fits but the value does not, such as an out-of-range integer.
std::string invalid_value(const Json& value, std::string_view expected) {
  std::string out = "invalid value: ";
  out += describe_found(value);
  out += ", expected ";
  out += expected;
  return out;
}

}  // namespace vantrel
