// Record rules: one field table per record type drives every reader of that record (from
// JSON text, from a parsed value it takes over, from a parsed value it only borrows) and the
// writers, so their checks, order of checks, defaults and error texts cannot drift apart.
//
// Use, for a record `Foo { std::string name; std::int32_t size = 0; std::optional<std::string>
// note; }`:
//
//   // foo_rules.cpp (one definition per record type, next to the record):
//   namespace vantrel::record {
//   template <>
//   const RecordRules<Foo>& rules_of<Foo>() {
//     static constexpr FieldRule<Foo> kFields[] = {
//         field<&Foo::name>("name", Presence::required),
//         field<&Foo::size>("size", Presence::defaulted),   // absent: keeps Foo{}'s value
//         field<&Foo::note>("note", Presence::required),    // std::optional: see below
//     };
//     static const RecordRules<Foo> rules("struct Foo", kFields);
//     return rules;
//   }
//   }  // namespace vantrel::record
//
//   // Anywhere after declaring `template <> const RecordRules<Foo>& rules_of<Foo>();`:
//   record::read_record<Foo>(value)             -> Result<Foo>  (borrowed value, texts copied)
//   record::read_record_owned<Foo>(value)       -> Result<Foo>  (value consumed, texts moved)
//   record::parse_record_text<Foo>(text)        -> Result<Foo, JsonError> (whole text)
//   record::read_record_text<Foo>(scanner)      -> the same at a scanner's cursor
//   record::read_argument<Foo>(payload, "cmd", "fooArg") -> Result<Foo>, failures already
//       wrapped as "invalid args `fooArg` for command `cmd`: {reason}"
//   record::record_to_value(foo) / record::write_record_json(foo, out) -> the JSON object
//
// The rules applied (the same for every record):
// - Form: a JSON object (fields by key, any order) or a JSON array (fields by position in
//   table order); any other value fails with "invalid type: {found}, expected struct Foo".
// - Object form: keys match exactly (length first, then bytes); other keys are passed over
//   whatever they hold. Each field value is read at once by its kind; the first failure ends
//   the reading. Text only: a field key met twice fails with "duplicate field `name`". After
//   the last member the first absent required field fails with "missing field `name`";
//   defaulted fields keep the value of a default-constructed record; a std::optional field
//   that is absent is none.
// - Array form: element i is field i. Ending at a required position p (a std::optional field
//   counts as required here) fails with "invalid length {p}, expected struct Foo with {n}
//   elements"; ending at a defaulted position gives the default. More elements than fields:
//   a parsed value fails with "invalid length {count}, expected fewer elements in array";
//   text fails with "trailing comma" or "trailing characters".
// - Kinds (FieldCodec): std::string takes a JSON string ("a string"); std::int32_t and
//   std::int64_t take integers in range ("i32", "i64"; out of range is "invalid value");
//   bool takes true/false ("a boolean"); Json takes anything whole; std::optional<T> takes
//   null as none, else T; std::vector<T> takes an array ("a sequence") whose elements are T;
//   any other type is a nested record with its own rules_of. Nothing is converted.
// - Errors of parsed-value readers have no position; text readers add " at line L column C".
//   A text reader places a repeated key's error behind the white space after the key, and a
//   missing field's or a short array form's error behind the record's closing bracket; a table
//   built with TextPositions::at_cursor places them right behind the key's closing quote and on
//   the closing bracket instead.
// To add a field kind, specialise FieldCodec<T> (see record_codecs.h) with absent_is_none,
// from_json, from_json_owned, from_text, to_json and write_json.
#pragma once

#include <algorithm>
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"
#include "json/describe.h"
#include "json/json.h"
#include "json/json_scanner.h"
#include "json/json_writer.h"

namespace vantrel::record {

enum class Presence { required, defaulted };

// Where a text reader places the errors it can only find after a key or at a record's end (see
// the top of this file); the sign-in answer's tables ask for `at_cursor`, the positions its
// error texts carry up to the page.
enum class TextPositions { behind, at_cursor };

// How one member kind is read and written; specialised in record_codecs.h.
template <class T>
struct FieldCodec;

template <class R>
struct FieldRule {
  std::string_view name;
  Presence presence = Presence::required;
  bool absent_is_none = false;  // std::optional: an absent key (object form) gives none
  Status (*from_json)(const Json&, R&) = nullptr;
  Status (*from_json_owned)(Json&, R&) = nullptr;
  JsonStatus (*from_text)(JsonScanner&, R&) = nullptr;
  void (*to_json)(const R&, Json&) = nullptr;  // sets the member's value
  void (*write_json)(const R&, std::string&) = nullptr;
};

template <class M>
struct MemberTraits;
template <class C, class T>
struct MemberTraits<T C::*> {
  using Class = C;
  using Type = T;
};

template <auto Member>
constexpr FieldRule<typename MemberTraits<decltype(Member)>::Class> field(std::string_view name,
                                                                          Presence presence) {
  using R = typename MemberTraits<decltype(Member)>::Class;
  using Codec = FieldCodec<typename MemberTraits<decltype(Member)>::Type>;
  FieldRule<R> rule;
  rule.name = name;
  rule.presence = presence;
  rule.absent_is_none = Codec::absent_is_none;
  rule.from_json = [](const Json& v, R& r) { return Codec::from_json(v, r.*Member); };
  rule.from_json_owned = [](Json& v, R& r) { return Codec::from_json_owned(v, r.*Member); };
  rule.from_text = [](JsonScanner& s, R& r) { return Codec::from_text(s, r.*Member); };
  rule.to_json = [](const R& r, Json& out) { out = Codec::to_json(r.*Member); };
  rule.write_json = [](const R& r, std::string& out) { Codec::write_json(r.*Member, out); };
  return rule;
}

// The field table of one record type, with its key matcher.
template <class R>
class RecordRules {
 public:
  static constexpr std::size_t kMaxFields = 64;

  RecordRules(std::string_view expected, std::span<const FieldRule<R>> fields,
              TextPositions positions = TextPositions::behind)
      : expected_(expected), fields_(fields), positions_(positions) {
    // A table beyond the bitsets of the readers is a programming error.
    if (fields.size() > kMaxFields) std::abort();
    expected_length_ =
        std::string(expected) + " with " + std::to_string(fields.size()) + " elements";
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const std::size_t length = fields[i].name.size();
      if (by_length_.size() <= length) by_length_.resize(length + 1);
      by_length_[length].push_back(static_cast<std::uint8_t>(i));
    }
  }

  std::string_view expected() const { return expected_; }                // "struct Foo"
  std::string_view expected_length() const { return expected_length_; }  // "... with n elements"
  std::span<const FieldRule<R>> fields() const { return fields_; }
  std::size_t size() const { return fields_.size(); }
  TextPositions positions() const { return positions_; }

  // The position of the field named `key` exactly, or size() for any other key.
  std::size_t match(std::string_view key) const {
    if (key.size() >= by_length_.size()) return fields_.size();
    for (std::uint8_t i : by_length_[key.size()]) {
      if (fields_[i].name == key) return i;
    }
    return fields_.size();
  }

 private:
  std::string_view expected_;
  std::string expected_length_;
  std::span<const FieldRule<R>> fields_;
  TextPositions positions_;
  std::vector<std::vector<std::uint8_t>> by_length_;
};

// Defined once per record type (see the top of this file).
template <class R>
const RecordRules<R>& rules_of();

inline std::string missing_field(std::string_view name) {
  return "missing field `" + std::string(name) + "`";
}
inline std::string duplicate_field(std::string_view name) {
  return "duplicate field `" + std::string(name) + "`";
}
inline std::string invalid_length(std::size_t n, std::string_view expected) {
  return "invalid length " + std::to_string(n) + ", expected " + std::string(expected);
}

// ---- Parsed values -------------------------------------------------------------------------

namespace detail {

template <class R, bool Owned>
Result<R> read_record_json(std::conditional_t<Owned, Json&, const Json&> value) {
  const RecordRules<R>& rules = rules_of<R>();
  const auto fields = rules.fields();
  auto read_field = [&](std::size_t i, auto& member, R& out) {
    if constexpr (Owned) {
      return fields[i].from_json_owned(member, out);
    } else {
      return fields[i].from_json(member, out);
    }
  };
  R out{};
  if (value.is_object()) {
    std::bitset<RecordRules<R>::kMaxFields> met;
    for (auto& [key, member] :
         value.template get_ref<
             std::conditional_t<Owned, Json::object_t&, const Json::object_t&>>()) {
      const std::size_t i = rules.match(key);
      if (i == fields.size()) continue;
      if (auto st = read_field(i, member, out); !st) return Err{std::move(st).error()};
      met.set(i);
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (!met[i] && fields[i].presence == Presence::required && !fields[i].absent_is_none) {
        return Err{missing_field(fields[i].name)};
      }
    }
    return out;
  }
  if (value.is_array()) {
    auto& elements =
        value.template get_ref<std::conditional_t<Owned, Json::array_t&, const Json::array_t&>>();
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i < elements.size()) {
        if (auto st = read_field(i, elements[i], out); !st) return Err{std::move(st).error()};
      } else if (fields[i].presence == Presence::required) {
        return Err{invalid_length(i, rules.expected_length())};
      }
    }
    if (elements.size() > fields.size()) {
      return Err{invalid_length(elements.size(), "fewer elements in array")};
    }
    return out;
  }
  return Err{invalid_type(value, rules.expected())};
}

}  // namespace detail

template <class R>
Result<R> read_record(const Json& value) {
  return detail::read_record_json<R, false>(value);
}

// Takes the value over: texts and untyped values are moved out of it.
template <class R>
Result<R> read_record_owned(Json& value) {
  return detail::read_record_json<R, true>(value);
}

inline std::string missing_key(std::string_view command, std::string_view key) {
  return "command " + std::string(command) + " missing required key " + std::string(key);
}
inline std::string invalid_args(std::string_view key, std::string_view command,
                                std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(reason);
}

// A command argument read in place: the payload is left as it was.
template <class R>
Result<R> parse_argument(const Json& payload, std::string_view command, std::string_view key) {
  if (payload.is_object()) {
    const auto& members = payload.get_ref<const Json::object_t&>();
    for (const auto& [k, v] : members) {
      if (k == key) return read_record<R>(v);
    }
  }
  return Err{missing_key(command, key)};
}

template <class R>
Result<R> read_argument(const Json& payload, std::string_view command, std::string_view key) {
  auto r = parse_argument<R>(payload, command, key);
  if (!r) return Err{invalid_args(key, command, r.error())};
  return r;
}

// ---- JSON text -----------------------------------------------------------------------------

// For a field whose kind the value at the cursor does not have: reads a scalar through its
// last byte (its own syntax errors first), stops before an opening bracket, and reports
// "invalid type: {found}, expected {expected}" there.
JsonError text_invalid_type(JsonScanner& s, std::string_view expected);

template <class R>
Result<R, JsonError> read_record_text(JsonScanner& s);

template <class R>
JsonStatus read_record_text_into(JsonScanner& s, R& out) {
  const RecordRules<R>& rules = rules_of<R>();
  const auto fields = rules.fields();
  const int c = s.peek_after_ws();
  if (c == '{') {
    if (auto st = s.enter(); !st) return st;
    s.bump();
    std::bitset<RecordRules<R>::kMaxFields> met;
    bool first = true;
    for (;;) {
      auto more = s.next_key(first);
      if (!more) return Err{std::move(more).error()};
      if (!*more) break;
      auto key = s.read_string();
      if (!key) return Err{std::move(key).error()};
      const std::size_t i = rules.match(*key);
      if (i < fields.size() && met[i]) {
        if (rules.positions() == TextPositions::behind) s.peek_after_ws();
        return Err{s.error_here(duplicate_field(fields[i].name))};
      }
      if (auto st = s.expect_colon(); !st) return st;
      if (i == fields.size()) {
        if (auto st = s.skip_value(); !st) return st;
        continue;
      }
      if (auto st = fields[i].from_text(s, out); !st) return st;
      met.set(i);
    }
    s.leave();
    const std::size_t closing = s.offset();
    if (auto st = s.end_object(); !st) return st;
    const std::size_t at = rules.positions() == TextPositions::behind ? s.offset() : closing;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (!met[i] && fields[i].presence == Presence::required && !fields[i].absent_is_none) {
        return Err{s.error_at(at, missing_field(fields[i].name))};
      }
    }
    return {};
  }
  if (c == '[') {
    if (auto st = s.enter(); !st) return st;
    s.bump();
    bool first = true;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      auto more = s.next_element(first);
      if (!more) return Err{std::move(more).error()};
      if (*more) {
        if (auto st = fields[i].from_text(s, out); !st) return st;
        continue;
      }
      // The array has ended: the rest take their defaults unless one is required.
      for (std::size_t j = i; j < fields.size(); ++j) {
        if (fields[j].presence == Presence::required) {
          s.leave();
          const std::size_t closing = s.offset();
          if (auto st = s.end_array(); !st) return st;
          const std::size_t at = rules.positions() == TextPositions::behind ? s.offset() : closing;
          return Err{s.error_at(at, invalid_length(j, rules.expected_length()))};
        }
      }
      break;
    }
    s.leave();
    return s.end_array();
  }
  return Err{text_invalid_type(s, rules.expected())};
}

template <class R>
Result<R, JsonError> read_record_text(JsonScanner& s) {
  R out{};
  if (auto st = read_record_text_into(s, out); !st) return Err{std::move(st).error()};
  return out;
}

// The whole text must be one record with nothing but white space around it.
template <class R>
Result<R, JsonError> parse_record_text(std::string_view text) {
  JsonScanner s(text);
  auto r = read_record_text<R>(s);
  if (!r) return r;
  if (auto st = s.end_of_text(); !st) return Err{std::move(st).error()};
  return r;
}

// ---- Writing -------------------------------------------------------------------------------

// Every member, always, in table order.
template <class R>
Json record_to_value(const R& record) {
  Json object = Json::object();
  auto& members = static_cast<Json::object_t::Container&>(object.get_ref<Json::object_t&>());
  const auto fields = rules_of<R>().fields();
  members.reserve(fields.size());
  for (const auto& f : fields) {
    members.emplace_back(std::string(f.name), Json());
    f.to_json(record, members.back().second);
  }
  return object;
}

template <class R>
void write_record_json(const R& record, std::string& out) {
  out += '{';
  bool first = true;
  for (const auto& f : rules_of<R>().fields()) {
    if (!first) out += ',';
    first = false;
    write_json_string(f.name, out);
    out += ':';
    f.write_json(record, out);
  }
  out += '}';
}

}  // namespace vantrel::record

#include "model/record_codecs.h"
