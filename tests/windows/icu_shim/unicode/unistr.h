// The few ICU calls the printing code makes, for the Windows test build only: Debian has no
// mingw build of ICU. Case mapping comes from the system (LCMapStringEx, invariant locale), which
// is Unicode's simple mapping, plus the Latin and Armenian expansions of the full mapping (U+00DF
// becomes SS); the Greek expansions are missing, so it is not ICU for Greek text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "unicode/locid.h"
#include "unicode/uchar.h"

namespace icu {

class StringPiece {
 public:
  StringPiece(const char* data, std::int32_t size) : text_(data, static_cast<std::size_t>(size)) {}
  std::string_view view() const { return text_; }

 private:
  std::string_view text_;
};

class UnicodeString {
 public:
  static UnicodeString fromUTF8(StringPiece utf8);
  UnicodeString& toLower(const Locale&);
  UnicodeString& toUpper(const Locale&);
  std::string& toUTF8String(std::string& out) const;

 private:
  std::wstring text_;
};

}  // namespace icu
