/*
 * Tests the startup path. decide_windows_version's table gives a verdict for each reported
 * version. start_application is run with a reported version, a command builder and an optional
 * window callback. The checks cover the exit status, the error box, the order of log lines, the
 * WebView option variable seen by the window, stderr text and the open-files soft limit. A last
 * test checks that load_platform_hosts takes hosts from the environment over compiled-in values.
 */
#include "app/startup.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "app/log_commands.h"
#include "app/settings.h"
#include "app/version_gate.h"
#include "logging/logging.h"
#include "os/system_info.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace vantrel {
namespace {

using test_support::read_file;
using test_support::ScopedEnv;
using test_support::TempFolder;

// In these rows the first verdict field is true only for 0.0, 5.x and 6.0, and the third only for
// 6.1. A message appears for 6.1, for 6.2 and 6.3, and for 10 and above, including the uint32
// maximum. Versions 6.4 to 9.x pass with no message.
TEST(VersionGateTest, EveryRowOfTheTable) {
  const std::string_view win7 = "✅ 检测到Windows 7系统，启用兼容性模式";
  const std::string_view win8 = "✅ 检测到Windows 8/8.1系统，启用兼容性模式";
  const std::string_view win10 = "✅ 检测到Windows 10+系统，使用标准模式";
  struct Case {
    std::uint32_t major, minor;
    VersionVerdict verdict;
  };
  const Case cases[] = {
      {6, 1, {false, win7, true}},    {6, 2, {false, win8, false}},
      {6, 3, {false, win8, false}},   {10, 0, {false, win10, false}},
      {11, 7, {false, win10, false}}, {4294967295u, 0, {false, win10, false}},
      {6, 0, {true, {}, false}},      {5, 1, {true, {}, false}},
      {5, 99, {true, {}, false}},     {0, 0, {true, {}, false}},
      {6, 4, {false, {}, false}},     {6, 100, {false, {}, false}},
      {7, 0, {false, {}, false}},     {8, 1, {false, {}, false}},
      {9, 9, {false, {}, false}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decide_windows_version(c.major, c.minor), c.verdict) << c.major << "." << c.minor;
  }
  // The version is formatted as major.minor into the same text the refused startup shows in its
  // box.
  EXPECT_EQ(refusal_text(6, 0), "❌ 不支持的Windows版本: 6.0\n本程序需要Windows 7或更高版本");
}

// An empty version makes windows_version fail with kVersionQueryFailed. Each error box is kept as
// a text and caption pair in call order.
class FakeSystemInfo : public os::SystemInfo {
 public:
  explicit FakeSystemInfo(std::optional<os::WindowsVersion> v) : version(v) {}
  Result<os::WindowsVersion> windows_version() override {
    if (!version) return err(std::string(os::kVersionQueryFailed));
    return *version;
  }
  void show_error_box(std::string_view text, std::string_view caption) override {
    boxes.emplace_back(text, caption);
  }
  std::optional<os::WindowsVersion> version;
  std::vector<std::pair<std::string, std::string>> boxes;
};

// option_ unsets the WebView option variable for each test, so any value the window sees was set
// during startup. appdata_ reads dir_, which must be declared before it.
class StartupTest : public ::testing::Test {
 protected:
  ~StartupTest() override { logging::uninstall_for_tests(); }

  // Starts with the given reported version; the window records what it was handed.
  int start(std::optional<os::WindowsVersion> version,
            std::function<Result<int>(AppContext&)> window = {}) {
    // A new system info per start means boxes from an earlier start in the same test are not seen.
    system_ = std::make_shared<FakeSystemInfo>(version);
    StartupOptions options;
    options.system_info = system_;
    // Only the log commands are registered, which is enough for test_frontend_call.
    options.build_commands = [](AppServices&) {
      CommandTable t;
      register_log_commands(t);
      return t;
    };
    // Without a window callback run_window stays empty; AWindowThatCannotRunEndsWith101 shows that
    // run ends with 101.
    if (window) {
      options.run_window = [this, window](AppContext& ctx) {
        window_ran_ = true;
        // The variable is read when the window starts, so it shows what startup set before handing
        // over.
        webview_option_ = std::getenv(kWebViewOptionName.data())
                              ? std::getenv(kWebViewOptionName.data())
                              : "<unset>";
        return window(ctx);
      };
    }
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    // stderr and stdout are captured around the whole start, so logging setup and window failures
    // are both seen.
    int status = start_application(std::move(options));
    stderr_ = ::testing::internal::GetCapturedStderr();
    stdout_ = ::testing::internal::GetCapturedStdout();
    return status;
  }
  std::string log() const { return read_file(logging::get_log_file_path()); }

  TempFolder dir_;
  ScopedEnv appdata_{"APPDATA", dir_.path().string()};
  ScopedEnv option_{kWebViewOptionName.data(), std::nullopt};
  std::shared_ptr<FakeSystemInfo> system_;
  bool window_ran_ = false;
  std::string webview_option_, stderr_, stdout_;
};

Result<int> closes_normally(AppContext&) {
  return 0;
}

// Version 6.0 is refused: status 1, no window, one box with the refusal and its caption, the
// refusal logged twice at ERROR, no passed line and nothing on stderr.
TEST_F(StartupTest, RefusedVersionShowsTheBoxLogsTwoErrorsAndExitsWithOne) {
  EXPECT_EQ(start(os::WindowsVersion{6, 0}, closes_normally), 1);
  EXPECT_FALSE(window_ran_);
  std::string refusal = "❌ 不支持的Windows版本: 6.0\n本程序需要Windows 7或更高版本";
  ASSERT_EQ(system_->boxes.size(), 1u);
  EXPECT_EQ(system_->boxes[0], std::make_pair(refusal, std::string("系统兼容性错误")));
  std::string text = log();
  EXPECT_NE(text.find("[vantrel][INFO] 检测到Windows版本: 6.0\n"), std::string::npos);
  EXPECT_NE(text.find("[vantrel][ERROR] " + refusal + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[vantrel][ERROR] ❌ Windows兼容性检查失败: " + refusal + "\n"),
            std::string::npos);
  EXPECT_EQ(text.find("系统兼容性检查通过"), std::string::npos);
  EXPECT_EQ(stderr_, "");
}

// Version 6.1 sets the option before the window runs. The log order is checked: launch, log
// location, starting, detected version, compatibility mode, check passed.
TEST_F(StartupTest, WindowsSevenSetsTheWebViewOptionBeforeTheWindow) {
  EXPECT_EQ(start(os::WindowsVersion{6, 1}, closes_normally), 0);
  EXPECT_TRUE(window_ran_);
  EXPECT_EQ(webview_option_, "--disable-features=VizDisplayCompositor");
  std::string text = log();
  auto at = [&](std::string_view s) { return text.find(s); };
  EXPECT_LT(at("[INFO] 🚀 Vantrel启动\n"), at("[INFO] 📝 日志文件位置: "));
  EXPECT_LT(at("[INFO] 📝 日志文件位置: "), at("[INFO] 🚀 正在启动"));
  EXPECT_LT(at("[INFO] 🚀 正在启动"), at("[INFO] 检测到Windows版本: 6.1\n"));
  EXPECT_LT(at("[INFO] 检测到Windows版本: 6.1\n"),
            at("[INFO] ✅ 检测到Windows 7系统，启用兼容性模式\n"));
  EXPECT_LT(at("Windows 7系统"), at("[INFO] ✅ 系统兼容性检查通过\n"));
  EXPECT_NE(at("[INFO] ✅ 系统兼容性检查通过\n"), std::string::npos);
}

TEST_F(StartupTest, OtherAcceptedVersionsLeaveTheOptionUnset) {
  for (auto v : {os::WindowsVersion{10, 0}, os::WindowsVersion{6, 4}, os::WindowsVersion{9, 9}}) {
    // Logging is uninstalled after each start so the next one can install again.
    EXPECT_EQ(start(v, closes_normally), 0);
    EXPECT_TRUE(window_ran_);
    EXPECT_EQ(webview_option_, "<unset>");
    EXPECT_TRUE(system_->boxes.empty());
    logging::uninstall_for_tests();
  }
}

TEST_F(StartupTest, FailedVersionQueryWarnsAndRunsOn) {
  // An empty version makes the query fail; the WARN line carries the query-failed text, the check
  // still passes and the window runs.
  EXPECT_EQ(start(std::nullopt, closes_normally), 0);
  EXPECT_TRUE(window_ran_);
  std::string text = log();
  EXPECT_NE(text.find("[vantrel][WARN] ⚠️ 无法检测Windows版本，继续运行: "
                      "无法获取Windows版本信息\n"),
            std::string::npos);
  EXPECT_NE(text.find("[vantrel][INFO] ✅ 系统兼容性检查通过\n"), std::string::npos);
}

TEST_F(StartupTest, TheWindowGetsAWorkingDispatcherStateAndServices) {
  std::string answer;
  // The call is made from inside the window and blocks on its future until a runtime thread
  // answers. The window's 7 becomes the exit status.
  int status = start(std::nullopt, [&](AppContext& ctx) -> Result<int> {
    EXPECT_NE(ctx.state, nullptr);
    EXPECT_NE(ctx.services.runtime, nullptr);
    EXPECT_NE(ctx.services.file_manager, nullptr);
    EXPECT_EQ(ctx.services.system_info, system_);
    std::promise<std::string> p;
    ctx.dispatcher.invoke_handler(Invocation{"test_frontend_call", Json{{"message", "hi"}},
                                             [&](bool, std::string json) { p.set_value(json); }},
                                  AppHandle{});
    answer = p.get_future().get();
    return 7;
  });
  EXPECT_EQ(status, 7);
  EXPECT_EQ(answer, R"("后端成功接收到: hi")");
}

TEST_F(StartupTest, AWindowThatCannotRunEndsWith101) {
  // A window error ends the run with 101 and one stderr line holding the error text.
  EXPECT_EQ(start(std::nullopt,
                  [](AppContext&) -> Result<int> { return err(std::string("no display")); }),
            101);
  EXPECT_EQ(stderr_, "❌ 运行应用失败: no display\n");
  EXPECT_EQ(start(std::nullopt), 101);  // no window layer in this build
  EXPECT_NE(stderr_.find("❌ 运行应用失败: "), std::string::npos);
}

TEST_F(StartupTest, LoggingSetupFailureWritesOneLineAndTheRunGoesOn) {
  // APPDATA names a regular file, so logging setup fails with "Not a directory". Only that one
  // line reaches stderr and the window still runs.
  test_support::write_file(dir_.path() / "file", "x");
  ScopedEnv appdata("APPDATA", (dir_.path() / "file").string());
  EXPECT_EQ(start(std::nullopt, closes_normally), 0);
  EXPECT_TRUE(window_ran_);
  EXPECT_EQ(stderr_, "❌ 初始化日志系统失败: Not a directory\n");
  EXPECT_EQ(stdout_, "");  // not one log line of the run
}

TEST_F(StartupTest, LiftsTheOpenFilesSoftLimitToTheHardLimit) {
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  if (saved.rlim_max <= 256) GTEST_SKIP() << "the hard limit leaves no room below it";
  rlimit lowered = saved;
  lowered.rlim_cur = 256;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  int status = start(std::nullopt, closes_normally);
  // The limit is read right after start and restored before any expectation, so a failed check
  // does not leave the lowered limit in place.
  rlimit now{};
  ::getrlimit(RLIMIT_NOFILE, &now);
  ::setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(now.rlim_cur, saved.rlim_max);
}

TEST(SettingsTest, HostsAreCompiledInAndOverriddenByTheEnvironment) {
  {
    // An unset or empty variable falls back to the compiled-in host; the inner scope restores both
    // before the second pair is set.
    ScopedEnv api("VANTREL_API_HOST", std::nullopt), msg("VANTREL_MESSAGE_HOST", "");
    PlatformHosts h = load_platform_hosts();
    EXPECT_EQ(h.api_host, EXPECTED_API_HOST);
    EXPECT_EQ(h.message_host, EXPECTED_MESSAGE_HOST);
  }
  // Values that are set replace the compiled-in hosts verbatim, port included.
  ScopedEnv api("VANTREL_API_HOST", "127.0.0.1:8443"), msg("VANTREL_MESSAGE_HOST", "localhost:9");
  PlatformHosts h = load_platform_hosts();
  EXPECT_EQ(h.api_host, "127.0.0.1:8443");
  EXPECT_EQ(h.message_host, "localhost:9");
}

}  // namespace
}  // namespace vantrel
