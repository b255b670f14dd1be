#include "platform/body_text.h"

#include <unicode/ucnv.h>

#include <cctype>
#include <memory>
#include <vector>

namespace vantrel::platform {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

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
  std::vector<char> buffer(bytes.size() * 4 + 16);
  status = U_ZERO_ERROR;
  char* target = buffer.data();
  const char* source = bytes.data();
  ucnv_convertEx(to.get(), from.get(), &target, buffer.data() + buffer.size(), &source,
                 bytes.data() + bytes.size(), nullptr, nullptr, nullptr, nullptr, true, true,
                 &status);
  if (U_FAILURE(status)) return false;
  out.assign(buffer.data(), target);
  return true;
}

}  // namespace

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
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    return lower(value);
  }
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  std::size_t i = 0, n = bytes.size();
  while (i < n) {
    unsigned char b = at(i);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    // Expected length and the allowed range of the second byte (excludes overlongs and
    // surrogates), as the Unicode standard's table of well-formed sequences gives them.
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    }
    if (len == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    std::size_t j = 1;
    for (; j < len && i + j < n; ++j) {
      unsigned char c = at(i + j);
      unsigned char l = j == 1 ? lo : 0x80, h = j == 1 ? hi : 0xBF;
      if (c < l || c > h) break;
    }
    if (j == len) {
      out.append(bytes.substr(i, len));
    } else {
      out += kReplacement;  // one replacement for the maximal valid prefix
    }
    i += j;
  }
  return out;
}

std::string decode_body_text(std::string_view bytes, std::string_view content_type) {
  std::string charset = content_type_charset(content_type);
  if (charset.empty() || is_utf8_label(charset)) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
      bytes.remove_prefix(3);  // a byte-order mark is no text
    return utf8_lossy(bytes);
  }
  std::string out;
  if (decode_with_icu(charset, bytes, out)) return out;
  return utf8_lossy(bytes);
}

}  // namespace vantrel::platform
