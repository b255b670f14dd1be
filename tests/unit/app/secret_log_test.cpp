// A sign-in record's password never reaches the log or the console, whatever the call looks
// like and however it fails.
#include <gtest/gtest.h>

#include "commands/command_args.h"
#include "logging/logging.h"
#include "support/temp_folder.h"
#include "unit/app/bridge_fixture.h"

namespace vantrel {
namespace {

constexpr const char* kPassword = "c2VjcmV0LXBhc3N3b3JkLTQy";  // as the page sends it: Base64

// Stands in for the sign-in command until its body lands: reads the record field by field the
// way the bridge reads arguments, and logs its progress as the real command does.
runtime::Task<Result<Json>> login(const Json& args, const CommandEnv& env) {
  const Json* record = find_arg(args, "loginData");
  if (!record)
    co_return err(
        arg_error("loginData", env.command, missing_key_reason(env.command, "loginData")));
  logging::info("🔐 [API] 开始登录");
  for (const char* field : {"username", "password"}) {
    const Json* v = find_arg(*record, field);
    if (!v)
      co_return err(
          arg_error("loginData", env.command, std::string("missing field `") + field + "`"));
    auto text = text_from_value(*v);
    if (!text) co_return err(arg_error("loginData", env.command, text.error()));
  }
  logging::warn("⚠️ [API] 登录失败");
  co_return Json{{"success", false}, {"token", nullptr}};
}

TEST(SecretLogTest, ThePasswordNeverReachesTheLogOrTheConsole) {
  test_support::TempFolder dir;
  auto file = dir.path() / "day.log";
  ASSERT_TRUE(logging::install(file).ok());
  CommandTable table;
  table.add("login", login);
  testing::BridgeHarness bridge(std::move(table));
  const std::string pw = std::string("\"") + kPassword + "\"";
  const std::string calls[][2] = {
      {"login", R"({"loginData":{"username":"shop","password":)" + pw + "}}"},
      {"login", R"({"loginData":{"username":"shop","password":)" + pw + R"(,"terminal":"x"}})"},
      {"login", R"({"loginData":{"password":)" + pw + "}}"},
      {"login", R"({"other":)" + pw + "}"},
      {"Login", R"({"loginData":{"username":"shop","password":)" + pw + "}}"},
  };
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  for (const auto& c : calls) bridge.call(c[0], c[1]);
  std::string console =
      ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
  logging::uninstall_for_tests();
  std::string log = test_support::read_file(file);
  EXPECT_NE(log.find("🔐 [API] 开始登录"), std::string::npos);  // the paths did log
  EXPECT_EQ(log.find(kPassword), std::string::npos);
  EXPECT_EQ(console.find(kPassword), std::string::npos);
}

}  // namespace
}  // namespace vantrel
