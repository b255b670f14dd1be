// The real CUPS spooler and lp against a scheduler that refuses documents (CupsRefusalTest: a
// private cupsd whose request limit is below a receipt's size, with one more queue that refuses
// text/plain, and which logs every request it gets, for CupsLookupTest) and against no scheduler
// at all (CupsUnreachableTest). Each scheduler has its own ctest entry, with CUPS_SERVER
// pointing at it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "capture_queue.h"
#include "console_capture.h"
#include "os/print_tool.h"
#include "os/spooler.h"
#include "print_fixture.h"
#include "printing/order_print_commands.h"
#include "printing/printer_diagnostic.h"
#include "printing/printer_list_commands.h"
#include "printing/receipt_builder.h"
#include "printing/spooler_output.h"

namespace vantrel {
namespace {

using test::CaptureQueue;
using test::ConsoleCapture;
using test::kQueue80;

constexpr const char* kRawOnlyQueue = "Vantrel_Raw_Only";

OrderData large_order() {
  OrderData o;
  o.order_id = "LIMIT-1";
  o.rd_name = "示例餐馆 (Sample)";
  for (int i = 0; i < 12; ++i) {
    DishItem d;
    d.dishes_name = "宫保鸡丁 (Kung Pao Chicken)";
    d.amount = 1;
    d.price = "11.99";
    o.dishes_array.push_back(d);
  }
  o.total = "143.88";
  return o;
}

class CupsSystemFixture : public test::PrintFixture {
 protected:
  CupsSystemFixture() {
    services.spooler = os::make_system_spooler();
    services.print_tool = os::make_system_print_tool();
  }
};

using CupsRefusalTest = CupsSystemFixture;

// Over the scheduler's request limit every data type's document is refused when it is finished:
// the standard print fails at the end of its document, the enhanced print after its three data
// types, and the order is reported as not printed. The print tool is not tried: the printer
// could be opened.
TEST_F(CupsRefusalTest, AReceiptOverTheRequestLimitIsReportedAsNotPrinted) {
  ASSERT_GT(format_receipt(large_order(), 80, 0)->size(), 1536u);  // the limit is 1024 bytes
  {
    ConsoleCapture out;
    auto found = get_printers(*state, *services.spooler);
    out.text();
    ASSERT_TRUE(found.ok()) << found.error();
  }
  state->printer_list->with([](auto& list) {
    for (auto& p : list) p.is_enabled = p.name == kQueue80;
  });
  CaptureQueue q80(kQueue80);
  ConsoleCapture out;
  auto answer = run(manual_print_order(state, large_order(), handle, context()));
  const auto lines = test::channel_lines(out.text());
  ASSERT_FALSE(answer.ok());
  constexpr const char* kTooLarge = "1033";  // client-error-request-entity-too-large
  EXPECT_EQ(answer.error(),
            std::string("打印失败: Failed to print to ") + kQueue80 +
                " (both standard and enhanced): Failed to end document: Error " + kTooLarge +
                " | 所有打印方式都失败了。最后错误: 写入打印机失败，错误代码: " + kTooLarge);
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      std::string("console ❌ [ERROR] 结束文档失败, 错误代码: ") + kTooLarge),
            lines.end());
  EXPECT_EQ(
      std::count(
          lines.begin(), lines.end(),
          std::string("WARN ⚠️ [ENHANCED] 写入打印机失败，错误代码: ") + kTooLarge),
      3);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("[COMMAND]") != l.npos; }),
            0);
  std::vector<std::string> names;
  for (const auto& [name, payload] : target->events()) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"printer-print-error", "print-error"}));
  EXPECT_TRUE(q80.wait_new(1, std::chrono::seconds(2)).empty());
}

// The queue's driver takes raw data only: the diagnostic reports TEXT as refused (and creates
// no job for it), and a receipt still prints as RAW.
TEST_F(CupsRefusalTest, AFormatTheQueueRefusesIsReportedAsRefused) {
  CaptureQueue q(kRawOnlyQueue);
  ConsoleCapture out;
  const std::string report = debug_printer(*services.spooler, kRawOnlyQueue);
  const std::vector<std::uint8_t> bytes{'r', 'a', 'w', '\n'};
  Status printed = print_raw_to_printer(*services.spooler, kRawOnlyQueue, bytes);
  out.text();
  const auto lines = test::split_lines(report);
  const auto text_block = std::find(lines.begin(), lines.end(), "🔄 测试数据类型: 'TEXT'");
  ASSERT_NE(text_block, lines.end()) << report;
  ASSERT_NE(text_block + 1, lines.end());
  EXPECT_EQ(*(text_block + 1), "   ❌ 开始文档失败，错误代码: 1034") << report;  // format refused
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "   ❌ 开始文档失败，错误代码: 1034"), 1)
      << report;
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.starts_with("   ✅ 开始文档成功"); }),
            2)
      << report;
  ASSERT_TRUE(printed.ok()) << printed.error();
  auto got = q.wait_new(1);
  ASSERT_EQ(got.size(), 1u);  // the diagnostic printed nothing
  EXPECT_EQ(got[0], bytes);
}

// The operations the scheduler has logged, in order (the second-to-last field of each line).
std::vector<std::string> logged_operations() {
  const std::filesystem::path log =
      std::filesystem::path(std::getenv("VANTREL_CAPTURE_DIR")).parent_path() / "log" /
      "access_log";
  std::vector<std::string> operations;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::vector<std::string> words;
    for (std::string w; fields >> w;) words.push_back(w);
    if (words.size() >= 2) operations.push_back(words[words.size() - 2]);
  }
  return operations;
}

using CupsLookupTest = CupsSystemFixture;

// Once discovery has learned a queue, its attributes are asked for once, when it is first
// opened, and never looked up again: every later opening asks only whether the queue is still
// there, and the job follows.
TEST_F(CupsLookupTest, JobsOnAKnownQueueAskForTheDestinationOnce) {
  {
    ConsoleCapture out;
    auto found = get_printers(*state, *services.spooler);
    out.text();
    ASSERT_TRUE(found.ok()) << found.error();
  }
  const std::size_t seen = logged_operations().size();
  const std::vector<std::uint8_t> bytes{'j', 'o', 'b', '\n'};
  ConsoleCapture out;
  for (int i = 0; i < 3; ++i) {
    Status s = print_raw_to_printer(*services.spooler, kQueue80, bytes);
    ASSERT_TRUE(s.ok()) << s.error();
  }
  out.text();
  std::vector<std::string> operations;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  do {
    operations = logged_operations();
    operations.erase(operations.begin(), operations.begin() + std::min(seen, operations.size()));
    if (std::count(operations.begin(), operations.end(), "Send-Document") >= 3) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < deadline);
  EXPECT_EQ(operations,
            (std::vector<std::string>{"Get-Printer-Attributes", "Create-Job", "Send-Document",
                                      "Get-Printer-Attributes", "Create-Job", "Send-Document",
                                      "Get-Printer-Attributes", "Create-Job", "Send-Document"}));
}

using CupsUnreachableTest = CupsSystemFixture;

// With no scheduler behind CUPS_SERVER, every text says that the print server cannot be reached
// rather than that the printer does not exist, and discovery fails instead of finding nothing.
TEST_F(CupsUnreachableTest, EveryPathNamesTheUnreachableServer) {
  const std::string server = std::getenv("CUPS_SERVER");
  ConsoleCapture out;
  auto found = get_printers(*state, *services.spooler);
  Status standard = print_raw_to_printer(*services.spooler, kQueue80, {});
  Status enhanced = print_enhanced(*services.spooler, *services.print_tool, kQueue80,
                                   std::vector<std::uint8_t>{'x'});
  out.text();
  constexpr const char* kUnavailable = "1282";  // server-error-service-unavailable
  ASSERT_FALSE(found.ok());
  EXPECT_EQ(found.error(), std::string("EnumPrintersW failed with error: ") + kUnavailable);
  ASSERT_FALSE(standard.ok());
  EXPECT_EQ(standard.error(),
            std::string("Failed to open printer ") + kQueue80 + ": Error " + kUnavailable);
  ASSERT_FALSE(enhanced.ok());
  EXPECT_EQ(enhanced.error(),
            "Print command failed: lp: the print server cannot be reached at " + server + "\n");
}

}  // namespace
}  // namespace vantrel
