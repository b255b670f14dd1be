/*
 * Turns an HTTP body's bytes into valid UTF-8 using the charset parameter of its Content-Type.
 * With no charset or a UTF-8 label, a leading byte-order mark is dropped and the bytes are
 * repaired by to_valid_utf8. Any other label goes through an ICU converter pair. A label ICU does
 * not know, or a conversion that fails, falls back to the same UTF-8 repair.
 */
#include "platform/body_text.h"

#include <unicode/ucnv.h>

#include <cctype>
#include <memory>
#include <vector>

#include "common/utf8.h"

namespace vantrel::platform {

namespace {

// Lowercases each byte, so charset names and parameter names compare without regard to case.
std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool is_utf8_label(const std::string& cs) {
  return cs == "utf-8" || cs == "utf8" || cs == "unicode-1-1-utf-8";
}

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};

// Another charset through ICU; false when ICU does not know the name.
bool decode_with_icu(const std::string& charset, std::string_view bytes, std::string& out) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, ConverterCloser> from(ucnv_open(charset.c_str(), &status));
  if (U_FAILURE(status) || !from) return false;
  status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, ConverterCloser> to(ucnv_open("UTF-8", &status));
  if (U_FAILURE(status) || !to) return false;
  // Unmappable or malformed input turns into U+FFFD.
  status = U_ZERO_ERROR;
  ucnv_setToUCallBack(from.get(), UCNV_TO_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr,
                      &status);
  // Sized at four bytes per input byte plus 16; if the output still does not fit, ucnv_convertEx
  // reports a failure and the function returns false.
  std::vector<char> buffer(bytes.size() * 4 + 16);
  status = U_ZERO_ERROR;
  char* target = buffer.data();
  const char* source = bytes.data();
  // flush and reset both true make this one complete conversion, with no converter state carried
  // between calls.
  ucnv_convertEx(to.get(), from.get(), &target, buffer.data() + buffer.size(), &source,
                 bytes.data() + bytes.size(), nullptr, nullptr, nullptr, nullptr, true, true,
                 &status);
  if (U_FAILURE(status)) return false;
  out.assign(buffer.data(), target);
  return true;
}

}  // namespace

// Skips the media type before the first ';' and examines each parameter in turn, passing over
// those without '=' or with another name. Example: 'text/html; Charset="ISO-8859-1"' gives
// 'iso-8859-1'. Returns empty when no charset parameter exists.
std::string content_type_charset(std::string_view content_type) {
  std::string_view rest = content_type;
  while (true) {
    auto semi = rest.find(';');
    if (semi == std::string_view::npos) return {};
    rest.remove_prefix(semi + 1);
    std::string_view param = trim(rest.substr(0, rest.find(';')));
    auto eq = param.find('=');
    if (eq == std::string_view::npos) continue;
    if (lower(trim(param.substr(0, eq))) != "charset") continue;
    std::string_view value = trim(param.substr(eq + 1));
    // A value is unquoted only when it is quoted at both ends; a lone quote is kept.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    return lower(value);
  }
}

std::string decode_body_text(std::string_view bytes, std::string_view content_type) {
  std::string charset = content_type_charset(content_type);
  if (charset.empty() || is_utf8_label(charset)) {
    // The mark is removed only on the UTF-8 path; bytes sent to ICU are passed as given.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
      bytes.remove_prefix(3);  // a byte-order mark is no text
    return to_valid_utf8(bytes);
  }
  std::string out;
  if (decode_with_icu(charset, bytes, out)) return out;
  return to_valid_utf8(bytes);
}

}  // namespace vantrel::platform
