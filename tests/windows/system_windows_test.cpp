// The other Windows services the program leans on, run for real: the day's log file under
// APPDATA, the DPAPI store of the page's secrets, and the command-line print fallback.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "logging/logging.h"
#include "os/print_tool.h"
#include "os/secret_store.h"
#include "printing/spooler_output.h"

// After the headers that bring in Boost.Asio, which wants winsock2.h before windows.h.
#include <windows.h>

namespace vantrel {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A fresh APPDATA for one test, put back afterwards.
class FreshAppData : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    dir_ = fs::path(temp) / (L"vantrel-appdata-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                             std::to_wstring(GetTickCount64()));
    fs::create_directories(dir_);
    if (const wchar_t* old = _wgetenv(L"APPDATA")) old_ = old;
    _wputenv_s(L"APPDATA", dir_.c_str());
  }
  void TearDown() override {
    _wputenv_s(L"APPDATA", old_.c_str());
    remove_tree(dir_);
  }
  // Best effort, one pass: the log file stays open for the life of the process, so its folder
  // cannot go (std::filesystem::remove_all of mingw's libstdc++ then never returns under Wine).
  static void remove_tree(const fs::path& dir) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
      if (entry.is_directory(ec)) remove_tree(entry.path());
      fs::remove(entry.path(), ec);
    }
    fs::remove(dir, ec);
  }
  fs::path dir_;
  std::wstring old_;
};

using WindowsLogging = FreshAppData;

TEST_F(WindowsLogging, TheDaysLogFileIsCreatedUnderAppDataInUtf8) {
  ASSERT_TRUE(logging::setup_logging().ok());
  logging::info("打印机测试 ✅");
  logging::uninstall_for_tests();
  const fs::path path = logging::get_log_file_path();
  EXPECT_EQ(path.parent_path(), dir_ / "Vantrel" / "logs");
  const std::string name = path.filename().string();
  EXPECT_TRUE(name.starts_with("vantrel_") && name.ends_with(".log") && name.size() == 20u) << name;
  const std::string log = read_file(path);
  EXPECT_NE(log.find("[vantrel][INFO] 打印机测试 ✅\n"), std::string::npos) << log;
}

using WindowsSecretStore = FreshAppData;

TEST_F(WindowsSecretStore, ValuesRoundTripAndAreNotStoredInTheClear) {
  auto opened = os::open_system_secret_store();
  ASSERT_TRUE(opened.ok()) << opened.error();
  os::SecretStore& store = **opened;
  const std::string secret = "s3cret-密码-value";
  ASSERT_TRUE(store.set("loginPassword", secret).ok());
  auto got = store.get("loginPassword");
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(*got, std::optional<std::string>(secret));

  std::string on_disk;
  for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
    if (entry.is_regular_file()) on_disk += read_file(entry.path());
  }
  EXPECT_FALSE(on_disk.empty());
  EXPECT_EQ(on_disk.find("s3cret"), std::string::npos);

  ASSERT_TRUE(store.remove("loginPassword").ok());
  got = store.get("loginPassword");
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(*got, std::nullopt);
  EXPECT_TRUE(store.remove("loginPassword").ok());
  EXPECT_FALSE(store.set("..\\escape", "x").ok());
}

std::vector<fs::path> leftover_print_files(const fs::path& folder) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.path().filename().string().starts_with("vantrel-print-"))
      found.push_back(entry.path());
  }
  return found;
}

TEST(WindowsCommandLinePrint, RefusesANameTheInterpreterWouldReadAndWritesNothing) {
  auto tool = os::make_system_print_tool();
  const fs::path temp = tool->temp_folder();
  ASSERT_FALSE(temp.empty());
  const std::vector<std::uint8_t> bytes{0x1B, 0x40, 'x'};
  for (const char* name : {"Printer\" & calc", "100%USERNAME%", "Bang!"}) {
    Status s = print_via_command_line(*tool, name, bytes);
    ASSERT_FALSE(s.ok()) << name;
    EXPECT_TRUE(s.error().starts_with("Failed to execute print command: ")) << s.error();
  }
  EXPECT_TRUE(leftover_print_files(temp).empty());
}

// The interpreter really runs the pipeline. Wine has no `print` tool, so its interpreter fails
// and names the command it could not run on standard error: the name with its ampersand reached
// it whole, between its quotes, instead of splitting the command. The temporary file is gone.
TEST(WindowsCommandLinePrint, RunsTheInterpreterAndRemovesTheTemporaryFile) {
  auto tool = os::make_system_print_tool();
  const std::vector<std::uint8_t> bytes{0x1B, 0x40, 'x', '\n'};
  Status s = print_via_command_line(*tool, "Vantrel & Co Printer", bytes);
  ASSERT_FALSE(s.ok());
  EXPECT_TRUE(s.error().starts_with("Print command failed: ")) << s.error();
  EXPECT_NE(s.error().find("print /D:\"Vantrel & Co Printer\""), std::string::npos) << s.error();
  EXPECT_TRUE(leftover_print_files(tool->temp_folder()).empty());
}

}  // namespace
}  // namespace vantrel
