/*
 * Tests the operating-system printing helpers. They cover UTF-8/UTF-16 conversion for spooler
 * text, the spooler's data-type names and handle formatting, and the check on print-tool command
 * arguments. Temporary print files must hold the given bytes, be unreadable by others and
 * disappear when dropped.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "os/print_tool.h"
#include "os/print_tool_temp_file.h"
#include "os/spooler.h"
#include "os/spooler_wide_text.h"
#include "support/temp_folder.h"

namespace vantrel::os {
namespace {

namespace fs = std::filesystem;

TEST(SpoolerWideText, RoundTripsAndReplacesWhatCannotBeConverted) {
  EXPECT_EQ(utf8_to_utf16("Kitchen 厨房 🖨"), u"Kitchen 厨房 🖨");
  EXPECT_EQ(utf16_to_utf8(u"Kitchen 厨房 🖨"), "Kitchen 厨房 🖨");
  // A lone high or low surrogate each becomes one U+FFFD. On the UTF-8 side, the stray byte 0xFF
  // and the cut sequence E4 B8 each become one U+FFFD.
  const char16_t lone_high[] = {u'A', 0xD800, u'B', 0};
  const char16_t lone_low[] = {0xDC00, 0};
  EXPECT_EQ(utf16_to_utf8(lone_high), "A\uFFFDB");
  EXPECT_EQ(utf16_to_utf8(lone_low), "\uFFFD");
  EXPECT_EQ(utf8_to_utf16("a\xff"
                          "b\xe4\xb8"),
            u"a\uFFFDb\uFFFD");
}

TEST(SpoolerText, DataTypesAndHandles) {
  EXPECT_EQ(data_type_text(SpoolDataType::Raw), "RAW");
  EXPECT_EQ(data_type_text(SpoolDataType::Text), "TEXT");
  // The driver-default type maps to empty text.
  EXPECT_EQ(data_type_text(SpoolDataType::DriverDefault), "");
  EXPECT_EQ(format_handle(0x1a2bU), "0x1a2b");
}

TEST(PrintToolArgument, RefusesWhatTheInterpreterActsOnEvenBetweenQuotes) {
  // Quotes, percent signs, exclamation marks and control characters fail. Shell operators such as
  // & | < > ^ pass. The error names the given label and shows a control character as U+XXXX.
  for (const char* bad : {"a\"b", "50%", "hey!", "tab\t", "\x1f", "line\nfeed"}) {
    EXPECT_FALSE(check_print_tool_argument(bad, "printer name").ok()) << bad;
  }
  for (const char* good : {"Bar & Grill", "a|b<c>d^e", "厨房 打印机", "C:\\Temp\\x.bin", ""}) {
    EXPECT_TRUE(check_print_tool_argument(good, "printer name").ok()) << good;
  }
  EXPECT_EQ(check_print_tool_argument("1%", "file path").error(),
            "file path contains '%', which the command interpreter treats specially");
  EXPECT_EQ(check_print_tool_argument("a\tb", "printer name").error(),
            "printer name contains U+0009, which the command interpreter treats specially");
}

// Two creations in one folder give two different files. The block ends both, so the folder must be
// empty afterwards. A folder that does not exist yields the operating system's own message.
TEST(TempPrintFile, NewFilePerCallHoldingTheBytesAndRemovedWhenDropped) {
  test_support::TempFolder folder("vantrel-tmpfile");
  const fs::path& dir = folder.path();
  const std::vector<std::uint8_t> bytes{0, 1, 2, 0xff};
  {
    auto a = TempPrintFile::create(dir, bytes);
    auto b = TempPrintFile::create(dir, bytes);
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_NE(a->path(), b->path());
    EXPECT_EQ(a->path().parent_path(), dir);
    std::ifstream in(a->path(), std::ios::binary);
    std::vector<std::uint8_t> read{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(read, bytes);
    EXPECT_EQ(fs::status(a->path()).permissions() & fs::perms::others_read, fs::perms::none);
  }
  EXPECT_TRUE(fs::is_empty(dir));
  auto missing = TempPrintFile::create(dir / "nope", bytes);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace vantrel::os
