// The printing code on the real winspool calls: Wine's spooler hands each job to the private
// CUPS scheduler, whose capture queues keep the bytes, so what reached "the printer" is checked
// byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "capture_files.h"
#include "os/print_tool.h"
#include "os/spooler.h"
#include "printing/printer_diagnostic.h"
#include "printing/printer_discovery.h"
#include "printing/receipt_builder.h"
#include "printing/sample_order.h"
#include "printing/spooler_output.h"
#include "runtime/runtime.h"

namespace vantrel {
namespace {

using wintest::kQueue58;
using wintest::kQueue80;

// A name that no queue has, so opening it fails.
constexpr const char* kUnknownPrinter = "Vantrel No Such Printer";

// Splits on '\n' with no trailing empty element, so "a\n\nb\n" gives three lines, the middle one
// empty.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// Each test needs the capture folder; without it the test is skipped rather than failed.
class WindowsSpooler : public ::testing::Test {
 protected:
  void SetUp() override {
    if (wintest::capture_dir().empty()) GTEST_SKIP() << "VANTREL_CAPTURE_DIR is not set";
  }
  // Built for each test from the system spooler, before SetUp runs.
  std::shared_ptr<os::Spooler> spooler = os::make_system_spooler();
};

// Both capture queues are listed, with their width taken from the queue and nothing enabled or
// sized yet.
TEST_F(WindowsSpooler, DiscoveryListsTheCaptureQueuesWithTheirWidths) {
  auto printers = enumerate_printers(*spooler);
  ASSERT_TRUE(printers.ok()) << printers.error();
  for (auto [queue, width] : {std::pair{kQueue58, 58}, std::pair{kQueue80, 80}}) {
    auto it = std::find_if(printers->begin(), printers->end(),
                           [&](const PrinterConfig& p) { return p.name == queue; });
    ASSERT_NE(it, printers->end()) << queue << " not listed by EnumPrintersW";
    EXPECT_EQ(it->width, width) << queue;
    EXPECT_FALSE(it->is_enabled);
    EXPECT_EQ(it->font_size, 0);
  }
}

// A receipt of the sample order for each paper width and font size reaches its queue unchanged:
// ESC/POS commands with their NUL bytes and GBK text included.
TEST_F(WindowsSpooler, StandardPrintDeliversTheReceiptByteForByte) {
  // The 58 mm receipt uses font size 0 and the 80 mm one uses 2, so two sizes are covered.
  for (auto [queue, width, font] : {std::tuple{kQueue58, 58, 0}, std::tuple{kQueue80, 80, 2}}) {
    auto receipt = format_receipt(build_sample_order(), width, ReceiptFontSize(font));
    ASSERT_TRUE(receipt.ok()) << receipt.error();
    // The snapshot comes before the print, so only a file created by this job can match.
    auto before = wintest::captured_files(queue);
    Status printed = print_raw_to_printer(*spooler, queue, *receipt);
    ASSERT_TRUE(printed.ok()) << printed.error();
    EXPECT_EQ(wintest::wait_for_capture(queue, before, *receipt), "") << queue;
  }
}

// Two full cycles of byte values, 512 in all, show that no value is dropped or translated.
TEST_F(WindowsSpooler, EveryByteValueSurvivesTheSpooler) {
  std::vector<std::uint8_t> all(512);
  // iota on uint8_t wraps from 255 back to 0, which gives the second cycle.
  std::iota(all.begin(), all.end(), 0);  // 0x00..0xFF twice
  auto before = wintest::captured_files(kQueue80);
  Status printed = print_raw_to_printer(*spooler, kQueue80, all);
  ASSERT_TRUE(printed.ok()) << printed.error();
  EXPECT_EQ(wintest::wait_for_capture(kQueue80, before, all), "");
}

// The enhanced path must succeed on its first data type and deliver the same bytes as a standard
// print.
TEST_F(WindowsSpooler, EnhancedPrintSucceedsWithTheFirstDataType) {
  auto receipt = format_receipt(build_sample_order(), 58, ReceiptFontSize(1));
  ASSERT_TRUE(receipt.ok()) << receipt.error();
  auto tool = os::make_system_print_tool();
  auto before = wintest::captured_files(kQueue58);
  Status printed = print_enhanced(*spooler, *tool, kQueue58, *receipt);
  ASSERT_TRUE(printed.ok()) << printed.error();
  EXPECT_EQ(wintest::wait_for_capture(kQueue58, before, *receipt), "");
}

// The asynchronous entry points: Boost.Asio's Windows back end, the blocking pool, and the
// enhanced print falling through to the command-line fallback for a printer that cannot open.
TEST_F(WindowsSpooler, AsyncPrintsRunOnTheBlockingPool) {
  namespace asio = boost::asio;
  // Runtime(1, 1) gives one thread for the executor and one for the blocking pool.
  runtime::Runtime rt(1, 1);
  PrintContext context{&rt, spooler, os::make_system_print_tool()};
  auto receipt = format_receipt(build_sample_order(), 80, ReceiptFontSize(1));
  ASSERT_TRUE(receipt.ok()) << receipt.error();

  auto before = wintest::captured_files(kQueue80);
  Status printed = asio::co_spawn(rt.executor(), print_standard_async(context, kQueue80, *receipt),
                                  asio::use_future)
                       .get();
  ASSERT_TRUE(printed.ok()) << printed.error();
  EXPECT_EQ(wintest::wait_for_capture(kQueue80, before, *receipt), "");

  // The unknown printer cannot open, so the enhanced print ends in the command-line fallback, and
  // that failure's prefix is what is checked.
  Status fallback =
      asio::co_spawn(rt.executor(), print_enhanced_async(context, kUnknownPrinter, {0x1B, 0x40}),
                     asio::use_future)
          .get();
  ASSERT_FALSE(fallback.ok());
  EXPECT_TRUE(fallback.error().starts_with("Print command failed: ")) << fallback.error();
}

TEST_F(WindowsSpooler, StandardPrintToAnUnknownPrinterNamesTheSystemsCode) {
  std::vector<std::uint8_t> bytes{0x1B, 0x40};
  Status printed = print_raw_to_printer(*spooler, kUnknownPrinter, bytes);
  ASSERT_FALSE(printed.ok());
  // The error text must end in the system's numeric code after "Error ".
  const std::string prefix = std::string("Failed to open printer ") + kUnknownPrinter + ": Error ";
  ASSERT_TRUE(printed.error().starts_with(prefix)) << printed.error();
  const std::string code = printed.error().substr(prefix.size());
  EXPECT_FALSE(code.empty());
  // The code must be all decimal digits and not "0", so a real failure code was reported.
  EXPECT_EQ(code.find_first_not_of("0123456789"), std::string::npos) << code;
  EXPECT_NE(code, "0");
}

TEST_F(WindowsSpooler, DiagnosticOfAnUnknownPrinterIsTheOpenErrorAndTheChecklist) {
  std::vector<std::string> lines = split_lines(debug_printer(*spooler, kUnknownPrinter));
  // One title line, the open error, and the heading with four checklist items.
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], std::string("🔧 调试打印机: ") + kUnknownPrinter);
  const std::string open_error = "❌ 无法打开打印机，错误代码: ";
  ASSERT_TRUE(lines[1].starts_with(open_error)) << lines[1];
  // The reported error code must not be zero.
  EXPECT_NE(lines[1].substr(open_error.size()), "0");
  EXPECT_EQ(lines[2], "💡 建议检查：");
  EXPECT_EQ(lines[3], "   - 打印机是否正确安装");
  EXPECT_EQ(lines[4], "   - 打印机是否在线");
  EXPECT_EQ(lines[5], "   - 打印机名称是否正确");
  EXPECT_EQ(lines[6], "   - 打印机驱动是否正常");
}

// Wine's spooler takes all three data types, so every block has its four lines.
TEST_F(WindowsSpooler, DiagnosticOfAKnownPrinterReportsEveryDataType) {
  const std::string report = debug_printer(*spooler, kQueue80);
  std::vector<std::string> lines = split_lines(report);
  // Three header lines, five lines for each of the three data types, and two closing lines make
  // 20.
  ASSERT_EQ(lines.size(), 3u + 3 * 5 + 2) << report;
  EXPECT_EQ(lines[0], std::string("🔧 调试打印机: ") + kQueue80);
  EXPECT_EQ(lines[1], "✅ 打印机打开成功");
  const std::string handle = "   句柄: 0x";
  ASSERT_TRUE(lines[2].starts_with(handle)) << lines[2];
  EXPECT_GT(lines[2].size(), handle.size());
  // The handle is printed in lower-case hexadecimal after "0x".
  EXPECT_EQ(lines[2].find_first_not_of("0123456789abcdef", handle.size()), std::string::npos)
      << lines[2];
  // The third data type is the empty string.
  const char* types[] = {"RAW", "TEXT", ""};
  for (int b = 0; b < 3; ++b) {
    const std::size_t at = 3 + 5 * b;
    EXPECT_EQ(lines[at], "");
    EXPECT_EQ(lines[at + 1], std::string("🔄 测试数据类型: '") + types[b] + "'");
    const std::string started = "   ✅ 开始文档成功，文档ID: ";
    ASSERT_TRUE(lines[at + 2].starts_with(started)) << lines[at + 2];
    EXPECT_NE(lines[at + 2].substr(started.size()), "0");
    EXPECT_EQ(lines[at + 3], "   ✅ 开始页面成功");
    EXPECT_EQ(lines[at + 4], "   ✅ 文档已结束");
  }
  EXPECT_EQ(lines[18], "");
  EXPECT_EQ(lines[19], "✅ 打印机调试完成");
}

}  // namespace
}  // namespace vantrel
