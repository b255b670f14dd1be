/*
 * Tests the log commands from register_log_commands through a BridgeHarness. APPDATA points at a
 * temporary folder, so the log file the commands read, clear, describe and open lives there. The
 * program's own logger writes to a second folder, and its file is searched for the lines the
 * commands log. Also checks split_log_lines' line rules, and that the file manager from
 * make_file_manager runs the xdg-open found on PATH with the folder as one argument, or reports
 * why it could not.
 */
#include "app/log_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "logging/logging.h"
#include "os/file_manager.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "unit/app/bridge_fixture.h"

namespace vantrel {
namespace {

using test_support::read_file;
using test_support::ScopedEnv;
using test_support::TempFolder;
using test_support::write_file;
using testing::Answer;
using testing::BridgeHarness;

// Every folder passed in is recorded, even when fail is set; then the fixed error text is returned
// instead of success.
class FakeFileManager : public os::FileManager {
 public:
  Status open_folder(const std::filesystem::path& folder) override {
    opened.push_back(folder);
    if (fail) return err(std::string("No such file or directory"));
    return {};
  }
  std::vector<std::filesystem::path> opened;
  bool fail = false;
};

// Each test gets its own APPDATA; the logger writes to a separate file, so the log file the
// commands see holds exactly what the test put there.
class LogCommandsTest : public ::testing::Test {
 protected:
  // Members initialize in declaration order: dir_, logger_dir_, appdata_, files_, bridge_. APPDATA
  // is therefore set from dir_ before the harness is built.
  LogCommandsTest() : appdata_("APPDATA", dir_.path().string()), bridge_(table()) {
    // The recording manager is installed before any call, so open_log_folder reaches it.
    bridge_.services().file_manager = files_;
    // The destructor uninstalls, so the next test can install its own logger file again.
    EXPECT_TRUE(logging::install(logger_dir_.path() / "own.log").ok());
  }
  ~LogCommandsTest() override { logging::uninstall_for_tests(); }

  static CommandTable table() {
    CommandTable t;
    register_log_commands(t);
    return t;
  }
  // The path is asked of the logging module on each use rather than built here, so the tests
  // follow wherever it places the file.
  std::filesystem::path log_file() const { return logging::get_log_file_path(); }
  std::string own_log() const { return read_file(logger_dir_.path() / "own.log"); }
  Answer call(const std::string& cmd, const std::string& args = "{}") {
    return bridge_.call(cmd, args);
  }
  // A successful text answer is the string dumped as JSON, quotes included.
  static Answer ok_text(const std::string& text) { return {true, Json(text).dump()}; }

  TempFolder dir_, logger_dir_;
  ScopedEnv appdata_;
  std::shared_ptr<FakeFileManager> files_ = std::make_shared<FakeFileManager>();
  BridgeHarness bridge_;
};

// LF ends a line and CR LF counts as one ending. No empty line follows a final ending, so "" has
// no lines and "\n" has one empty line.
TEST(SplitLogLinesTest, LineRules) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(split_log_lines(""), V{});
  EXPECT_EQ(split_log_lines("\n"), V{""});
  EXPECT_EQ(split_log_lines("a\r\nb\n"), (V{"a", "b"}));
  EXPECT_EQ(split_log_lines("a\n\nb"), (V{"a", "", "b"}));
  EXPECT_EQ(split_log_lines("a\rb\r"), V{"a\rb\r"});  // a CR not before an LF stays
  EXPECT_EQ(split_log_lines("\r\n\r\n"), (V{"", ""}));
}

// With no count or a null count, the file comes back byte for byte, CR LF kept. With a count, the
// last lines are joined by LF with no trailing newline: 2 gives "two\nthree". Any count at or
// above the three lines, up to the usize maximum, gives all three.
TEST_F(LogCommandsTest, ContentWholeOrLastLines) {
  write_file(log_file(), "one\r\ntwo\r\nthree\r\n");
  struct Case {
    std::string args, text;
  };
  const Case cases[] = {
      {"{}", "one\r\ntwo\r\nthree\r\n"},  // whole file, CR LF kept
      {R"({"lines":null})", "one\r\ntwo\r\nthree\r\n"},
      {R"({"lines":0})", ""},
      {R"({"lines":2})", "two\nthree"},
      {R"({"lines":3})", "one\ntwo\nthree"},
      {R"({"lines":18446744073709551615})", "one\ntwo\nthree"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call("get_log_content", c.args), ok_text(c.text)) << c.args;
  }
  // The own log must hold the request with the path, the total of 3 lines and the returned counts
  // 0 and 3.
  std::string own = own_log();
  EXPECT_NE(own.find("[vantrel][INFO] 📖 [LOG] 请求读取日志文件: " + log_file().string() + "\n"),
            std::string::npos);
  EXPECT_NE(own.find("[vantrel][INFO] 📖 [LOG] 成功读取日志文件，总行数: 3\n"), std::string::npos);
  EXPECT_NE(own.find("[vantrel][INFO] 📖 [LOG] 返回最后 0 行日志\n"), std::string::npos);
  EXPECT_NE(own.find("[vantrel][INFO] 📖 [LOG] 返回最后 3 行日志\n"), std::string::npos);
}

// A missing file is an ok answer with a message text, plus a WARN line. An empty file answers ""
// with or without a count and logs a total of 0. The byte 0xff is not valid UTF-8, so the read
// fails and an ERROR line is logged.
TEST_F(LogCommandsTest, ContentOfAnEmptyMissingOrUnreadableFile) {
  EXPECT_EQ(call("get_log_content"), ok_text("日志文件不存在"));
  EXPECT_NE(
      own_log().find("[vantrel][WARN] ⚠️ [LOG] 日志文件不存在: " + log_file().string()),
      std::string::npos);
  write_file(log_file(), "");
  EXPECT_EQ(call("get_log_content"), ok_text(""));
  EXPECT_EQ(call("get_log_content", R"({"lines":5})"), ok_text(""));
  EXPECT_NE(own_log().find("总行数: 0\n"), std::string::npos);
  write_file(log_file(), "ok\n\xff\n");
  EXPECT_EQ(call("get_log_content"),
            (Answer{false, Json("读取日志文件失败: stream did not contain valid UTF-8").dump()}));
  EXPECT_NE(own_log().find("[vantrel][ERROR] ❌ [LOG] 读取日志文件失败: stream did not contain"),
            std::string::npos);
}

// Keys come in the order log_file, log_dir, exists. size and modified are added only when the file
// exists.
TEST_F(LogCommandsTest, InfoKeysInOrderAndTheMissingFileForm) {
  std::string file = log_file().string();
  std::string dir = log_file().parent_path().string();
  EXPECT_EQ(call("get_log_info"),
            (Answer{true, Json{{"log_file", file}, {"log_dir", dir}, {"exists", false}}.dump()}));
  write_file(log_file(), "12345");
  // For utimensat, entry 0 is the access time and entry 1 the modification time. modified keeps
  // only the seconds, 1700000000, and drops the 987654321 ns.
  timespec times[2] = {{1700000000, 123456789}, {1700000000, 987654321}};
  ASSERT_EQ(::utimensat(AT_FDCWD, log_file().c_str(), times, 0), 0);
  EXPECT_EQ(
      call("get_log_info"),
      (Answer{true, R"({"log_file":)" + Json(file).dump() + R"(,"log_dir":)" + Json(dir).dump() +
                        R"(,"exists":true,"size":5,"modified":1700000000})"}));
  // A modification time before the epoch drops the modified key entirely, while size stays.
  timespec before_epoch[2] = {{-5, 0}, {-5, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, log_file().c_str(), before_epoch, 0), 0);
  EXPECT_EQ(call("get_log_info").json, R"({"log_file":)" + Json(file).dump() + R"(,"log_dir":)" +
                                           Json(dir).dump() + R"(,"exists":true,"size":5})");
}

// The log file's folder does not exist yet, so the first clear fails with the system's error text.
// write_file creates the folders, after which clear empties an existing file and creates a missing
// one.
TEST_F(LogCommandsTest, ClearEmptiesOrCreatesAndFailsWithoutTheFolder) {
  EXPECT_EQ(call("clear_logs"),
            (Answer{false, Json("清空日志文件失败: No such file or directory").dump()}));
  EXPECT_NE(own_log().find("[ERROR] ❌ [LOG] 清空日志文件失败: No such file or directory"),
            std::string::npos);
  write_file(log_file(), "old lines\n");
  EXPECT_EQ(call("clear_logs"), ok_text("日志文件已清空"));
  EXPECT_EQ(read_file(log_file()), "");
  std::filesystem::remove(log_file());
  EXPECT_EQ(call("clear_logs"), ok_text("日志文件已清空"));  // created when missing
  EXPECT_TRUE(std::filesystem::exists(log_file()));
  std::string own = own_log();
  EXPECT_NE(own.find("[INFO] 🗑️ [LOG] 请求清空日志文件\n"), std::string::npos);
  EXPECT_NE(own.find("[INFO] ✅ [LOG] 日志文件已清空\n"), std::string::npos);
}

// The parent of the log file is handed over. opened is checked at size 1 before fail is set, so
// the second call's folder is not counted there.
TEST_F(LogCommandsTest, OpenFolderHandsTheFolderToTheFileManager) {
  EXPECT_EQ(call("open_log_folder"), ok_text("已打开日志文件夹"));
  ASSERT_EQ(files_->opened.size(), 1u);
  EXPECT_EQ(files_->opened[0], log_file().parent_path());
  files_->fail = true;
  EXPECT_EQ(call("open_log_folder"),
            (Answer{false, Json("打开文件夹失败: No such file or directory").dump()}));
  std::string own = own_log();
  EXPECT_NE(own.find("[INFO] 📂 [LOG] 请求打开日志文件夹: " + log_file().parent_path().string()),
            std::string::npos);
  EXPECT_NE(own.find("[INFO] ✅ [LOG] 成功打开日志文件夹\n"), std::string::npos);
  EXPECT_NE(own.find("[ERROR] ❌ [LOG] 打开日志文件夹失败: No such file or directory\n"),
            std::string::npos);
}

// test_frontend_call writes its line to stdout; the own log must hold no FRONTEND_TEST line.
TEST_F(LogCommandsTest, EchoWritesToTheConsoleOnly) {
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(call("test_frontend_call", R"({"message":"你好"})"), ok_text("后端成功接收到: 你好"));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "🧪 [FRONTEND_TEST] 收到前端调用: 你好\n");
  EXPECT_EQ(own_log().find("FRONTEND_TEST"), std::string::npos);
}

TEST(XdgFileManagerTest, StartsTheProgramOrReportsWhyNot) {
  // PATH holds only this empty folder, so no xdg-open exists and open_folder must fail with the
  // system's error text.
  TempFolder bin;
  ScopedEnv path("PATH", bin.path().string());
  auto files = os::make_file_manager();
  auto missing = files->open_folder("/tmp");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory");
  // A stand-in xdg-open records its arguments: the folder arrives as one argument, unchanged.
  auto out = bin.path() / "args";
  write_file(bin.path() / "xdg-open",
             "#!/bin/sh\nfor a in \"$@\"; do printf '<%s>' \"$a\"; done > " + out.string() + "\n");
  // owner_all makes the script executable so it can be started from PATH.
  std::filesystem::permissions(bin.path() / "xdg-open", std::filesystem::perms::owner_all);
  // The output file is polled below, so the test does not rely on open_folder waiting for the
  // program to finish.
  ASSERT_TRUE(files->open_folder("/tmp/a b;$(touch x)'\"").ok());
  for (int i = 0; i < 6000 && read_file(out).empty(); ++i) {  // up to a minute on a busy machine
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(read_file(out), "</tmp/a b;$(touch x)'\">");
}

}  // namespace
}  // namespace vantrel
