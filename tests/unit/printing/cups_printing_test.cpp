// The real CUPS spooler and lp print tool against the private cupsd and its capture queues.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "capture_queue.h"
#include "console_capture.h"
#include "os/print_tool.h"
#include "os/spooler.h"
#include "print_fixture.h"
#include "printing/order_print_commands.h"
#include "printing/printer_diagnostic.h"
#include "printing/printer_list_commands.h"
#include "printing/receipt_builder.h"
#include "printing/sample_order.h"
#include "printing/spooler_output.h"
#include "printing/test_print.h"
#include "support/run_program.h"

namespace vantrel {
namespace {

using test::CaptureQueue;
using test::ConsoleCapture;
using test::kQueue58;
using test::kQueue80;

// The system spooler, except that no printer can be opened: forces the command-line path.
class NoOpenSpooler : public os::Spooler {
 public:
  // Listing passes through to the wrapped spooler, so discovery still finds the real queues; every
  // call after that fails, which leaves only the command-line path for printing.
  explicit NoOpenSpooler(std::shared_ptr<os::Spooler> inner) : inner_(std::move(inner)) {}
  std::uint32_t enum_printers_size() override { return inner_->enum_printers_size(); }
  bool enum_printers(std::uint32_t size, std::vector<os::SpoolerPrinter>& r) override {
    return inner_->enum_printers(size, r);
  }
  bool open_printer(const std::string&, os::SpoolerHandle&) override { return false; }
  std::uint32_t start_doc(os::SpoolerHandle, const std::string&, os::SpoolDataType) override {
    return 0;
  }
  bool start_page(os::SpoolerHandle) override { return false; }
  bool write(os::SpoolerHandle, const std::uint8_t*, std::uint32_t, std::uint32_t&) override {
    return false;
  }
  bool end_page(os::SpoolerHandle) override { return false; }
  bool end_doc(os::SpoolerHandle) override { return false; }
  bool close_printer(os::SpoolerHandle) override { return false; }
  // Every failure reports this one fixed code; the tests using this class check the lp fallback,
  // not the code.
  std::uint32_t last_error() override { return 1801; }

 private:
  std::shared_ptr<os::Spooler> inner_;
};

using test_support::run_program;

// A raw queue of the test's own on the private cupsd, gone when the test ends at the latest.
class OwnQueue {
 public:
  // The queue is created enabled (-E) with /dev/null as its device, so its jobs leave nothing
  // behind; present_ records whether lpadmin succeeded, so only a queue that was made is ever
  // deleted.
  explicit OwnQueue(std::string name) : name_(std::move(name)) {
    present_ = run_program({"lpadmin", "-p", name_, "-E", "-v", "file:/dev/null"}) == 0;
  }
  ~OwnQueue() { remove(); }
  OwnQueue(const OwnQueue&) = delete;
  OwnQueue& operator=(const OwnQueue&) = delete;

  bool present() const { return present_; }
  // present_ is cleared before lpadmin runs, so a failed delete is reported once and the
  // destructor does not try again.
  bool remove() {
    if (!present_) return true;
    present_ = false;
    return run_program({"lpadmin", "-x", name_}) == 0;
  }

 private:
  std::string name_;
  bool present_ = false;
};

// Chinese and Latin text are mixed, so the receipt encoding goes through a real queue; the line
// price is amount times unit price (2 × 11.99 = 23.98), which also equals the total.
OrderData cups_order() {
  OrderData o;
  o.order_id = "CUPS-1";
  o.rd_name = "示例餐馆 (Sample)";
  o.recipient_name = "顾客";
  DishItem d;
  d.dishes_name = "宫保鸡丁 (Kung Pao Chicken)";
  d.amount = 2;
  d.price = "23.98";
  d.unit_price = "11.99";
  o.dishes_array.push_back(d);
  o.total = "23.98";
  return o;
}

class CupsPrintingTest : public test::PrintFixture {
 protected:
  CupsPrintingTest() {
    services.spooler = os::make_system_spooler();
    services.print_tool = os::make_system_print_tool();
  }
  // Discovery fills state->printer_list, which the print tests then edit by index; its console
  // output is drained so it does not mix with the test's own capture.
  void load_printers() {
    ConsoleCapture out;
    auto found = get_printers(*state, *services.spooler);
    out.text();
    ASSERT_TRUE(found.ok()) << found.error();
  }
};

// Discovery must return exactly the two capture queues, in this order, with widths 58 and 80 and
// the flags and trailing zero shown.
TEST_F(CupsPrintingTest, GetPrintersListsBothCaptureQueues) {
  ConsoleCapture out;
  auto found = get_printers(*state, *services.spooler);
  out.text();
  ASSERT_TRUE(found.ok()) << found.error();
  std::vector<PrinterConfig> expected{{kQueue58, 58, true, false, 0},
                                      {kQueue80, 80, false, false, 0}};
  EXPECT_EQ(*found, expected);
}

// Both printers are enabled and only the second gets font size 1, so each queue must hold exactly
// format_receipt for its own width and size; a mix-up of width or size between the queues would
// break the byte comparison.
TEST_F(CupsPrintingTest, ManualPrintPutsEachWidthsReceiptIntoItsQueue) {
  load_printers();
  state->printer_list->with([](auto& list) {
    for (auto& p : list) p.is_enabled = true;
  });
  state->printer_list->with([](auto& list) { list[1].font_size = 1; });
  // The queues are snapshotted before printing, so wait_new returns only jobs caused by this test.
  CaptureQueue q58(kQueue58), q80(kQueue80);
  ConsoleCapture out;
  auto answer = run(manual_print_order(state, cups_order(), handle, context()));
  out.text();
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(*answer, "订单 CUPS-1 打印成功");
  auto got58 = q58.wait_new(1);
  auto got80 = q80.wait_new(1);
  ASSERT_EQ(got58.size(), 1u);
  ASSERT_EQ(got80.size(), 1u);
  EXPECT_EQ(got58[0], *format_receipt(cups_order(), 58, 0));
  EXPECT_EQ(got80[0], *format_receipt(cups_order(), 80, 1));
  EXPECT_EQ(target->events().back().first, "print-success");
}

// The queue must hold exactly the sample order's receipt at width 80 and size 0.
TEST_F(CupsPrintingTest, TestPrintPrintsTheSample) {
  load_printers();
  CaptureQueue q80(kQueue80);
  ConsoleCapture out;
  Status s = run(test_print(state, kQueue80, context()));
  out.text();
  ASSERT_TRUE(s.ok()) << s.error();
  auto got = q80.wait_new(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], *format_receipt(build_sample_order(), 80, 0));
}

TEST_F(CupsPrintingTest, LpFallbackPrintsWhenTheSpoolerCannotOpen) {
  load_printers();
  // The wrapper goes in after load_printers, so the discovered list stays while every open fails;
  // only lp can then produce the captured job.
  services.spooler = std::make_shared<NoOpenSpooler>(services.spooler);
  state->printer_list->with([](auto& list) { list[0].is_enabled = true; });
  CaptureQueue q58(kQueue58);
  ConsoleCapture out;
  auto answer = run(manual_print_order(state, cups_order(), handle, context()));
  std::string text = out.text();
  ASSERT_TRUE(answer.ok()) << answer.error();
  // This INFO line shows that the command-line path, not the spooler, did the printing.
  EXPECT_NE(text.find("[INFO] ✅ [COMMAND] 命令行打印成功"), std::string::npos);
  auto got = q58.wait_new(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], *format_receipt(cups_order(), 58, 0));
}

TEST_F(CupsPrintingTest, SpoolerAndToolErrorsCarryTheirCauses) {
  ConsoleCapture out;
  // An empty payload is enough, because the failure happens at the open step, before any data is
  // written.
  Status open = print_raw_to_printer(*services.spooler, "No_Such_Queue", {});
  Status lp =
      print_via_command_line(*services.print_tool, "No_Such_Queue", std::vector<std::uint8_t>{'x'});
  out.text();
  ASSERT_FALSE(open.ok());
  EXPECT_EQ(open.error(), "Failed to open printer No_Such_Queue: Error 1030");  // not-found
  ASSERT_FALSE(lp.ok());
  // Only the prefix is fixed; the rest is whatever lp itself printed.
  EXPECT_EQ(lp.error().rfind("Print command failed: lp: ", 0), 0u) << lp.error();
}

// A name with a NUL must not reach the queue named by its first part.
TEST_F(CupsPrintingTest, ANameHoldingANulIsRefusedNotCutShort) {
  // The name is the 58 queue's name followed by a NUL and 'x'; anything that stops at the NUL
  // would see only the real queue's name.
  const std::string name = std::string(kQueue58) + std::string("\0x", 2);
  const std::vector<std::uint8_t> bytes{'n', 'u', 'l', '\n'};
  CaptureQueue q58(kQueue58);
  ConsoleCapture out;
  Status standard = print_raw_to_printer(*services.spooler, name, bytes);
  Status enhanced = print_enhanced(*services.spooler, *services.print_tool, name, bytes);
  std::string report = debug_printer(*services.spooler, name);
  out.text();
  ASSERT_FALSE(standard.ok());
  EXPECT_EQ(standard.error(), "Failed to open printer " + name + ": Error 1030");
  ASSERT_FALSE(enhanced.ok());
  EXPECT_EQ(
      enhanced.error().rfind("Failed to execute print command: printer name contains U+0000", 0),
      0u)
      << enhanced.error();
  EXPECT_NE(report.find("❌ 无法打开打印机，错误代码: 1030"), std::string::npos);
  // An empty result after two seconds shows that none of the three calls reached the 58 queue.
  EXPECT_TRUE(q58.wait_new(1, std::chrono::seconds(2)).empty());
}

// A queue deleted after it was used fails to open, however much was learned of it before:
// the standard print and the diagnostic say so at the open step, and the enhanced print hands
// the receipt to the print tool.
TEST_F(CupsPrintingTest, AQueueDeletedAfterUseFailsToOpen) {
  // The test uses a queue of its own, so deleting it leaves the shared capture queues alone.
  const std::string name = "Vantrel_Gone";
  const std::vector<std::uint8_t> bytes{'g', 'o', 'n', 'e', '\n'};
  OwnQueue queue(name);
  ASSERT_TRUE(queue.present());
  {
    ConsoleCapture out;
    auto found = get_printers(*state, *services.spooler);
    Status first = print_raw_to_printer(*services.spooler, name, bytes);
    const std::string report = debug_printer(*services.spooler, name);
    out.text();
    ASSERT_TRUE(found.ok()) << found.error();
    ASSERT_TRUE(first.ok()) << first.error();
    ASSERT_EQ(report.find("❌"), std::string::npos) << report;
  }
  ASSERT_TRUE(queue.remove());

  ConsoleCapture out;
  Status standard = print_raw_to_printer(*services.spooler, name, bytes);
  const std::string report = debug_printer(*services.spooler, name);
  // This uses the fixture's tool, which records its runs, not the system lp, so the hand-off can
  // be checked without a queue to receive it.
  Status enhanced = print_enhanced(*services.spooler, *tool, name, bytes);
  const auto lines = test::channel_lines(out.text());
  ASSERT_FALSE(standard.ok());
  EXPECT_EQ(standard.error(), "Failed to open printer " + name + ": Error 1030");  // not-found
  EXPECT_EQ(report, "🔧 调试打印机: " + name +
                        "\n"
                        "❌ 无法打开打印机，错误代码: 1030\n"
                        "💡 建议检查：\n"
                        "   - 打印机是否正确安装\n"
                        "   - 打印机是否在线\n"
                        "   - 打印机名称是否正确\n"
                        "   - 打印机驱动是否正常");
  ASSERT_TRUE(enhanced.ok()) << enhanced.error();
  // A single run with the same name and bytes shows the enhanced print fell back exactly once
  // after its failed open.
  ASSERT_EQ(tool->runs().size(), 1u);
  EXPECT_EQ(tool->runs()[0].printer, name);
  EXPECT_EQ(tool->runs()[0].bytes, bytes);
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "ERROR ❌ [ENHANCED] 打开打印机失败: " + name + ", 错误代码: 1030"),
            lines.end());
  // No data-type attempts are logged, so the enhanced print stops at the failed open instead of
  // trying its data types on a queue that is gone.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("尝试数据类型") != l.npos; }),
            0);
}

// Captured receipts hold customers' names and addresses: the capture folders and files belong
// to the user the backend runs as and let nobody else in. That is the user who started the
// scheduler, unless root did (cupsd then runs backends as its unprivileged user).
TEST_F(CupsPrintingTest, CapturedReceiptsAreTheBackendUsersAlone) {
  namespace fs = std::filesystem;
  // Job files are listed before printing, so the new job can be picked out as the difference.
  CaptureQueue q80(kQueue80);
  const auto before = q80.jobs();
  ConsoleCapture out;
  Status s =
      print_raw_to_printer(*services.spooler, kQueue80, std::vector<std::uint8_t>{'m', '\n'});
  out.text();
  ASSERT_TRUE(s.ok()) << s.error();
  ASSERT_EQ(q80.wait_new(1).size(), 1u);
  std::vector<fs::path> fresh;
  for (const auto& p : q80.jobs()) {
    if (!before.count(p)) fresh.push_back(p);
  }
  ASSERT_EQ(fresh.size(), 1u);

  struct stat job {};
  ASSERT_EQ(::stat(fresh[0].c_str(), &job), 0);
  // Only the permission bits are masked and compared; 0600 means read and write for the owner
  // alone.
  EXPECT_EQ(job.st_mode & 07777, 0600u) << fresh[0];
  // Under root the backend runs as another user, so the job's owner is compared with the test's
  // user only in non-root runs.
  if (::geteuid() != 0) EXPECT_EQ(job.st_uid, ::geteuid());
  const fs::path capture = std::getenv("VANTREL_CAPTURE_DIR");
  // The capture root and both queue folders must be 0700 and owned by the same user as the job
  // file.
  for (const fs::path& folder : {capture, capture / kQueue58, capture / kQueue80}) {
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
    EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
    EXPECT_EQ(st.st_uid, job.st_uid) << folder;
  }
}

TEST_F(CupsPrintingTest, EnhancedPrintAndDiagnosticOnARealQueue) {
  CaptureQueue q80(kQueue80);
  const std::vector<std::uint8_t> bytes{'t', 'e', 'x', 't', '\n'};
  ConsoleCapture out;
  Status s = print_enhanced(*services.spooler, *services.print_tool, kQueue80, bytes);
  std::string report = debug_printer(*services.spooler, kQueue80);
  out.text();
  ASSERT_TRUE(s.ok()) << s.error();
  // The report must have 3 + 3 × 5 + 2 = 20 lines; lines are counted from the newlines plus one,
  // since the last line has no newline.
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n') + 1, 3 + 3 * 5 + 2) << report;
  EXPECT_EQ(report.find("❌"), std::string::npos) << report;
  // CUPS drops the diagnostic's empty documents; only the printed one reaches the queue.
  auto got = q80.wait_new(1);
  // Extra jobs are allowed, but the first new job must be exactly the printed bytes.
  ASSERT_GE(got.size(), 1u);
  EXPECT_EQ(got[0], bytes);
}

}  // namespace
}  // namespace vantrel
