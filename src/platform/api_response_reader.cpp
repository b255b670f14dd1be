// Reading the sign-in answer as typed records straight from its text, in one pass: errors carry
// the reader's position, a repeated key is refused before its value is looked at, and unknown
// members are passed over without being kept.
#include <array>
#include <limits>

#include "json/describe.h"
#include "json/json_scanner.h"
#include "platform/account_records.h"

namespace vantrel::platform {

namespace {

using Scan = JsonScanner;
template <class T>
using Read = Result<T, JsonError>;

constexpr std::array<std::string_view, kLoginDataFields> kDataFields = {
    "token", "username", "user_id", "role_id", "rd_id"};
constexpr std::array<std::string_view, 3> kEnvelopeFields = {"status_code", "message", "data"};

template <class T, class E>
Err<JsonError> fail(Result<T, E>&& r) {
  return Err<JsonError>{std::move(r).error()};
}

// A value of the wrong kind is consumed first, so the error stands behind it; "[" and "{" are
// reported where they open.
Read<Json> found_value(Scan& s) {
  const unsigned char c = s.peek();
  if (c == '[') return Json::array();
  if (c == '{') return Json::object();
  if (c == 'n' || c == 't' || c == 'f') {
    s.bump();
    auto st = s.expect_literal_rest(c == 'n' ? "ull" : c == 't' ? "rue" : "alse");
    if (!st) return fail(std::move(st));
    return c == 'n' ? Json(nullptr) : Json(c == 't');
  }
  if (c == '"') {
    s.bump();
    auto text = s.read_string();
    if (!text) return fail(std::move(text));
    return Json(std::string(*text));
  }
  if (c == '-' || (c >= '0' && c <= '9')) {
    auto number = s.read_number();
    if (!number) return fail(std::move(number));
    return number->to_json();
  }
  return Err{s.error_peek("expected value")};
}

Read<std::string> read_text(Scan& s) {
  int c = s.peek_after_ws();
  if (c == -1) return Err{s.error_peek("EOF while parsing a value")};
  if (c == '"') {
    s.bump();
    auto text = s.read_string();
    if (!text) return fail(std::move(text));
    return std::string(*text);
  }
  auto found = found_value(s);
  if (!found) return fail(std::move(found));
  return Err{s.error_here(invalid_type(*found, "a string"))};
}

Read<std::int32_t> read_i32(Scan& s) {
  int c = s.peek_after_ws();
  if (c == -1) return Err{s.error_peek("EOF while parsing a value")};
  auto found = found_value(s);
  if (!found) return fail(std::move(found));
  const Json& v = *found;
  constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  if (v.is_number_unsigned()) {
    if (v.get<std::uint64_t>() > static_cast<std::uint64_t>(kMax))
      return Err{s.error_here(invalid_value(v, "i32"))};
    return static_cast<std::int32_t>(v.get<std::uint64_t>());
  }
  if (v.is_number_integer()) {
    auto n = v.get<std::int64_t>();
    if (n < kMin || n > kMax) return Err{s.error_here(invalid_value(v, "i32"))};
    return static_cast<std::int32_t>(n);
  }
  return Err{s.error_here(invalid_type(v, "i32"))};
}

std::string invalid_length(std::size_t n, std::string_view expected) {
  return "invalid length " + std::to_string(n) + ", expected " + std::string(expected);
}

// The shared shape of both records: object form by key, array form by position.
template <std::size_t N, class Record, class ReadField>
Read<Record> read_record(Scan& s, std::string_view name,
                         const std::array<std::string_view, N>& fields,
                         std::array<bool, N> optional_fields, ReadField read_field) {
  int c = s.peek_after_ws();
  if (c == -1) return Err{s.error_peek("EOF while parsing a value")};
  Record record;
  if (c == '[') {
    if (auto st = s.enter(); !st) return fail(std::move(st));
    s.bump();
    bool first = true;
    for (std::size_t i = 0; i < N; ++i) {
      auto more = s.next_element(first);
      if (!more) return fail(std::move(more));
      if (!*more)
        return Err{s.error_here(
            invalid_length(i, std::string(name) + " with " + std::to_string(N) + " elements"))};
      if (auto st = read_field(s, record, i); !st) return fail(std::move(st));
    }
    s.leave();
    if (auto st = s.end_array(); !st) return fail(std::move(st));
    return record;
  }
  if (c == '{') {
    if (auto st = s.enter(); !st) return fail(std::move(st));
    s.bump();
    std::array<bool, N> met{};
    bool first = true;
    for (;;) {
      auto more = s.next_key(first);
      if (!more) return fail(std::move(more));
      if (!*more) break;
      auto key = s.read_string();
      if (!key) return fail(std::move(key));
      std::size_t field = N;
      for (std::size_t i = 0; i < N; ++i)
        if (fields[i] == *key) field = i;
      if (field < N && met[field])
        return Err{s.error_here("duplicate field `" + std::string(fields[field]) + "`")};
      if (auto st = s.expect_colon(); !st) return fail(std::move(st));
      if (field == N) {
        if (auto st = s.skip_value(); !st) return fail(std::move(st));
        continue;
      }
      if (auto st = read_field(s, record, field); !st) return fail(std::move(st));
      met[field] = true;
    }
    // The missing-field error stands at the closing brace, before it is consumed.
    for (std::size_t i = 0; i < N; ++i)
      if (!met[i] && !optional_fields[i])
        return Err{s.error_here("missing field `" + std::string(fields[i]) + "`")};
    s.leave();
    if (auto st = s.end_object(); !st) return fail(std::move(st));
    return record;
  }
  auto found = found_value(s);
  if (!found) return fail(std::move(found));
  return Err{s.error_here(invalid_type(*found, name))};
}

using FieldStatus = Result<void, JsonError>;

FieldStatus read_login_data_field(Scan& s, LoginData& d, std::size_t field) {
  if (field >= 3) {
    auto n = read_i32(s);
    if (!n) return fail(std::move(n));
    (field == 3 ? d.role_id : d.rd_id) = *n;
    return {};
  }
  auto text = read_text(s);
  if (!text) return fail(std::move(text));
  std::string* slots[] = {&d.token, &d.username, &d.user_id};
  *slots[field] = std::move(*text);
  return {};
}

Read<std::optional<LoginData>> read_optional_login_data(Scan& s) {
  int c = s.peek_after_ws();
  if (c == 'n') {
    s.bump();
    if (auto st = s.expect_literal_rest("ull"); !st) return fail(std::move(st));
    return std::optional<LoginData>{};
  }
  auto data = read_record<kLoginDataFields, LoginData>(s, describe_login_data_expected(),
                                                       kDataFields, {}, read_login_data_field);
  if (!data) return fail(std::move(data));
  return std::optional<LoginData>(std::move(*data));
}

FieldStatus read_envelope_field(Scan& s, ApiResponse& r, std::size_t field) {
  if (field == 0) {
    auto n = read_i32(s);
    if (!n) return fail(std::move(n));
    r.status_code = *n;
  } else if (field == 1) {
    auto text = read_text(s);
    if (!text) return fail(std::move(text));
    r.message = std::move(*text);
  } else {
    auto data = read_optional_login_data(s);
    if (!data) return fail(std::move(data));
    r.data = std::move(*data);
  }
  return {};
}

}  // namespace

std::size_t match_login_data_field(std::string_view key) {
  for (std::size_t i = 0; i < kDataFields.size(); ++i)
    if (kDataFields[i] == key) return i;
  return kLoginDataFields;
}

Result<ApiResponse, JsonError> parse_api_response_text(std::string_view text) {
  Scan s(text);
  auto r = read_record<3, ApiResponse>(s, describe_api_response_expected(), kEnvelopeFields,
                                       {false, false, true}, read_envelope_field);
  if (!r) return r;
  if (auto st = s.end_of_text(); !st) return fail(std::move(st));
  return r;
}

}  // namespace vantrel::platform
