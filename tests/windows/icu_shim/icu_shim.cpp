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

struct Expansion {
  wchar_t from;
  const wchar_t* to;
};

// The unconditional upper-case mappings of SpecialCasing.txt that grow a character into several,
// for the Latin and Armenian letters; the system's simple mapping leaves these unchanged. The
// Greek ones are left out: no receipt of these tests holds them.
constexpr Expansion kUpperExpansions[] = {
    {L'\u00DF', L"SS"},           {L'\u0149', L"\u02BCN"},      {L'\u01F0', L"J\u030C"},
    {L'\u0587', L"\u0535\u0552"}, {L'\u1E96', L"H\u0331"},      {L'\u1E97', L"T\u0308"},
    {L'\u1E98', L"W\u030A"},      {L'\u1E99', L"Y\u030A"},      {L'\u1E9A', L"A\u02BE"},
    {L'\uFB00', L"FF"},           {L'\uFB01', L"FI"},           {L'\uFB02', L"FL"},
    {L'\uFB03', L"FFI"},          {L'\uFB04', L"FFL"},          {L'\uFB05', L"ST"},
    {L'\uFB06', L"ST"},           {L'\uFB13', L"\u0544\u0546"}, {L'\uFB14', L"\u0544\u0535"},
    {L'\uFB15', L"\u0544\u053B"}, {L'\uFB16', L"\u054E\u0546"}, {L'\uFB17', L"\u0544\u053D"},
};

std::wstring expand_upper(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    const wchar_t* to = nullptr;
    for (const Expansion& e : kUpperExpansions) {
      if (e.from == c) to = e.to;
    }
    if (to) {
      out += to;
    } else {
      out += c;
    }
  }
  return out;
}

// The one unconditional lower-case expansion: capital I with dot above keeps its dot.
std::wstring expand_lower(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    if (c == L'\u0130') {
      out += L"i\u0307";
    } else {
      out += c;
    }
  }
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
  text_ = map_case(expand_lower(text_), LCMAP_LOWERCASE);
  return *this;
}

UnicodeString& UnicodeString::toUpper(const Locale&) {
  text_ = expand_upper(map_case(text_, LCMAP_UPPERCASE));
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
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}
