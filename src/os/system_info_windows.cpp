// The Windows version as Windows reports it to this executable, and the MessageBoxW error box.
#include <windows.h>

#include <string>

#include "os/system_info.h"
#include "os/system_info_windows_text.h"

namespace vantrel::os {

namespace {

class WindowsSystemInfo final : public SystemInfo {
 public:
  Result<WindowsVersion> windows_version() override {
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = 276;  // sizeof(OSVERSIONINFOW)
#ifdef _MSC_VER
#pragma warning(push)
#pragma warning(disable : 4996)  // deprecated, but it is the query whose answer the gate wants
#endif
    BOOL ok = GetVersionExW(&info);
#ifdef _MSC_VER
#pragma warning(pop)
#endif
    if (!ok) return err(std::string(kVersionQueryFailed));
    return WindowsVersion{info.dwMajorVersion, info.dwMinorVersion};
  }

  void show_error_box(std::string_view text, std::string_view caption) override {
    std::wstring t = widen(text), c = widen(caption);
    MessageBoxW(nullptr, t.c_str(), c.c_str(), MB_OK | MB_ICONERROR);  // 0x10
  }
};

}  // namespace

std::shared_ptr<SystemInfo> make_system_info() {
  return std::make_shared<WindowsSystemInfo>();
}

Status set_environment_variable(std::string_view name, std::string_view value) {
  if (!SetEnvironmentVariableW(widen(name).c_str(), widen(value).c_str())) {
    return err(system_message(GetLastError()));
  }
  return {};
}

}  // namespace vantrel::os
