// What start-up asks of the operating system: the Windows version and an error message box.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/result.h"

namespace vantrel::os {

struct WindowsVersion {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
};

inline constexpr std::string_view kVersionQueryFailed = "无法获取Windows版本信息";

class SystemInfo {
 public:
  virtual ~SystemInfo() = default;
  // The version Windows reports to this program, or kVersionQueryFailed.
  virtual Result<WindowsVersion> windows_version() = 0;
  // A modal error box with an OK button and no owner; returns once the user has closed it.
  virtual void show_error_box(std::string_view text, std::string_view caption) = 0;
};

// This platform's implementation.
std::shared_ptr<SystemInfo> make_system_info();

// Sets a variable in the program's own environment; failing is a programming error.
Status set_environment_variable(std::string_view name, std::string_view value);

}  // namespace vantrel::os
