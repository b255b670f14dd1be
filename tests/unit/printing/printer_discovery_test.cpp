/*
 * Tests the name heuristic that guesses a printer's paper width and whether it is thermal, and the
 * enumeration that turns spooler records into PrinterConfig values. Each enumeration test fills a
 * FakeSpooler with printers or tells it to fail a call. It then checks the returned list and the
 * sequence of calls the spooler recorded. ConsoleCapture collects the console output, so the
 * progress and error lines that enumeration prints can be searched.
 */
#include "printing/printer_discovery.h"

#include <gtest/gtest.h>

#include "console_capture.h"
#include "fake_spooler.h"

namespace vantrel {
namespace {

using test::ConsoleCapture;
using test::FakeSpooler;
using test::SpoolCall;

TEST(ClassifyPrinterName, KeywordsInOrder) {
  struct Case {
    const char* name;
    int width;
    bool thermal;
  };
  // A "58" anywhere gives width 58, even after "80" or inside "1580", and also marks the printer
  // thermal. Otherwise the width is 80. "thermal", "pos" and "receipt" match in any case. A name
  // with none of these, whether empty or non-Latin, is 80 and not thermal.
  const Case cases[] = {
      {"XP-58 Thermal", 58, true},
      {"POS-80C", 80, true},
      {"Kitchen Receipt", 80, true},
      {"EPSON POS Printer", 80, true},
      {"HP LaserJet", 80, false},
      {"Printer 80 / 58", 58, true},
      {"58 then 80", 58, true},
      {"Model 1580", 58, true},
      {"THERMAL", 80, true},
      {"", 80, false},
      {"Star TSP100 RECEIPT", 80, true},
      {"厨房打印机", 80, false},
  };
  for (const Case& c : cases) {
    PrinterWidthGuess g = classify_printer_name(c.name);
    EXPECT_EQ(g.width, c.width) << c.name;
    EXPECT_EQ(g.thermal, c.thermal) << c.name;
  }
}

TEST(ClassifyPrinterName, FullUnicodeLowerCasing) {
  // Full-width Latin capitals lower-case to full-width small letters, which are not "pos";
  // Greek and Cyrillic capitals do not create ASCII keywords either.
  EXPECT_FALSE(classify_printer_name("ＰＯＳ").thermal);
  // "İ" lower-cases (fully) to "i" + combining dot, so "RECEİPT" does not spell "receipt".
  EXPECT_FALSE(classify_printer_name("RECEİPT").thermal);
  // Mixed ASCII case still matches, so the keyword search runs on a lower-cased name.
  EXPECT_TRUE(classify_printer_name("ReCeIpT").thermal);
}

TEST(EnumeratePrinters, NoPrinterInstalledIsAnEmptyList) {
  FakeSpooler spooler;
  ConsoleCapture out;
  auto result = enumerate_printers(spooler);
  std::string text = out.text();
  ASSERT_TRUE(result.ok());
  EXPECT_TRUE(result->empty());
  EXPECT_NE(text.find("🔍 [SYSTEM] 需要缓冲区大小: 0 字节"), std::string::npos);
  EXPECT_NE(text.find("⚠️ [SYSTEM] 缓冲区大小为0，可能没有打印机"),
            std::string::npos);
  // When the size query reports zero, the second enumeration call is never made and the result is
  // an empty list, not an error.
  EXPECT_EQ(spooler.calls(), std::vector<std::string>{"enum_size"});
}

TEST(EnumeratePrinters, RecordsBecomeSwitchedOffConfigsInSpoolerOrder) {
  FakeSpooler spooler;
  spooler.add_printer("Kitchen 58mm", false);
  // The nameless record is skipped but still counts in the total of 3 and in the "2 / 3" progress
  // numbering.
  spooler.add_nameless_record();
  spooler.add_printer("Front RECEIPT", true);
  ConsoleCapture out;
  auto result = enumerate_printers(spooler);
  std::string text = out.text();
  ASSERT_TRUE(result.ok());
  // Results keep spooler order. Every config comes back with is_enabled false and font_size 0, and
  // is_default is taken from the spooler.
  std::vector<PrinterConfig> expected{{"Kitchen 58mm", 58, false, false, 0},
                                      {"Front RECEIPT", 80, true, false, 0}};
  EXPECT_EQ(*result, expected);
  for (const char* line : {
           "🔍 [SYSTEM] 开始枚举Windows系统打印机...\n",
           "✅ [SYSTEM] 成功获取打印机信息，数量: 3\n",
           "🔍 [SYSTEM] 处理打印机 2 / 3\n⚠️ [SYSTEM] 打印机 2 "
           "名称指针为空，跳过\n",
           "🔍 [SYSTEM] 分类结果: 宽度=58mm, 热敏打印机=true\n",
           "🔍 [SYSTEM] 是否为默认打印机: true\n",
           "✅ [SYSTEM] 打印机 Front RECEIPT 添加完成\n",
           "🎉 [SYSTEM] 打印机枚举完成，共找到 2 台有效打印机\n",
       }) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(spooler.calls(), (std::vector<std::string>{"enum_size", "enum 408"}));
}

TEST(EnumeratePrinters, FailedSecondCallIsTheOnlyError) {
  FakeSpooler spooler;
  spooler.add_printer("A");
  // Only the enumeration call fails here. The returned error carries the code, and the console
  // line repeats it.
  spooler.fail(SpoolCall::Enum, 122);
  ConsoleCapture out;
  auto result = enumerate_printers(spooler);
  std::string text = out.text();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "EnumPrintersW failed with error: 122");
  EXPECT_NE(text.find("❌ [SYSTEM] EnumPrintersW失败，错误代码: 122"), std::string::npos);
}

}  // namespace
}  // namespace vantrel
