/*
 * Checks the process-wide log facility. install opens a file and makes info, warn and write send
 * each line to both stdout and that file; uninstall_for_tests removes the facility so the next
 * test can install again. format_log_line fixes the byte layout, setup_logging picks a per-day
 * file under APPDATA and sets folder and file modes, and concurrent writers must produce whole
 * lines.
 */
#include "logging/logging.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <thread>
#include <vector>

#include "common/utf8.h"
#include "logging/display_text.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace vantrel::logging {
namespace {

using std::chrono::system_clock;
using vantrel::test_support::read_file;
using vantrel::test_support::ScopedEnv;
using vantrel::test_support::TempFolder;
using vantrel::test_support::write_file;

// 2026-03-05 07:08:09.042 UTC; the test program runs with TZ=UTC.
system_clock::time_point fixed_time() {
  // tm_mon counts from 0 and tm_year from 1900; timegm reads the fields as UTC, so the result does
  // not depend on the local zone.
  std::tm tm{};
  tm.tm_year = 2026 - 1900;
  tm.tm_mon = 2;
  tm.tm_mday = 5;
  tm.tm_hour = 7;
  tm.tm_min = 8;
  tm.tm_sec = 9;
  return system_clock::from_time_t(timegm(&tm)) + std::chrono::milliseconds(42);
}

class LoggingTest : public ::testing::Test {
 protected:
  // Runs after every fixture test, because install refuses a second facility while one is active.
  void TearDown() override { uninstall_for_tests(); }
  TempFolder dir_;
};

TEST(LogLineTest, FormatIsByteExact) {
  struct Case {
    Level level;
    std::string target, message, line;
  };
  // Each line is the timestamp, [target], [LEVEL], one space and the message as given, embedded
  // newlines included, then one added newline; an empty message still leaves the space.
  const Case cases[] = {
      {Level::Info, "vantrel", "🚀 Vantrel启动",
       "2026-03-05 07:08:09.042[vantrel][INFO] 🚀 Vantrel启动\n"},
      {Level::Warn, "vantrel", "w", "2026-03-05 07:08:09.042[vantrel][WARN] w\n"},
      {Level::Error, "vantrel", "a\nb", "2026-03-05 07:08:09.042[vantrel][ERROR] a\nb\n"},
      {Level::Debug, "Gtk", "", "2026-03-05 07:08:09.042[Gtk][DEBUG] \n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_log_line(fixed_time(), c.target, c.level, c.message), c.line);
  }
  // Whole milliseconds, zero-padded: 0 and 999.
  auto at = [](int ms) {
    // Steps back 42 ms to the whole second, then adds ms plus 999 microseconds. The .000 and .999
    // expectations show the extra microseconds are cut off, not rounded up to the next millisecond
    // or second.
    return format_log_line(
        fixed_time() - std::chrono::milliseconds(42) + std::chrono::microseconds(ms * 1000 + 999),
        "t", Level::Info, "m");
  };
  EXPECT_EQ(at(0), "2026-03-05 07:08:09.000[t][INFO] m\n");
  EXPECT_EQ(at(999), "2026-03-05 07:08:09.999[t][INFO] m\n");
}

TEST_F(LoggingTest, WritesConsoleThenFileWithOneTimeAndDropsTrace) {
  auto file = dir_.path() / "day.log";
  ASSERT_TRUE(install(file, fixed_time).ok());
  ::testing::internal::CaptureStdout();
  info("one");
  write(Level::Debug, "WebKit", "lib debug");
  // Trace is below the lowest level written, so it reaches neither stdout nor the file, while
  // Debug from another target does.
  write(Level::Trace, "vantrel", "never");
  warn("two\nlines");
  std::string console = ::testing::internal::GetCapturedStdout();
  const std::string expected =
      "2026-03-05 07:08:09.042[vantrel][INFO] one\n"
      "2026-03-05 07:08:09.042[WebKit][DEBUG] lib debug\n"
      "2026-03-05 07:08:09.042[vantrel][WARN] two\nlines\n";
  EXPECT_EQ(read_file(file), expected);
  EXPECT_EQ(console, expected);
}

TEST_F(LoggingTest, SecondInstallAppendsAndClearedFileRestartsAtZero) {
  auto file = dir_.path() / "day.log";
  ASSERT_TRUE(install(file, fixed_time).ok());
  info("first run");
  uninstall_for_tests();
  ASSERT_TRUE(install(file, fixed_time).ok());
  info("second run");
  EXPECT_EQ(read_file(file),
            "2026-03-05 07:08:09.042[vantrel][INFO] first run\n"
            "2026-03-05 07:08:09.042[vantrel][INFO] second run\n");
  // After the file is truncated from outside, the next line lands at offset zero, so writes go to
  // the file's current end rather than to a remembered position.
  write_file(file, "");  // emptied by another opener
  info("after clear");
  EXPECT_EQ(read_file(file), "2026-03-05 07:08:09.042[vantrel][INFO] after clear\n");
}

TEST_F(LoggingTest, ASecondFacilityIsRefusedAndTheFirstStays) {
  auto file = dir_.path() / "day.log";
  ASSERT_TRUE(install(file, fixed_time).ok());
  auto again = install(dir_.path() / "other.log", fixed_time);
  ASSERT_FALSE(again.ok());
  // The refusal leaves the first facility active and still writing to day.log.
  EXPECT_EQ(again.error(), "logger with name 'vantrel' already exists");
  info("still here");
  EXPECT_EQ(read_file(file), "2026-03-05 07:08:09.042[vantrel][INFO] still here\n");
}

TEST_F(LoggingTest, NothingIsWrittenWhileNoFacilityIsInstalled) {
  ::testing::internal::CaptureStdout();
  info("dropped");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(LoggingTest, SetupCreatesTheDayFileUnderAppdataAndLogsTheStartLines) {
  ScopedEnv appdata("APPDATA", dir_.path().string());
  ASSERT_TRUE(setup_logging().ok());
  auto path = get_log_file_path();
  // The expected file name is rebuilt here from the current local date, in the same pattern.
  char name[32];
  std::time_t now = std::time(nullptr);
  std::strftime(name, sizeof name, "vantrel_%Y%m%d.log", std::localtime(&now));
  EXPECT_EQ(path, dir_.path() / "Vantrel" / "logs" / name);
  std::string text = read_file(path);
  EXPECT_NE(text.find("[vantrel][INFO] 🚀 Vantrel启动\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[vantrel][INFO] 📝 日志文件位置: " + path.string() + "\n"), std::string::npos)
      << text;
}

// The log names orders and printers: what set-up creates is the user's alone, while a folder
// or file that was already there keeps its mode.
TEST_F(LoggingTest, SetupCreatesPrivateFoldersAndFileButKeepsExistingModes) {
  auto mode = [](const std::filesystem::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
  };
  // Under umask 022 a plain create_directories gives 0755, so seeing 0700 and 0600 shows that
  // set-up chose the private modes itself; the old mask is put back at the end.
  const mode_t old_mask = ::umask(022);
  {
    ScopedEnv appdata("APPDATA", (dir_.path() / "state").string());
    ASSERT_TRUE(setup_logging().ok());
    uninstall_for_tests();
    EXPECT_EQ(mode(dir_.path() / "state"), 0700);
    EXPECT_EQ(mode(dir_.path() / "state" / "Vantrel"), 0700);
    EXPECT_EQ(mode(dir_.path() / "state" / "Vantrel" / "logs"), 0700);
    EXPECT_EQ(mode(get_log_file_path()), 0600);
  }
  {
    auto logs = dir_.path() / "shared" / "Vantrel" / "logs";
    // These folders exist before set-up. The logs folder keeps its 0750, and its parent keeps the
    // 0755 that create_directories gave it under the 022 mask.
    std::filesystem::create_directories(logs);
    ::chmod(logs.c_str(), 0750);
    ScopedEnv appdata("APPDATA", (dir_.path() / "shared").string());
    write_file(get_log_file_path(), "");
    ::chmod(get_log_file_path().c_str(), 0640);
    ASSERT_TRUE(setup_logging().ok());
    EXPECT_EQ(mode(logs), 0750);
    EXPECT_EQ(mode(dir_.path() / "shared" / "Vantrel"), 0755);
    EXPECT_EQ(mode(get_log_file_path()), 0640);
  }
  ::umask(old_mask);
}

TEST_F(LoggingTest, AppdataUnsetOrNotUnicodeMeansTheCurrentFolder) {
  for (std::optional<std::string> value :
       {std::optional<std::string>{}, std::optional<std::string>("/tmp/\xff")}) {
    ScopedEnv appdata("APPDATA", value);
    EXPECT_EQ(get_log_folder(), std::filesystem::path(".") / "Vantrel" / "logs");
  }
  ScopedEnv appdata("APPDATA", std::nullopt);
  auto old = std::filesystem::current_path();
  // The working directory is restored before the assertion, so a failed check does not leave the
  // process inside a folder that the fixture deletes.
  std::filesystem::current_path(dir_.path());
  Status st = setup_logging();
  std::filesystem::current_path(old);
  ASSERT_TRUE(st.ok());
  auto path = get_log_file_path();
  EXPECT_EQ(path.parent_path(), std::filesystem::path("./Vantrel/logs"));
  // The stored path is relative, so it is resolved against the temp folder that was current during
  // set-up.
  std::string text = read_file(dir_.path() / path);
  EXPECT_NE(text.find("📝 日志文件位置: ./Vantrel/logs/vantrel_"), std::string::npos) << text;
}

TEST_F(LoggingTest, SetupFailureNamesTheFolderErrorAndInstallsNothing) {
  write_file(dir_.path() / "file", "x");
  // APPDATA names a regular file, so creating folders below it fails. The error carries the
  // system's text for that failure, no facility is installed, and info then prints nothing.
  ScopedEnv appdata("APPDATA", (dir_.path() / "file").string());
  auto st = setup_logging();
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error(), "Not a directory");
  ::testing::internal::CaptureStdout();
  info("dropped");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(LoggingTest, LinesFromManyThreadsNeverInterleave) {
  auto file = dir_.path() / "day.log";
  ASSERT_TRUE(install(file, fixed_time).ok());
  ::testing::internal::CaptureStdout();
  std::vector<std::thread> threads;
  // Eight threads each write 200 lines of 50 copies of their own letter, 1600 lines in all.
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) info(std::string(50, static_cast<char>('a' + t)));
    });
  }
  for (auto& th : threads) th.join();
  std::string console = ::testing::internal::GetCapturedStdout();
  std::string text = read_file(file);
  EXPECT_EQ(console.size(), text.size());
  std::size_t lines = 0, start = 0;
  for (std::size_t lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1) {
    std::string_view line(text.data() + start, lf - start);
    // The prefix is 39 bytes: a 23-byte timestamp, the target in brackets (9), [INFO] (6) and one
    // space. A line made only of its last letter shows that no other thread's bytes got into it.
    ASSERT_EQ(line.size(), 39 + 50u) << line;
    ASSERT_EQ(line.substr(39).find_first_not_of(line.back()), std::string_view::npos) << line;
    ++lines;
  }
  EXPECT_EQ(lines, 8u * 200u);
}

// The unfinished E4 BD is one maximal subpart and yields one U+FFFD. In ED A0 80 the byte A0
// cannot follow ED, so each of the three bytes is replaced.
TEST(DisplayTextTest, InvalidBytesBecomeReplacementCharacters) {
  EXPECT_EQ(to_valid_utf8("a\xff"
                          "b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(to_valid_utf8("\xE4\xBD"), "\xEF\xBF\xBD");  // truncated sequence: one U+FFFD
  EXPECT_EQ(to_valid_utf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
  EXPECT_EQ(to_valid_utf8("日志"), "日志");
  EXPECT_TRUE(is_valid_utf8("日志"));
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));
}

}  // namespace
}  // namespace vantrel::logging
