// The system's description of a Windows error code, for the print tool's texts.
#pragma once

#ifdef _WIN32
#include <windows.h>

#include <string>

#include "os/spooler_wide_text.h"

namespace vantrel::os {

// Gives the system message for `code` with trailing line breaks and blanks cut, followed by the
// number, e.g. "Access is denied. (os error 5)"; a code without a message gives only " (os error
// N)".
inline std::string windows_error_text(DWORD code) {
  wchar_t* buffer = nullptr;
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (n && buffer) {
    std::u16string w(reinterpret_cast<const char16_t*>(buffer), n);
    text = utf16_to_utf8(w);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
      text.pop_back();
    }
  }
  // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the text, which must be freed with
  // LocalFree.
  if (buffer) LocalFree(buffer);
  return text + " (os error " + std::to_string(code) + ")";
}

}  // namespace vantrel::os
#endif
