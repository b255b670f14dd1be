/*
 * Reads APPDATA through the wide-character environment and keeps it only when it is well-formed
 * UTF-16.
 */
#include <cstdlib>
#include <string>

#include "os/app_data_folder.h"

namespace vantrel::os {

std::optional<std::filesystem::path> app_data_folder() {
  const wchar_t* v = _wgetenv(L"APPDATA");
  if (!v) return std::nullopt;
  std::wstring w(v);
  for (std::size_t i = 0; i < w.size(); ++i) {  // reject unpaired surrogates
    wchar_t c = w[i];
    // A high surrogate needs a low one right after it, and the pair is passed over together. So
    // any low surrogate met here stands alone and fails.
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= w.size() || w[i + 1] < 0xDC00 || w[i + 1] > 0xDFFF) return std::nullopt;
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return std::nullopt;
    }
  }
  return std::filesystem::path(w);
}

}  // namespace vantrel::os
