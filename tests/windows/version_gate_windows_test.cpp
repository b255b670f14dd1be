// The version gate on the real GetVersionExW. scripts/windows-check runs this program once per
// Windows version it makes Wine report, naming the expected pair in
// VANTREL_EXPECT_WINDOWS_VERSION ("6.1"); the message box is recorded instead of shown.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/version_gate.h"
#include "logging/logging.h"
#include "os/system_info.h"

namespace vantrel {
namespace {

// Asks the real system for the version but records error boxes instead of showing them, so the
// test can check them.
class RecordingSystemInfo final : public os::SystemInfo {
 public:
  Result<os::WindowsVersion> windows_version() override { return real_->windows_version(); }
  void show_error_box(std::string_view text, std::string_view caption) override {
    boxes.push_back({std::string(text), std::string(caption)});
  }
  std::vector<std::pair<std::string, std::string>> boxes;

 private:
  std::shared_ptr<os::SystemInfo> real_ = os::make_system_info();
};

// Gives "major.minor", such as "6.1", or an empty string when the version cannot be read.
std::string reported_text() {
  auto v = os::make_system_info()->windows_version();
  return v ? std::to_string(v->major) + "." + std::to_string(v->minor) : std::string();
}

// A return of 256 or more is the buffer size the value would need, so longer values count as
// absent, like unset ones.
std::optional<std::wstring> environment_value(const wchar_t* name) {
  wchar_t buf[256];
  DWORD n = GetEnvironmentVariableW(name, buf, 256);
  if (n == 0 || n >= 256) return std::nullopt;
  return std::wstring(buf, n);
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(WindowsVersion, GetVersionExWReportsTheExpectedVersion) {
  auto version = os::make_system_info()->windows_version();
  ASSERT_TRUE(version.ok()) << version.error();
  // Any version Wine reports is at least 5 (XP).
  EXPECT_GE(version->major, 5u);
  if (const char* expected = std::getenv("VANTREL_EXPECT_WINDOWS_VERSION")) {
    EXPECT_EQ(reported_text(), expected);
  }
}

// What the gate must do for each version Wine can be made to report.
struct GateCase {
  // Matched against reported_text, so it has the form "major.minor".
  const char* version;
  // Whether the gate must fail and show an error box.
  bool refused;
  const char* info_line;  // nullptr: only the version line
  // Whether the gate must set the WebView2 browser-argument variable.
  bool sets_webview_option;
};

// Only 6.1 sets the WebView option; versions below 6.1 are refused.
constexpr GateCase kGateCases[] = {
    {"5.1", true, nullptr, false},
    {"5.2", true, nullptr, false},
    {"6.0", true, nullptr, false},
    {"6.1", false, "✅ 检测到Windows 7系统，启用兼容性模式", true},
    {"6.2", false, "✅ 检测到Windows 8/8.1系统，启用兼容性模式", false},
    {"6.3", false, "✅ 检测到Windows 8/8.1系统，启用兼容性模式", false},
    {"10.0", false, "✅ 检测到Windows 10+系统，使用标准模式", false},
};

TEST(WindowsVersion, TheGateClassifiesTheReportedVersion) {
  const std::string reported = reported_text();
  ASSERT_FALSE(reported.empty());
  const GateCase* expected = nullptr;
  for (const GateCase& c : kGateCases) {
    // Finds the case whose version equals the reported one.
    if (reported == c.version) expected = &c;
  }
  // A version outside the table fails here instead of going unchecked.
  ASSERT_NE(expected, nullptr) << "no expectation for reported version " << reported;

  // Clears the variable so that any value found afterwards was set by the gate.
  SetEnvironmentVariableW(L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", nullptr);
  wchar_t temp[MAX_PATH];
  ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
  const std::filesystem::path log_file =
      std::filesystem::path(temp) /
      ("vantrel-gate-" + std::to_string(GetCurrentProcessId()) + ".log");
  // Logs to a temporary file named after the process, so the gate's lines can be read back.
  ASSERT_TRUE(logging::install(log_file).ok());
  RecordingSystemInfo system;
  Status gate = check_windows_compatibility(system);
  // Logging is uninstalled before the file is read and then deleted.
  logging::uninstall_for_tests();
  const std::string log = read_file(log_file);
  std::filesystem::remove(log_file);

  EXPECT_NE(log.find("[vantrel][INFO] 检测到Windows版本: " + reported + "\n"), std::string::npos)
      << log;
  // A refused version gives the same text in the status, the single error box and the ERROR log
  // line.
  if (expected->refused) {
    const std::string text =
        "❌ 不支持的Windows版本: " + reported + "\n本程序需要Windows 7或更高版本";
    ASSERT_FALSE(gate.ok());
    EXPECT_EQ(gate.error(), text);
    ASSERT_EQ(system.boxes.size(), 1u);
    EXPECT_EQ(system.boxes[0].first, text);
    EXPECT_EQ(system.boxes[0].second, "系统兼容性错误");
    EXPECT_NE(log.find("[vantrel][ERROR] " + text + "\n"), std::string::npos) << log;
  } else {
    EXPECT_TRUE(gate.ok()) << gate.error();
    EXPECT_TRUE(system.boxes.empty());
    if (expected->info_line) {
      EXPECT_NE(log.find(std::string("[vantrel][INFO] ") + expected->info_line + "\n"),
                std::string::npos)
          << log;
    }
  }
  // Checked in every case, so the gate must leave the variable unset wherever the table says so.
  auto option = environment_value(L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS");
  if (expected->sets_webview_option) {
    EXPECT_EQ(option, std::optional<std::wstring>(L"--disable-features=VizDisplayCompositor"));
  } else {
    EXPECT_EQ(option, std::nullopt);
  }
}

}  // namespace
}  // namespace vantrel
