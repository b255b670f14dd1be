// The Windows version gate: refuses anything older than Windows 7 with a message box, and turns
// on the web view's compatibility option on Windows 7.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"

namespace vantrel {

namespace os {
class SystemInfo;
}

inline constexpr std::string_view kWebViewOptionName = "WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS";
inline constexpr std::string_view kWebViewOptionValue = "--disable-features=VizDisplayCompositor";
inline constexpr std::string_view kRefusalCaption = "系统兼容性错误";

// What the gate does for one reported version (the first matching row of its table).
struct VersionVerdict {
  bool refused = false;
  std::string_view info_line;       // empty: no line
  bool set_webview_option = false;  // Windows 7 only
  bool operator==(const VersionVerdict&) const = default;
};

VersionVerdict decide_windows_version(std::uint32_t major, std::uint32_t minor);

// "❌ 不支持的Windows版本: {major}.{minor}\n本程序需要Windows 7或更高版本"
std::string refusal_text(std::uint32_t major, std::uint32_t minor);

// Queries the version, logs, sets the option or shows the refusal box. Fails with the refusal
// text; a failed query is logged as a warning and passes.
Status check_windows_compatibility(os::SystemInfo& system);

}  // namespace vantrel
