#include <windows.h>

#include "unicode/uchar.h"
#include "unicode/unistr.h"

namespace icu {

namespace {

std::wstring map_case(const std::wstring& text, DWORD flags) {
  if (text.empty()) return text;
  const int size = static_cast<int>(text.size());
  int n = LCMapStringEx(LOCALE_NAME_INVARIANT, flags, text.data(), size, nullptr, 0, nullptr,
                        nullptr, 0);
  if (n <= 0) return text;
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  LCMapStringEx(LOCALE_NAME_INVARIANT, flags, text.data(), size, out.data(), n, nullptr, nullptr,
                0);
  return out;
}

}  // namespace

UnicodeString UnicodeString::fromUTF8(StringPiece utf8) {
  UnicodeString s;
  std::string_view v = utf8.view();
  if (v.empty()) return s;
  // Without MB_ERR_INVALID_CHARS ill-formed input becomes U+FFFD, as in ICU.
  int n = MultiByteToWideChar(CP_UTF8, 0, v.data(), static_cast<int>(v.size()), nullptr, 0);
  s.text_.resize(static_cast<std::size_t>(n));
  MultiByteToWideChar(CP_UTF8, 0, v.data(), static_cast<int>(v.size()), s.text_.data(), n);
  return s;
}

UnicodeString& UnicodeString::toLower(const Locale&) {
  text_ = map_case(text_, LCMAP_LOWERCASE);
  return *this;
}

UnicodeString& UnicodeString::toUpper(const Locale&) {
  text_ = map_case(text_, LCMAP_UPPERCASE);
  return *this;
}

std::string& UnicodeString::toUTF8String(std::string& out) const {
  if (text_.empty()) return out;
  const int size = static_cast<int>(text_.size());
  int n = WideCharToMultiByte(CP_UTF8, 0, text_.data(), size, nullptr, 0, nullptr, nullptr);
  std::size_t at = out.size();
  out.resize(at + static_cast<std::size_t>(n));
  WideCharToMultiByte(CP_UTF8, 0, text_.data(), size, out.data() + at, n, nullptr, nullptr);
  return out;
}

}  // namespace icu

// Unicode's White_Space property: a fixed list of 25 code points.
UBool u_hasBinaryProperty(UChar32 c, UProperty which) {
  if (which != UCHAR_WHITE_SPACE) return false;
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}
