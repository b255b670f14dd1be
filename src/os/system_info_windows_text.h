// UTF-8 and UTF-16 conversion for the Windows implementations.
#pragma once

#ifdef _WIN32
#include <windows.h>

#include <string>
#include <string_view>

namespace vantrel::os {

// The first call measures the UTF-16 length and the second fills a string of exactly that size;
// empty input returns before either call.
inline std::wstring widen(std::string_view s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

// The same two-call pattern as widen, toward UTF-8.
inline std::string narrow(std::wstring_view w) {
  if (w.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr,
                              nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr,
                      nullptr);
  return out;
}

// The system's description of an error code, without its trailing line break.
inline std::string system_message(DWORD code) {
  wchar_t* buf = nullptr;
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  // n counts the characters FormatMessageW wrote; when no message is found the text stays empty
  // and only the code suffix remains.
  std::wstring text = n && buf ? std::wstring(buf, n) : std::wstring();
  // FORMAT_MESSAGE_ALLOCATE_BUFFER made the system allocate buf, so LocalFree releases it.
  if (buf) LocalFree(buf);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) text.pop_back();
  return narrow(text) + " (os error " + std::to_string(code) + ")";
}

}  // namespace vantrel::os

#endif
