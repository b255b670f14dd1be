// The member kinds of the record rules (see record_rules.h): how each kind is read from a
// parsed value (borrowed or taken over), from JSON text, and written.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "json/json_reader.h"
#include "model/record_rules.h"

namespace vantrel::record {

// The integer rule of every reader: a JSON integer in range, nothing else.
template <class T>
Status integer_from_json(const Json& v, T& out, std::string_view expected) {
  // Unsigned and signed JSON integers are checked apart, since a value above the int64 maximum
  // only fits uint64; std::in_range compares without sign conversion, so 3000000000 read as i32
  // fails as an invalid value instead of wrapping.
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (!std::in_range<T>(u)) return err(invalid_value(v, expected));
    out = static_cast<T>(u);
    return {};
  }
  if (v.is_number_integer()) {
    const auto i = v.get<std::int64_t>();
    if (!std::in_range<T>(i)) return err(invalid_value(v, expected));
    out = static_cast<T>(i);
    return {};
  }
  // Any other kind, floats included, fails as the wrong type, so 1.0 is not accepted for an
  // integer field.
  return err(invalid_type(v, expected));
}

template <class T>
JsonStatus integer_from_text(JsonScanner& s, T& out, std::string_view expected) {
  // Only a minus sign or a digit may start the number; a quote, brace or letter is reported as the
  // wrong type before the value is read.
  const int c = s.peek_after_ws();
  if (c != '-' && !(c >= '0' && c <= '9')) return Err{text_invalid_type(s, expected)};
  auto number = s.read_number();
  if (!number) return Err{std::move(number).error()};
  // The scanned number goes through the tree readers' rule, so text and tree reading accept the
  // same integers; the range error is then tied to the scanner's position.
  if (auto st = integer_from_json(number->to_json(), out, expected); !st) {
    return Err{s.error_here(st.error())};
  }
  return {};
}

// Expected is a char-pointer template argument, so it must name an object with linkage, such as
// kI32 below, not a string literal.
template <class T, const char* Expected>
struct IntegerCodec {
  // False in every codec but the optional one, whose absent_is_none is true.
  static constexpr bool absent_is_none = false;
  static Status from_json(const Json& v, T& out) { return integer_from_json(v, out, Expected); }
  static Status from_json_owned(Json& v, T& out) { return integer_from_json(v, out, Expected); }
  static JsonStatus from_text(JsonScanner& s, T& out) {
    return integer_from_text(s, out, Expected);
  }
  static Json to_json(T v) { return Json(v); }
  static void write_json(T v, std::string& out) { write_json_i64(v, out); }
};

// The expected-kind texts of integer errors.
inline constexpr char kI32[] = "i32";
inline constexpr char kI64[] = "i64";

template <>
struct FieldCodec<std::int32_t> : IntegerCodec<std::int32_t, kI32> {};
template <>
struct FieldCodec<std::int64_t> : IntegerCodec<std::int64_t, kI64> {};

template <>
struct FieldCodec<std::string> {
  static constexpr bool absent_is_none = false;
  static Status from_json(const Json& v, std::string& out) {
    if (!v.is_string()) return err(invalid_type(v, "a string"));
    // The borrowing read copies the string; the owned read below moves it out, leaving v holding a
    // moved-from string.
    out = v.get_ref<const std::string&>();
    return {};
  }
  static Status from_json_owned(Json& v, std::string& out) {
    if (!v.is_string()) return err(invalid_type(v, "a string"));
    out = std::move(v.get_ref<std::string&>());
    return {};
  }
  static JsonStatus from_text(JsonScanner& s, std::string& out) {
    // A value that does not start with a quote is the wrong type; the quote is consumed before
    // read_string reads the contents.
    if (s.peek_after_ws() != '"') return Err{text_invalid_type(s, "a string")};
    s.bump();
    auto text = s.read_string();
    if (!text) return Err{std::move(text).error()};
    out.assign(text->data(), text->size());
    return {};
  }
  static Json to_json(const std::string& v) { return Json(v); }
  static void write_json(const std::string& v, std::string& out) { write_json_string(v, out); }
};

template <>
struct FieldCodec<bool> {
  static constexpr bool absent_is_none = false;
  static Status from_json(const Json& v, bool& out) {
    if (!v.is_boolean()) return err(invalid_type(v, "a boolean"));
    out = v.get<bool>();
    return {};
  }
  // A bool has nothing to move, so the owned read is the borrowed one.
  static Status from_json_owned(Json& v, bool& out) { return from_json(v, out); }
  static JsonStatus from_text(JsonScanner& s, bool& out) {
    const int c = s.peek_after_ws();
    // The first letter alone picks the value; the remaining letters of true or false are then
    // checked by expect_literal_rest.
    if (c != 't' && c != 'f') return Err{text_invalid_type(s, "a boolean")};
    s.bump();
    out = c == 't';
    return s.expect_literal_rest(out ? "rue" : "alse");
  }
  static Json to_json(bool v) { return Json(v); }
  static void write_json(bool v, std::string& out) { out += v ? "true" : "false"; }
};

// An untyped value, kept whole (key order and number kinds included).
template <>
struct FieldCodec<Json> {
  static constexpr bool absent_is_none = false;
  static Status from_json(const Json& v, Json& out) {
    // A copy, so the payload keeps its subtree; the owned read below moves the subtree out of v
    // instead.
    out = v;
    return {};
  }
  static Status from_json_owned(Json& v, Json& out) {
    out = std::move(v);
    return {};
  }
  static JsonStatus from_text(JsonScanner& s, Json& out) {
    // Any JSON value is accepted, nested ones included.
    auto v = read_json_value(s);
    if (!v) return Err{std::move(v).error()};
    out = std::move(*v);
    return {};
  }
  static Json to_json(const Json& v) { return v; }
  static void write_json(const Json& v, std::string& out) { write_compact_to(v, out); }
};

template <class T>
struct FieldCodec<std::optional<T>> {
  static constexpr bool absent_is_none = true;
  static Status from_json(const Json& v, std::optional<T>& out) {
    // JSON null gives an empty optional; any other value is read as T into a freshly emplaced,
    // default-constructed T.
    if (v.is_null()) {
      out.reset();
      return {};
    }
    return FieldCodec<T>::from_json(v, out.emplace());
  }
  static Status from_json_owned(Json& v, std::optional<T>& out) {
    if (v.is_null()) {
      out.reset();
      return {};
    }
    return FieldCodec<T>::from_json_owned(v, out.emplace());
  }
  static JsonStatus from_text(JsonScanner& s, std::optional<T>& out) {
    // An 'n' is taken as the start of null; any other byte goes to T's reader, which reports its
    // own wrong-type error.
    if (s.peek_after_ws() == 'n') {
      s.bump();
      out.reset();
      return s.expect_literal_rest("ull");
    }
    return FieldCodec<T>::from_text(s, out.emplace());
  }
  static Json to_json(const std::optional<T>& v) {
    return v ? FieldCodec<T>::to_json(*v) : Json(nullptr);
  }
  static void write_json(const std::optional<T>& v, std::string& out) {
    if (v) {
      FieldCodec<T>::write_json(*v, out);
    } else {
      out += "null";
    }
  }
};

// A list: a JSON array read element by element; the first failing element ends the reading
// with its own text.
template <class T>
struct FieldCodec<std::vector<T>> {
  static constexpr bool absent_is_none = false;
  static Status from_json(const Json& v, std::vector<T>& out) {
    if (!v.is_array()) return err(invalid_type(v, "a sequence"));
    // Elements go into a local list that is assigned to out only after every element has been
    // read, so on failure out keeps its earlier contents.
    std::vector<T> list;
    for (const Json& element : v.get_ref<const Json::array_t&>()) {
      T item{};
      if (auto st = FieldCodec<T>::from_json(element, item); !st) return st;
      list.push_back(std::move(item));
    }
    out = std::move(list);
    return {};
  }
  static Status from_json_owned(Json& v, std::vector<T>& out) {
    if (!v.is_array()) return err(invalid_type(v, "a sequence"));
    std::vector<T> list;
    // Each element is moved out of v, so after this call v's array holds moved-from values whether
    // or not the reading succeeded.
    for (Json& element : v.get_ref<Json::array_t&>()) {
      T item{};
      if (auto st = FieldCodec<T>::from_json_owned(element, item); !st) return st;
      list.push_back(std::move(item));
    }
    out = std::move(list);
    return {};
  }
  static JsonStatus from_text(JsonScanner& s, std::vector<T>& out) {
    if (s.peek_after_ws() != '[') return Err{text_invalid_type(s, "a sequence")};
    if (auto st = s.enter(); !st) return st;
    s.bump();
    std::vector<T> list;
    bool first = true;
    for (;;) {
      // first is true only for the first call; a false result means the array has no more elements
      // and ends the loop.
      auto more = s.next_element(first);
      if (!more) return Err{std::move(more).error()};
      if (!*more) break;
      T item{};
      if (auto st = FieldCodec<T>::from_text(s, item); !st) return st;
      list.push_back(std::move(item));
    }
    s.leave();
    // The array's end is checked only after leave, once every element has been read.
    if (auto st = s.end_array(); !st) return st;
    out = std::move(list);
    return {};
  }
  static Json to_json(const std::vector<T>& v) {
    Json array = Json::array();
    for (const T& item : v) array.push_back(FieldCodec<T>::to_json(item));
    return array;
  }
  static void write_json(const std::vector<T>& v, std::string& out) {
    out += '[';
    for (std::size_t i = 0; i < v.size(); ++i) {
      // Commas go only between elements: an empty list gives [], two elements give [a,b].
      if (i) out += ',';
      FieldCodec<T>::write_json(v[i], out);
    }
    out += ']';
  }
};

// Any other type is a nested record with its own rules_of<T>().
template <class T>
struct FieldCodec {
  static constexpr bool absent_is_none = false;
  static Status from_json(const Json& v, T& out) {
    // The nested record's error is passed up as it is, and out is assigned only on success.
    auto r = read_record<T>(v);
    if (!r) return Err{std::move(r).error()};
    out = std::move(*r);
    return {};
  }
  static Status from_json_owned(Json& v, T& out) {
    auto r = read_record_owned<T>(v);
    if (!r) return Err{std::move(r).error()};
    out = std::move(*r);
    return {};
  }
  // Text reading fills out directly, with no temporary record.
  static JsonStatus from_text(JsonScanner& s, T& out) { return read_record_text_into(s, out); }
  static Json to_json(const T& v) { return record_to_value(v); }
  static void write_json(const T& v, std::string& out) { write_record_json(v, out); }
};

}  // namespace vantrel::record
