/*
 * Tests the spooler output functions against FakeSpooler, which records each call as a text line
 * such as "open Kitchen" or "write 10" (with " -> code" when a call is set to fail), and against
 * FakePrintTool, which records each command-line run with its printer, bytes and temp file.
 * print_raw_to_printer is the standard path: open, start a 'RAW' document, start a page, write,
 * end the page, end the document, close, undoing the finished steps in reverse when one fails.
 * print_enhanced tries the data types 'RAW', 'TEXT' and '' in turn, and goes to the print tool
 * when the printer cannot be opened but not once it has been opened. ConsoleCapture collects what
 * is printed, and test::channel_lines tags each line with its log level or with "console". The
 * async variants run the same work on the runtime's blocking pool.
 */
#include "printing/spooler_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <stdexcept>

#include "console_capture.h"
#include "fake_print_tool.h"
#include "fake_spooler.h"
#include "runtime/runtime.h"
#include "support/temp_folder.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using os::SpoolDataType;
using test::ConsoleCapture;
using test::FakePrintTool;
using test::FakeSpooler;
using test::SpoolCall;
using test_support::TempFolder;
using Calls = std::vector<std::string>;

// Ten bytes, which is where every "write 10" call and "10 字节" log line in these tests gets its
// count.
const std::vector<std::uint8_t> kReceipt{0x1B, 0x40, 'H', 'i', 0xD6, 0xD0, 0x0A, 0x1D, 0x56, 0x00};

// Each test gets a spooler that knows one printer, "Kitchen", and a print tool that writes its
// temp files into a folder of its own.
class SpoolerOutputTest : public testing::Test {
 protected:
  SpoolerOutputTest() : tool(folder.path()) { spooler.add_printer("Kitchen"); }

  FakeSpooler spooler;
  // Must stay declared before tool: members are built in declaration order, and the tool's
  // constructor reads folder.path().
  TempFolder folder;
  FakePrintTool tool;
};

// The fake takes all 10 bytes in one write here, so there is exactly one "write 10". The document
// ID 1 and the handle 0x1000 seen in the logs are the fake's first values.
TEST_F(SpoolerOutputTest, StandardPrintSendsOneRawDocumentWithOneWrite) {
  ConsoleCapture out;
  Status s = print_raw_to_printer(spooler, "Kitchen", kReceipt);
  std::string text = out.text();
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_EQ(spooler.calls(), (Calls{"open Kitchen", "start_doc Vantrel 'RAW'", "start_page",
                                    "write 10", "end_page", "end_doc", "close"}));
  ASSERT_EQ(spooler.documents().size(), 1u);
  EXPECT_EQ(spooler.documents()[0].bytes, kReceipt);
  EXPECT_TRUE(spooler.documents()[0].ended);
  EXPECT_NE(text.find("✅ [DEBUG] 文档开始成功, 文档ID: 1\n"), std::string::npos);
  EXPECT_NE(text.find("✅ [DEBUG] 写入成功, 已写入字节数: 10 / 10\n"), std::string::npos);
  EXPECT_NE(text.find("🎉 [SUCCESS] 打印完成! 打印机: Kitchen\n"), std::string::npos);
}

// Each failing step: its answer and the clean-up calls made before answering.
TEST_F(SpoolerOutputTest, StandardPrintFailuresUndoInReverseOrder) {
  struct Case {
    SpoolCall call;
    std::string answer;
    Calls tail;  // the calls after the failing one
  };
  // A failure undoes only what was already started, newest first. A refused page ends the document
  // and closes the printer, a failed end of page still ends the document, and a failed end of
  // document only closes it. The error text carries the fake's code as "Error 1804".
  const Case cases[] = {
      {SpoolCall::StartDoc, "Failed to start document: Error 1804", {"close"}},
      {SpoolCall::StartPage, "Failed to start page: Error 1804", {"end_doc", "close"}},
      {SpoolCall::Write,
       "Failed to write to printer: Error 1804",
       {"end_page", "end_doc", "close"}},
      {SpoolCall::EndPage, "Failed to end page: Error 1804", {"end_doc", "close"}},
      {SpoolCall::EndDoc, "Failed to end document: Error 1804", {"close"}},
  };
  for (const Case& c : cases) {
    FakeSpooler sp;
    sp.add_printer("Kitchen");
    sp.fail(c.call, 1804);
    ConsoleCapture out;
    Status s = print_raw_to_printer(sp, "Kitchen", kReceipt);
    out.text();
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error(), c.answer);
    Calls calls = sp.calls();
    // The failing call is the one recorded line carrying " -> ". Everything recorded after it is
    // clean-up.
    auto failed = std::find_if(calls.begin(), calls.end(), [](const std::string& l) {
      return l.find(" -> ") != std::string::npos;
    });
    ASSERT_NE(failed, calls.end());
    EXPECT_EQ(Calls(failed + 1, calls.end()), c.tail) << c.answer;
    // No handle is left open on any of the failure paths.
    EXPECT_EQ(sp.open_handles(), 0);
  }
}

// Both prints get error 1801 on open. The standard print answers with that error, while the
// enhanced print hands the receipt to the tool, so the spooler records nothing but the two open
// attempts. The folder is empty afterwards, which shows the temp file is removed once the tool has
// run.
TEST_F(SpoolerOutputTest, UnknownPrinterFailsToOpenAndTheEnhancedPrintGoesStraightToTheTool) {
  ConsoleCapture out;
  Status standard = print_raw_to_printer(spooler, "Nobody", kReceipt);
  Status enhanced = print_enhanced(spooler, tool, "Nobody", kReceipt);
  std::string text = out.text();
  ASSERT_FALSE(standard.ok());
  EXPECT_EQ(standard.error(), "Failed to open printer Nobody: Error 1801");
  EXPECT_TRUE(enhanced.ok()) << enhanced.error();
  EXPECT_EQ(spooler.calls(), (Calls{"open Nobody -> 1801", "open Nobody -> 1801"}));
  ASSERT_EQ(tool.runs().size(), 1u);
  EXPECT_EQ(tool.runs()[0].printer, "Nobody");
  EXPECT_EQ(tool.runs()[0].bytes, kReceipt);
  EXPECT_TRUE(fs::is_empty(folder.path()));
  // u8string yields char8_t text, and copying it into a std::string keeps the same UTF-8 bytes as
  // the logged path line.
  const std::u8string path = tool.runs()[0].file.u8string();
  EXPECT_EQ(test::channel_lines(text),
            (Calls{
                "INFO 🖨️ [DEBUG] 开始打印到打印机: Nobody",
                "DEBUG 🖨️ [DEBUG] 打印内容长度: 10 字节",
                "DEBUG 🖨️ [DEBUG] 转换打印机名称为宽字符: 成功",
                "DEBUG 🖨️ [DEBUG] 正在打开打印机...",
                "ERROR ❌ [ERROR] 打开打印机失败: Nobody, 错误代码: 1801",
                "INFO 🖨️ [ENHANCED] 开始增强版打印到打印机: Nobody",
                "DEBUG 🖨️ [ENHANCED] 打印内容长度: 10 字节",
                "INFO 🖨️ [ENHANCED] 正在打开打印机...",
                "ERROR ❌ [ENHANCED] 打开打印机失败: Nobody, 错误代码: 1801",
                "WARN 🔄 [ENHANCED] 尝试使用命令行打印作为备选方案...",
                "INFO 🖨️ [COMMAND] 开始命令行打印",
                "INFO 🖨️ [COMMAND] 临时文件创建成功: " +
                    std::string(path.begin(), path.end()),
                "INFO ✅ [COMMAND] 命令行打印成功",
            }));
}

// Which lines are logged (and at which level) and which go to the console alone.
TEST_F(SpoolerOutputTest, StandardPrintLinesAndTheirChannels) {
  ConsoleCapture out;
  ASSERT_TRUE(print_raw_to_printer(spooler, "Kitchen", kReceipt).ok());
  // Up to and including the open, the lines go through the logger at INFO or DEBUG. Every step
  // after the open is written to the console alone, with no level.
  EXPECT_EQ(test::channel_lines(out.text()),
            (Calls{
                "INFO 🖨️ [DEBUG] 开始打印到打印机: Kitchen",
                "DEBUG 🖨️ [DEBUG] 打印内容长度: 10 字节",
                "DEBUG 🖨️ [DEBUG] 转换打印机名称为宽字符: 成功",
                "DEBUG 🖨️ [DEBUG] 正在打开打印机...",
                "DEBUG ✅ [DEBUG] 打印机打开成功, 句柄: 0x1000",
                "console 🖨️ [DEBUG] 正在开始打印文档...",
                "console ✅ [DEBUG] 文档开始成功, 文档ID: 1",
                "console 🖨️ [DEBUG] 正在开始打印页面...",
                "console ✅ [DEBUG] 页面开始成功",
                "console 🖨️ [DEBUG] 正在写入打印数据... (10 字节)",
                "console ✅ [DEBUG] 写入成功, 已写入字节数: 10 / 10",
                "console 🖨️ [DEBUG] 正在结束页面...",
                "console ✅ [DEBUG] 页面结束成功",
                "console 🖨️ [DEBUG] 正在结束文档...",
                "console ✅ [DEBUG] 文档结束成功",
                "console 🖨️ [DEBUG] 正在关闭打印机句柄...",
                "console 🎉 [SUCCESS] 打印完成! 打印机: Kitchen",
            }));
}

// RAW refused, page refused and end of document failing: the attempt counter goes 1/3 then 2/3,
// the page failure is a warning followed by a write without a page, and the failed end is a
// warning that still ends in success naming TEXT. Unlike the standard path, the enhanced path logs
// its steps at INFO.
TEST_F(SpoolerOutputTest, EnhancedPrintLinesAndTheirLevels) {
  spooler.refuse_data_type(SpoolDataType::Raw, 1804);
  spooler.fail(SpoolCall::StartPage, 5);
  spooler.fail(SpoolCall::EndDoc, 8);
  ConsoleCapture out;
  ASSERT_TRUE(print_enhanced(spooler, tool, "Kitchen", kReceipt).ok());
  EXPECT_EQ(
      test::channel_lines(out.text()),
      (Calls{
          "INFO 🖨️ [ENHANCED] 开始增强版打印到打印机: Kitchen",
          "DEBUG 🖨️ [ENHANCED] 打印内容长度: 10 字节",
          "INFO 🖨️ [ENHANCED] 正在打开打印机...",
          "INFO ✅ [ENHANCED] 打印机打开成功, 句柄: 0x1000",
          "INFO 🔄 [ENHANCED] 尝试数据类型 1/3: 'RAW'",
          "WARN ⚠️ [ENHANCED] 数据类型 'RAW' 开始文档失败，错误代码: 1804",
          "INFO 🔄 [ENHANCED] 尝试数据类型 2/3: 'TEXT'",
          "INFO ✅ [ENHANCED] 文档开始成功, 数据类型: 'TEXT', 文档ID: 1",
          "WARN ⚠️ [ENHANCED] 开始页面失败，错误代码: 5，尝试直接写入...",
          "INFO 🖨️ [ENHANCED] 正在写入打印数据... (10 字节)",
          "INFO ✅ [ENHANCED] 写入成功, 已写入字节数: 10 / 10",
          "WARN ⚠️ [ENHANCED] 结束文档失败, 错误代码: 8",
          "INFO 🎉 [ENHANCED] 打印完成! 打印机: Kitchen, 数据类型: TEXT",
      }));
  EXPECT_EQ(spooler.open_handles(), 0);
}

// The standard print has no other data type to try, so it stops at start_doc. The enhanced print
// moves on to 'TEXT' and finishes through the spooler without the tool.
TEST_F(SpoolerOutputTest, RawRefusedTextAccepted) {
  spooler.refuse_data_type(SpoolDataType::Raw, 1804);
  ConsoleCapture out;
  Status standard = print_raw_to_printer(spooler, "Kitchen", kReceipt);
  // Drops the standard attempt's calls, so the expected list below covers the enhanced print
  // alone.
  spooler.clear_record();
  Status enhanced = print_enhanced(spooler, tool, "Kitchen", kReceipt);
  std::string text = out.text();
  ASSERT_FALSE(standard.ok());
  EXPECT_EQ(standard.error(), "Failed to start document: Error 1804");
  ASSERT_TRUE(enhanced.ok()) << enhanced.error();
  EXPECT_EQ(spooler.calls(),
            (Calls{"open Kitchen", "start_doc Vantrel 'RAW' -> 1804", "start_doc Vantrel 'TEXT'",
                   "start_page", "write 10", "end_page", "end_doc", "close"}));
  EXPECT_EQ(spooler.documents().at(0).type, SpoolDataType::Text);
  EXPECT_TRUE(tool.runs().empty());
  // In the raw captured text, logged lines carry a "[WARN]" or "[INFO]" tag ahead of the message.
  EXPECT_NE(
      text.find(
          "[WARN] ⚠️ [ENHANCED] 数据类型 'RAW' 开始文档失败，错误代码: 1804\n"),
      std::string::npos);
  EXPECT_TRUE(test::has_line_ending_with(
      text, "[INFO] 🎉 [ENHANCED] 打印完成! 打印机: Kitchen, 数据类型: TEXT"));
}

// Three refused data types end the enhanced print: the printer was opened, so the print tool is
// not tried, whether the spooler judges documents when they end or when they are written.
TEST_F(SpoolerOutputTest, EveryDataTypeRefusedAnswersTheLastAttempt) {
  // Each refusal code is 2000 plus the data type's value. The answer quotes the last attempt, the
  // driver default with its empty name, which is why it reads '' with 2002.
  for (bool judges_at_end : {false, true}) {
    FakeSpooler sp;
    sp.add_printer("Kitchen");
    sp.judge_documents_at_end(judges_at_end);
    for (auto t : {SpoolDataType::Raw, SpoolDataType::Text, SpoolDataType::DriverDefault}) {
      sp.refuse_data_type(t, 2000 + static_cast<int>(t));
    }
    ConsoleCapture out;
    Status s = print_enhanced(sp, tool, "Kitchen", kReceipt);
    std::string text = out.text();
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error(),
              "所有打印方式都失败了。最后错误: 数据类型 '' 开始文档失败，错误代码: 2002");
    // The printer is still closed last, after the final refusal.
    EXPECT_EQ(sp.calls().back(), "close");
    EXPECT_EQ(sp.open_handles(), 0);
    EXPECT_TRUE(tool.runs().empty()) << judges_at_end;
    EXPECT_EQ(text.find("[COMMAND]"), std::string::npos) << judges_at_end;
  }
}

// A refused page does not stop the enhanced print: it writes straight into the document, and there
// is no end_page because no page was opened.
TEST_F(SpoolerOutputTest, EnhancedPrintWritesWithoutAPageWhenThePageIsRefused) {
  spooler.fail(SpoolCall::StartPage, 5);
  ConsoleCapture out;
  Status s = print_enhanced(spooler, tool, "Kitchen", kReceipt);
  out.text();
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_EQ(spooler.calls(), (Calls{"open Kitchen", "start_doc Vantrel 'RAW'", "start_page -> 5",
                                    "write 10", "end_doc", "close"}));
}

// With the default spooler, failures to end the page or the document only produce warnings, so the
// print succeeds and the handle is closed.
TEST_F(SpoolerOutputTest, EnhancedPrintPassesOverClosingFailures) {
  spooler.fail(SpoolCall::EndPage, 7);
  spooler.fail(SpoolCall::EndDoc, 8);
  ConsoleCapture out;
  Status s = print_enhanced(spooler, tool, "Kitchen", kReceipt);
  out.text();
  EXPECT_TRUE(s.ok());
  EXPECT_EQ(spooler.open_handles(), 0);
}

// A spooler that gives its verdict when the document ends (CUPS): the standard print answers
// with the end-of-document step, and in the enhanced print a refused end is a refused write, so
// every data type is tried and the print fails; elsewhere it is passed over.
TEST_F(SpoolerOutputTest, ARefusedEndOfDocumentFailsTheAttemptWhereTheSpoolerJudgesThere) {
  spooler.judge_documents_at_end(true);
  spooler.fail(SpoolCall::EndDoc, 1033);
  ConsoleCapture out;
  Status standard = print_raw_to_printer(spooler, "Kitchen", kReceipt);
  spooler.clear_record();
  Status enhanced = print_enhanced(spooler, tool, "Kitchen", kReceipt);
  std::string text = out.text();
  ASSERT_FALSE(standard.ok());
  EXPECT_EQ(standard.error(), "Failed to end document: Error 1033");
  // In the enhanced print the refused end counts as a refused write. Each data type is therefore
  // tried in full, with one WARN line per type (three in all), and the tool is never reached
  // because the printer did open.
  const auto lines = test::channel_lines(text);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "console ❌ [ERROR] 结束文档失败, 错误代码: 1033"),
            lines.end());
  ASSERT_FALSE(enhanced.ok());
  EXPECT_EQ(enhanced.error(), "所有打印方式都失败了。最后错误: 写入打印机失败，错误代码: 1033");
  EXPECT_EQ(spooler.calls(),
            (Calls{"open Kitchen", "start_doc Vantrel 'RAW'", "start_page", "write 10", "end_page",
                   "end_doc -> 1033", "start_doc Vantrel 'TEXT'", "start_page", "write 10",
                   "end_page", "end_doc -> 1033", "start_doc Vantrel ''", "start_page", "write 10",
                   "end_page", "end_doc -> 1033", "close"}));
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "WARN ⚠️ [ENHANCED] 写入打印机失败，错误代码: 1033"),
            3);
  EXPECT_TRUE(tool.runs().empty());
  EXPECT_EQ(spooler.open_handles(), 0);
}

// Even after a failed write, each attempt ends its page and its document before the next
// start_doc, so no document is left open between data types.
TEST_F(SpoolerOutputTest, EnhancedWriteFailureEndsTheDocumentBeforeTheNextType) {
  spooler.fail(SpoolCall::Write, 9);
  ConsoleCapture out;
  Status s = print_enhanced(spooler, tool, "Kitchen", kReceipt);
  out.text();
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), "所有打印方式都失败了。最后错误: 写入打印机失败，错误代码: 9");
  EXPECT_EQ(spooler.calls(),
            (Calls{"open Kitchen", "start_doc Vantrel 'RAW'", "start_page", "write 10 -> 9",
                   "end_page", "end_doc", "start_doc Vantrel 'TEXT'", "start_page", "write 10 -> 9",
                   "end_page", "end_doc", "start_doc Vantrel ''", "start_page", "write 10 -> 9",
                   "end_page", "end_doc", "close"}));
}

// With writes capped at 4 bytes, each call records what was asked for: 10, then the 6 left, then
// 2, since 4 + 4 + 2 = 10. The log reports the total.
TEST_F(SpoolerOutputTest, ShortWritesAreContinuedUntilEveryByteIsWritten) {
  spooler.limit_writes(4);
  ConsoleCapture out;
  Status s = print_raw_to_printer(spooler, "Kitchen", kReceipt);
  std::string text = out.text();
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_EQ(spooler.documents().at(0).bytes, kReceipt);
  EXPECT_EQ(spooler.calls(),
            (Calls{"open Kitchen", "start_doc Vantrel 'RAW'", "start_page", "write 10", "write 6",
                   "write 2", "end_page", "end_doc", "close"}));
  EXPECT_NE(text.find("已写入字节数: 10 / 10"), std::string::npos);
}

// A write that takes no bytes makes no progress, so the print fails with a write error and the
// printer is still closed.
TEST_F(SpoolerOutputTest, AWriteThatTakesNothingIsAWriteFailure) {
  spooler.limit_writes(0);
  ConsoleCapture out;
  Status s = print_raw_to_printer(spooler, "Kitchen", kReceipt);
  out.text();
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().rfind("Failed to write to printer: Error ", 0), 0u) << s.error();
  EXPECT_EQ(spooler.open_handles(), 0);
}

// Open is made to fail so that every name reaches the fallback. Names holding a quote, '%', '!', a
// tab or a line feed are refused before any temp file is written or the tool is run.
TEST_F(SpoolerOutputTest, FallbackRefusesNamesThatCouldChangeTheCommand) {
  spooler.fail(SpoolCall::Open, 1801);
  for (std::string name : std::vector<std::string>{"a\"b", "50%", "hi!", "tab\there", "nl\n"}) {
    ConsoleCapture out;
    Status s = print_enhanced(spooler, tool, name, kReceipt);
    out.text();
    ASSERT_FALSE(s.ok()) << name;
    EXPECT_EQ(s.error().rfind("Failed to execute print command: printer name contains ", 0), 0u)
        << s.error();
  }
  EXPECT_TRUE(tool.runs().empty());
  EXPECT_TRUE(fs::is_empty(folder.path()));
}

// '&', '<', '>', '|', '^' and spaces reach the tool unchanged. The temp file sits in the tool's
// folder and is gone after the run.
TEST_F(SpoolerOutputTest, FallbackAcceptsAmpersandsAndBlanks) {
  ConsoleCapture out;
  Status s = print_via_command_line(tool, "Bar & Grill <1> | ^ Printer", kReceipt);
  out.text();
  ASSERT_TRUE(s.ok()) << s.error();
  ASSERT_EQ(tool.runs().size(), 1u);
  EXPECT_EQ(tool.runs()[0].printer, "Bar & Grill <1> | ^ Printer");
  EXPECT_EQ(tool.runs()[0].file.parent_path(), folder.path());
  EXPECT_TRUE(fs::is_empty(folder.path()));
}

// A '%' in the temp folder's own path is refused in the same way, and no file is left behind in
// that folder.
TEST_F(SpoolerOutputTest, FallbackRefusesATempFolderThatCouldChangeTheCommand) {
  TempFolder odd("vantrel-100%");
  FakePrintTool odd_tool(odd.path());
  ConsoleCapture out;
  Status s = print_via_command_line(odd_tool, "Kitchen", kReceipt);
  out.text();
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().rfind("Failed to execute print command: file path contains '%'", 0), 0u)
      << s.error();
  EXPECT_TRUE(fs::is_empty(odd.path()));
}

TEST_F(SpoolerOutputTest, FallbackOutcomes) {
  {
    // A nonzero exit answers "Print command failed: " followed by the third field's text. The
    // second field's text does not appear in the answer, so with an empty third field the answer
    // ends right after the colon.
    tool.set_outcome({1, "ignored output", ""});
    ConsoleCapture out;
    Status s = print_via_command_line(tool, "Kitchen", kReceipt);
    out.text();
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error(), "Print command failed: ");
  }
  {
    tool.set_outcome({2, "", "lp: The printer or class does not exist.\xff\n"});
    ConsoleCapture out;
    Status s = print_via_command_line(tool, "Kitchen", kReceipt);
    std::string text = out.text();
    ASSERT_FALSE(s.ok());
    // The 0xFF byte, which is not valid UTF-8, comes back as U+FFFD in the answer.
    EXPECT_EQ(s.error(), "Print command failed: lp: The printer or class does not exist.\uFFFD\n");
    EXPECT_NE(text.find("❌ [COMMAND] 命令行打印失败: lp: The printer"), std::string::npos);
  }
  {
    // When the tool cannot start at all, the answer uses the "Failed to execute print command: "
    // prefix instead.
    tool.fail_to_start("start lp: No such file or directory (os error 2)");
    ConsoleCapture out;
    Status s = print_via_command_line(tool, "Kitchen", kReceipt);
    out.text();
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error(),
              "Failed to execute print command: start lp: No such file or directory (os error 2)");
  }
  // The temp file is removed whichever way the tool ends.
  EXPECT_TRUE(fs::is_empty(folder.path()));
}

// A temp folder that does not exist makes the file write fail, so the tool is never run.
TEST_F(SpoolerOutputTest, FallbackReportsAnUnwritableTempFolder) {
  FakePrintTool gone(folder.path() / "missing");
  ConsoleCapture out;
  Status s = print_via_command_line(gone, "Kitchen", kReceipt);
  out.text();
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().rfind("Failed to write temp file: No such file or directory", 0), 0u)
      << s.error();
  EXPECT_TRUE(gone.runs().empty());
}

// Two prints in a row get different temp files, and the second file holds only its own single
// byte.
TEST_F(SpoolerOutputTest, EachFallbackPrintUsesItsOwnFile) {
  ConsoleCapture out;
  ASSERT_TRUE(print_via_command_line(tool, "Kitchen", kReceipt).ok());
  ASSERT_TRUE(print_via_command_line(tool, "Kitchen", std::vector<std::uint8_t>{'x'}).ok());
  out.text();
  auto runs = tool.runs();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_NE(runs[0].file, runs[1].file);
  EXPECT_EQ(runs[1].bytes, std::vector<std::uint8_t>{'x'});
}

// The coroutine lambda takes ctx and the promise as parameters rather than captures, so they live
// in the coroutine frame after the temporary lambda is gone.
TEST(PrintAsync, RunsOnTheBlockingPoolAndOwnsItsCopies) {
  runtime::Runtime rt(2, 2);
  auto spooler = std::make_shared<FakeSpooler>();
  spooler->add_printer("Kitchen");
  TempFolder folder;
  auto tool = std::make_shared<FakePrintTool>(folder.path());
  PrintContext ctx{&rt, spooler, tool};
  std::promise<std::pair<Status, Status>> done;
  auto result = done.get_future();
  rt.spawn(
      [](PrintContext ctx, std::promise<std::pair<Status, Status>>& done) -> runtime::Task<void> {
        Status a = co_await print_standard_async(ctx, "Kitchen", kReceipt);
        Status b = co_await print_enhanced_async(ctx, "Nobody", kReceipt);
        done.set_value({a, b});
      }(ctx, done));
  auto [a, b] = result.get();
  EXPECT_TRUE(a.ok());
  EXPECT_TRUE(b.ok());  // through the print tool
  // Only the enhanced print for "Nobody" reaches the tool; the "Kitchen" print goes through the
  // spooler.
  EXPECT_EQ(tool->runs().size(), 1u);
}

// A spooler that breaks down inside the blocking job instead of answering.
class CrashingSpooler : public FakeSpooler {
 public:
  // Throws instead of returning false, so the error leaves the blocking job as an exception rather
  // than as a status.
  bool open_printer(const std::string&, os::SpoolerHandle&) override {
    throw std::runtime_error("spooler crashed");
  }
};

// An exception inside the blocking job comes back as a failed Status, "Task execution failed: "
// followed by the exception's message. The coroutine carries on, so the second async call is made
// and fails the same way.
TEST(PrintAsync, AJobThatEndsWithoutAResultIsATaskFailure) {
  runtime::Runtime rt(2, 2);
  TempFolder folder;
  PrintContext ctx{&rt, std::make_shared<CrashingSpooler>(),
                   std::make_shared<FakePrintTool>(folder.path())};
  std::promise<std::pair<Status, Status>> done;
  auto result = done.get_future();
  ConsoleCapture out;
  rt.spawn(
      [](PrintContext ctx, std::promise<std::pair<Status, Status>>& done) -> runtime::Task<void> {
        Status a = co_await print_standard_async(ctx, "Kitchen", kReceipt);
        Status b = co_await print_enhanced_async(ctx, "Kitchen", kReceipt);
        done.set_value({a, b});
      }(ctx, done));
  auto [a, b] = result.get();
  out.text();
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error(), "Task execution failed: spooler crashed");
  ASSERT_FALSE(b.ok());
  EXPECT_EQ(b.error(), "Task execution failed: spooler crashed");
}

}  // namespace
}  // namespace vantrel
