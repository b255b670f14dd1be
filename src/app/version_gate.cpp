#include "app/version_gate.h"

#include <cstdio>
#include <cstdlib>

#include "logging/logging.h"
#include "os/system_info.h"

namespace vantrel {

VersionVerdict decide_windows_version(std::uint32_t major, std::uint32_t minor) {
  if (major == 6 && minor == 1) return {false, "✅ 检测到Windows 7系统，启用兼容性模式", true};
  if (major == 6 && (minor == 2 || minor == 3)) {
    return {false, "✅ 检测到Windows 8/8.1系统，启用兼容性模式", false};
  }
  if (major >= 10) return {false, "✅ 检测到Windows 10+系统，使用标准模式", false};
  if (major < 6 || (major == 6 && minor == 0)) return {true, {}, false};
  return {};
}

std::string refusal_text(std::uint32_t major, std::uint32_t minor) {
  return "❌ 不支持的Windows版本: " + std::to_string(major) + "." + std::to_string(minor) +
         "\n本程序需要Windows 7或更高版本";
}

Status check_windows_compatibility(os::SystemInfo& system) {
  auto version = system.windows_version();
  if (!version) {
    logging::warn("⚠️ 无法检测Windows版本，继续运行: " + version.error());
    return {};
  }
  auto [major, minor] = *version;
  logging::info("检测到Windows版本: " + std::to_string(major) + "." + std::to_string(minor));
  VersionVerdict verdict = decide_windows_version(major, minor);
  if (verdict.refused) {
    std::string text = refusal_text(major, minor);
    logging::error(text);
    system.show_error_box(text, kRefusalCaption);
    return err(text);
  }
  if (!verdict.info_line.empty()) logging::info(verdict.info_line);
  if (verdict.set_webview_option) {
    // Nothing else runs yet, so no thread can read the environment while it changes.
    if (auto st = os::set_environment_variable(kWebViewOptionName, kWebViewOptionValue); !st) {
      std::fprintf(stderr, "cannot set %s: %s\n", kWebViewOptionName.data(), st.error().c_str());
      std::abort();
    }
  }
  return {};
}

}  // namespace vantrel
