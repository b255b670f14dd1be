/*
 * Tests the commands that register_printing_commands installs, both through invoke on the command
 * table and by direct calls. These cover scanning and merging the printer list, toggling, font
 * size, stored config, preview, manual print, test print and the diagnostic report. Each test
 * seeds the fake spooler and the shared printer list, captures the console, and compares answers,
 * error texts, stored state, spooler documents or calls, and events with exact values. The
 * sample-order tests pin the fixed order that test print formats.
 */
#include <gtest/gtest.h>

#include "common/utf8.h"
#include "console_capture.h"
#include "print_fixture.h"
#include "printing/order_print_commands.h"
#include "printing/printer_diagnostic.h"
#include "printing/printer_list_commands.h"
#include "printing/printer_text.h"
#include "printing/printing_commands.h"
#include "printing/receipt_builder.h"
#include "printing/sample_order.h"
#include "printing/test_print.h"

namespace vantrel {
namespace {

using os::SpoolDataType;
using test::ConsoleCapture;
using test::SpoolCall;
using List = std::vector<PrinterConfig>;

class PrinterCommandsTest : public test::PrintFixture {
 protected:
  // Registers the printing commands in a fresh table for each test, so invoke can find them by
  // name.
  PrinterCommandsTest() { register_printing_commands(table); }
  CommandTable table;
};

// ---- get_printers, toggle_printer, set_printer_config, font size ----

TEST_F(PrinterCommandsTest, GetPrintersMergesSwitchesAndFontSizesByName) {
  // The scan gives "Kitchen 58" a width of 58 and marks it default, gives "Bar" 80, and enables
  // neither on the first scan.
  spooler->add_printer("Kitchen 58", true);
  spooler->add_printer("Bar");
  ConsoleCapture out;
  auto first = get_printers(*state, *spooler);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(*first, (List{{"Kitchen 58", 58, true, false, 0}, {"Bar", 80, false, false, 0}}));

  // Bar is enabled, and font size 2 is spread to every stored entry before the second scan.
  ASSERT_TRUE(toggle_printer(*state, "Bar", true).ok());
  ASSERT_TRUE(set_global_font_size(*state, 2).ok());
  // A stale width from the page holds only until the next scan; a vanished printer is dropped.
  state->printer_list->with([](List& l) {
    // Bar's stored width of 58 is replaced by the scan's 80, and "Gone", absent from the spooler,
    // is dropped from the merged list.
    l[1].width = 58;
    l.push_back({"Gone", 80, false, true, 1});
  });
  spooler->add_printer("New");
  // The merge keeps each scanned printer's enabled switch and font size by name, and the new
  // printer gets the defaults: disabled, size 0. The result is also stored and the global size
  // stays at 2.
  auto second = get_printers(*state, *spooler);
  std::string text = out.text();
  ASSERT_TRUE(second.ok());
  List expected{{"Kitchen 58", 58, true, false, 2},
                {"Bar", 80, false, true, 2},
                {"New", 80, false, false, 0}};
  EXPECT_EQ(*second, expected);
  EXPECT_EQ(state->printer_list->get(), expected);
  EXPECT_EQ(get_global_font_size(*state), 2);
  // Spot checks of the merge and listing lines; the count of 3 is the merged list's length.
  for (const char* line : {
           "🔍 [PRINTER] 合并现有配置，保持用户启用状态...\n",
           "🔍 [PRINTER] 保持打印机 Bar 的启用状态: true, 字体大小: 2\n",
           "📊 [PRINTER] 检测到 3 台打印机详情:\n",
           "   2. 打印机: Bar (80mm, 默认: false, 启用: true)\n",
       }) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
}

TEST_F(PrinterCommandsTest, GetPrintersKeepsTheListWhenTheScanFindsNothingOrFails) {
  set_printers({{"Old", 80, false, true, 0}});
  ConsoleCapture out;
  // An empty scan is an error and leaves the stored list as it was.
  auto none = get_printers(*state, *spooler);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "未检测到任何打印机。请确保打印机已正确安装并连接。");
  spooler->add_printer("A");
  // With a printer present, the enumeration call now fails with 1722; the command returns that as
  // an error and still keeps "Old".
  spooler->fail(SpoolCall::Enum, 1722);
  auto failed = invoke(table, "get_printers", Json::object());
  std::string text = out.text();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "EnumPrintersW failed with error: 1722");
  EXPECT_EQ(state->printer_list->get(), (List{{"Old", 80, false, true, 0}}));
  // The empty scan also writes a warning line to the console.
  EXPECT_NE(text.find("⚠️ [PRINTER] 警告：未检测到任何打印机\n"),
            std::string::npos);
}

TEST_F(PrinterCommandsTest, GetPrintersAnswersTheObjectForm) {
  spooler->add_printer("POS-80", true);
  ConsoleCapture out;
  auto answer = invoke(table, "get_printers", Json::object());
  std::string text = out.text();
  ASSERT_TRUE(answer.ok());
  // Each config serialises as an object with the keys name, width, is_default, is_enabled and
  // font_size in that order.
  EXPECT_EQ(answer->dump(),
            R"([{"name":"POS-80","width":80,"is_default":true,"is_enabled":false,"font_size":0}])");
  // The scan and the merge write to the console only, never to the log.
  EXPECT_EQ(test::channel_lines(text),
            (std::vector<std::string>{
                "console 🔍 [PRINTER] 开始扫描系统打印机...",
                "console 🔍 [SYSTEM] 开始枚举Windows系统打印机...",
                "console 🔍 [SYSTEM] 第一次调用EnumPrintersW获取缓冲区大小...",
                "console 🔍 [SYSTEM] 需要缓冲区大小: 136 字节",
                "console 🔍 [SYSTEM] 已分配 136 字节缓冲区",
                "console 🔍 [SYSTEM] 第二次调用EnumPrintersW获取打印机信息...",
                "console ✅ [SYSTEM] 成功获取打印机信息，数量: 1",
                "console 🔍 [SYSTEM] 处理打印机 1 / 1",
                "console 🔍 [SYSTEM] 打印机名称: POS-80",
                "console 🔍 [SYSTEM] 分类结果: 宽度=80mm, 热敏打印机=true",
                "console 🔍 [SYSTEM] 是否为默认打印机: true",
                "console ✅ [SYSTEM] 打印机 POS-80 添加完成",
                "console 🎉 [SYSTEM] 打印机枚举完成，共找到 1 台有效打印机",
                "console 🔍 [PRINTER] 系统扫描完成，发现 1 台打印机",
                "console ✅ [PRINTER] 打印机配置更新完成",
                "console 📊 [PRINTER] 检测到 1 台打印机详情:",
                "console    1. 打印机: POS-80 (80mm, 默认: true, 启用: false)",
            }));
}

TEST_F(PrinterCommandsTest, TogglePrinterMatchesTheFirstNameExactly) {
  // Two entries share a name: the lookup is case-sensitive, only the first entry changes, and
  // enabling an already enabled printer still succeeds.
  set_printers({{"Dup", 80, false, false, 0}, {"Dup", 58, false, false, 0}});
  ConsoleCapture out;
  Status wrong_case = toggle_printer(*state, "dup", true);
  Status on = toggle_printer(*state, "Dup", true);
  Status again = toggle_printer(*state, "Dup", true);
  std::string text = out.text();
  ASSERT_FALSE(wrong_case.ok());
  EXPECT_EQ(wrong_case.error(), "Printer not found");
  EXPECT_TRUE(on.ok());
  EXPECT_TRUE(again.ok());
  EXPECT_EQ(state->printer_list->get(),
            (List{{"Dup", 80, false, true, 0}, {"Dup", 58, false, false, 0}}));
  EXPECT_NE(text.find("❌ [TOGGLE] 未找到打印机: dup\n"), std::string::npos);
  // After a toggle the output lists every entry with its state, in order.
  EXPECT_NE(
      text.find("🔧 [TOGGLE] 切换打印机状态: Dup -> 启用\n✅ [TOGGLE] 打印机 Dup 已启用用于订单打印\n"
                "📊 [TOGGLE] 当前打印机状态:\n   1. Dup - ✅启用\n   2. Dup - ❌禁用\n"),
      std::string::npos);
}

TEST_F(PrinterCommandsTest, CommandArgumentsAreReadInOrderAndStrictly) {
  // Each case holds a command, its arguments and the exact error it must give.
  struct Case {
    const char* command;
    Json args;
    std::string error;
  };
  // With both keys missing, the error names printerName, the first one read; an integer is refused
  // where a boolean is expected; 3 and -1 fall outside 0 to 2; an object is refused where a list
  // is expected.
  const Case cases[] = {
      {"toggle_printer", Json::object(),
       "invalid args `printerName` for command `toggle_printer`: command toggle_printer missing "
       "required key printerName"},
      {"toggle_printer", Json{{"printerName", "K"}, {"enabled", 1}},
       "invalid args `enabled` for command `toggle_printer`: invalid type: integer `1`, expected "
       "a boolean"},
      {"set_global_font_size", Json{{"fontSize", 3}}, "字体大小必须在0-2之间 (0=小, 1=中, 2=大)"},
      {"set_global_font_size", Json{{"fontSize", -1}}, "字体大小必须在0-2之间 (0=小, 1=中, 2=大)"},
      {"set_printer_config", Json{{"printers", Json::object()}},
       "invalid args `printers` for command `set_printer_config`: invalid type: map, expected a "
       "sequence"},
      {"test_print", Json{{"printerName", "nobody"}}, "Printer not found"},
  };
  for (const Case& c : cases) {
    ConsoleCapture out;
    auto answer = invoke(table, c.command, c.args);
    out.text();
    ASSERT_FALSE(answer.ok()) << c.command;
    EXPECT_EQ(answer.error(), c.error);
  }
  // None of the failing cases changed the global font size from its initial 0.
  EXPECT_EQ(get_global_font_size(*state), 0);
}

TEST_F(PrinterCommandsTest, SetPrinterConfigStoresTheListUnchecked) {
  // Configs are accepted as objects with keys in any order and extra keys, or as five-element
  // arrays; a width of 100 and a font size of 7 are stored as given.
  Json printers = Json::parse(R"([{"font_size":7,"name":"X","width":100,"is_default":false,
                                   "is_enabled":true,"extra":null},["Y",58,true,false,0]])");
  auto answer = invoke(table, "set_printer_config", Json{{"printers", printers}});
  ASSERT_TRUE(answer.ok());
  EXPECT_TRUE(answer->is_null());
  EXPECT_EQ(state->printer_list->get(),
            (List{{"X", 100, false, true, 7}, {"Y", 58, true, false, 0}}));
  // An empty array clears the stored list.
  ASSERT_TRUE(invoke(table, "set_printer_config", Json{{"printers", Json::array()}}).ok());
  EXPECT_TRUE(state->printer_list->get().empty());
}

TEST_F(PrinterCommandsTest, FontSizeBoundsAndSpread) {
  set_printers({{"A", 80, false, true, 1}, {"B", 58, false, false, 2}});
  ConsoleCapture out;
  // Out-of-range sizes are refused without touching any printer entry.
  EXPECT_FALSE(set_global_font_size(*state, 3).ok());
  EXPECT_FALSE(set_global_font_size(*state, -1).ok());
  EXPECT_EQ(state->printer_list->get()[0].font_size, 1);
  auto set0 = invoke(table, "set_global_font_size", Json{{"fontSize", 0}});
  auto set1 = invoke(table, "set_global_font_size", Json{{"fontSize", 1}});
  auto got = invoke(table, "get_global_font_size", Json::object());
  std::string text = out.text();
  ASSERT_TRUE(set0.ok() && set1.ok() && got.ok());
  EXPECT_EQ(*got, Json(1));
  // The global size is spread to every entry, whether enabled or not.
  for (const auto& p : state->printer_list->get()) EXPECT_EQ(p.font_size, 1);
  // Unlike the plain console lines, this one carries an [INFO] prefix.
  EXPECT_NE(text.find("[INFO] 🎯 [FONT] 全局字体大小已设置为: 1 (中)\n"), std::string::npos);
}

// ---- preview and manual print ----

OrderData small_order() {
  OrderData o;
  o.order_id = "O-9";
  // The name mixes Chinese and ASCII, so the receipt holds bytes that are not valid UTF-8, and the
  // preview must replace them.
  o.rd_name = "面馆 Noodles";
  return o;
}

TEST_F(PrinterCommandsTest, PreviewUsesTheFirstEnabledWidthAndTheGlobalFontSize) {
  const OrderData order = small_order();
  // With no printers, the preview uses 80 mm and the global size 0.
  EXPECT_EQ(get_print_preview(*state, order), to_valid_utf8(*format_receipt(order, 80, 0)));
  // The disabled 58 mm entry is skipped and A is the first enabled entry, so 58 mm is used even
  // though B is 80.
  set_printers(
      {{"off", 58, false, false, 0}, {"A", 58, false, true, 0}, {"B", 80, false, true, 0}});
  state->global_font_size->set(2);
  std::string preview = get_print_preview(*state, order);
  EXPECT_EQ(preview, to_valid_utf8(*format_receipt(order, 58, 2)));
  // The preview keeps the receipt's leading bytes unchanged.
  EXPECT_EQ(preview.rfind("\x1b@", 0), 0u);
  EXPECT_NE(preview.find("\uFFFD"), std::string::npos);  // the GBK bytes of 面馆
}

TEST_F(PrinterCommandsTest, ManualPrintAnswers) {
  ConsoleCapture out;
  // With no printers, the answer prefixes the routine's error, and the only console line names the
  // order.
  auto none = run(manual_print_order(state, small_order(), handle, context()));
  EXPECT_EQ(out.text(), "手动打印订单: O-9\n");
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "打印失败: No enabled printers");

  spooler->add_printer("A");
  set_printers({{"A", 80, false, true, 0}});
  ConsoleCapture out2;
  auto printed = run(manual_print_order(state, small_order(), handle, context()));
  out2.text();
  ASSERT_TRUE(printed.ok());
  // On success, the answer text names the order.
  EXPECT_EQ(*printed, "订单 O-9 打印成功");
}

TEST_F(PrinterCommandsTest, ManualPrintWithEveryPrinterFailingIsAnError) {
  spooler->fail(SpoolCall::Open, 5);
  // Every open fails with 5 and the tool exits with 1 with empty output, so each message ends
  // right after "Print command failed: ".
  tool->set_outcome({1, "", ""});
  set_printers({{"A", 80, false, true, 0}, {"B", 80, false, true, 0}});
  ConsoleCapture out;
  auto answer = run(manual_print_order(state, small_order(), handle, context()));
  out.text();
  ASSERT_FALSE(answer.ok());
  const std::string a =
      "Failed to print to A (both standard and enhanced): Failed to open printer A: Error 5 | "
      "Print command failed: ";
  const std::string b =
      "Failed to print to B (both standard and enhanced): Failed to open printer B: Error 5 | "
      "Print command failed: ";
  // Manual print turns the all-failed result into an error answer, while the routine alone returns
  // ok; the third event still carries the joined message.
  EXPECT_EQ(answer.error(), "打印失败: " + a + "; " + b);
  auto events = target->events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[2], test::Event("print-error",
                                   Json({{"error", a + "; " + b}, {"order_id", "O-9"}}).dump()));
}

TEST_F(PrinterCommandsTest, ManualPrintReadsItsOrderArgument) {
  // A missing orderData is reported with the same wording the other commands use.
  auto missing = invoke(table, "manual_print_order", Json::object());
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(),
            "invalid args `orderData` for command `manual_print_order`: command "
            "manual_print_order missing required key orderData");
  // A string where an order object is expected fails; only the prefix of the message is checked.
  auto wrong = invoke(table, "get_print_preview", Json{{"orderData", "text"}});
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error().rfind("invalid args `orderData` for command `get_print_preview`: ", 0),
            0u);
}

// ---- test print ----

TEST_F(PrinterCommandsTest, TestPrintUsesTheFirstNamesakeWithItsOwnWidthAndFontSize) {
  spooler->add_printer("T");
  // Both entries are named T: the first one, disabled, 58 mm and size 1, is used and stays
  // disabled, and test print sends no events.
  set_printers({{"T", 58, false, false, 1}, {"T", 80, false, true, 0}});
  ConsoleCapture out;
  auto answer = invoke(table, "test_print", Json{{"printerName", "T"}});
  std::string text = out.text();
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_TRUE(answer->is_null());
  auto docs = spooler->documents();
  ASSERT_EQ(docs.size(), 1u);
  // The document is the sample order formatted with that first entry's width and font size.
  EXPECT_EQ(docs[0].bytes, *format_receipt(build_sample_order(), 58, 1));
  EXPECT_FALSE(state->printer_list->get()[0].is_enabled);
  EXPECT_TRUE(target->events().empty());
  EXPECT_NE(text.find("🎉 [TEST] 测试打印成功完成! 打印机: T\n"), std::string::npos);
  // The console preview is the first 100 bytes as text.
  std::vector<std::uint8_t> head(docs[0].bytes.begin(), docs[0].bytes.begin() + 100);
  // The preview line must show the document's first 100 bytes made valid as text.
  EXPECT_NE(text.find("🧪 [TEST] 打印内容预览 (前100字节转换为字符串):\n" +
                      to_valid_utf8(head) + "\n"),
            std::string::npos);
}

TEST_F(PrinterCommandsTest, TestPrintOfAnUnknownNameListsThePrinters) {
  set_printers({{"A", 80, false, false, 0}, {"B", 58, false, false, 0}});
  ConsoleCapture out;
  // Called directly with an unknown name, test print lists the stored names and writes one debug
  // line per printer.
  Status s = run(test_print(state, "Z", context()));
  std::string text = out.text();
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), "Printer not found");
  // One numbered line per stored printer, in list order.
  const std::string listing =
      "❌ [TEST] 未找到指定的打印机: Z\n"
      "🧪 [TEST] 可用的打印机列表:\n"
      "   1. A\n"
      "   2. B\n";
  EXPECT_NE(text.find(listing), std::string::npos);
  EXPECT_NE(text.find("[DEBUG] 🧪 [TEST] 打印机 2: B (宽度: 58mm, 启用: false)\n"),
            std::string::npos);
}

TEST_F(PrinterCommandsTest, TestPrintFailingBothWaysCarriesBothErrors) {
  spooler->add_printer("T");
  // All three data types refuse start-document with 31, so both ways fail, and the error joins the
  // standard and enhanced messages with " | ".
  for (auto t : {SpoolDataType::Raw, SpoolDataType::Text, SpoolDataType::DriverDefault}) {
    spooler->refuse_data_type(t, 31);
  }
  set_printers({{"T", 80, false, true, 0}});
  ConsoleCapture out;
  Status s = run(test_print(state, "T", context()));
  out.text();
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(),
            "Test print failed (both standard and enhanced): Failed to start document: Error 31 | "
            "所有打印方式都失败了。最后错误: 数据类型 '' 开始文档失败，错误代码: 31");
}

TEST(SampleOrder, IsFixedAndShapedAsTheTestPrintNeeds) {
  // Built the same way on every call, so receipts made from it compare equal.
  OrderData o = build_sample_order();
  EXPECT_EQ(o, build_sample_order());
  EXPECT_EQ(o.order_id.size(), 17u);
  EXPECT_EQ(o.user_id.size(), 13u);
  EXPECT_EQ(o.dishes_array.size(), 3u);
  EXPECT_EQ(o.delivery_style, 0);
  EXPECT_EQ(o.serial_num, 42);
  // The serial 42 is written as "#" and three digits.
  EXPECT_EQ(serial_text(o), "#042");
  // Wider than a 58 mm line and narrower than an 80 mm one.
  EXPECT_EQ(o.rd_name, "示例餐馆 (Sample Noodle and Rice House)");
  // No dish carries a spec id.
  for (const DishItem& d : o.dishes_array) EXPECT_TRUE(d.dishes_specs_id.is_null());
}

// What the sample is for: the layout of both widths, Chinese text and every kind of line.
TEST(SampleOrder, ReceiptShowsWhatATestPrintChecks) {
  // has reports whether part occurs as a contiguous run of bytes in r.
  auto has = [](const std::vector<std::uint8_t>& r, const std::vector<std::uint8_t>& part) {
    return std::search(r.begin(), r.end(), part.begin(), part.end()) != r.end();
  };
  auto bytes = [](std::string_view t) { return std::vector<std::uint8_t>(t.begin(), t.end()); };
  const OrderData o = build_sample_order();
  // The name appears upper-cased in the receipt, so the expected bytes encode the upper-case form.
  const std::vector<std::uint8_t> name =
      encode_printer_text("示例餐馆 (SAMPLE NOODLE AND RICE HOUSE)");
  // At 58 mm the encoded name sits between the opening and closing byte sequences with no padding.
  std::vector<std::uint8_t> unpadded{0x1B, 0x45, 0x01};
  unpadded.insert(unpadded.end(), name.begin(), name.end());
  unpadded.insert(unpadded.end(), {0x1B, 0x45, 0x00, 0x0A});
  // At 80 mm it has four leading spaces and is followed by a line feed before the closing sequence
  // and its own line feed.
  std::vector<std::uint8_t> centred{0x1B, 0x45, 0x01, ' ', ' ', ' ', ' '};
  centred.insert(centred.end(), name.begin(), name.end());
  centred.insert(centred.end(), {0x0A, 0x1B, 0x45, 0x00, 0x0A});

  const std::vector<std::uint8_t> r58 = *format_receipt(o, 58, 0);
  const std::vector<std::uint8_t> r80 = *format_receipt(o, 80, 0);
  EXPECT_TRUE(has(r58, unpadded));
  EXPECT_TRUE(has(r80, centred));
  EXPECT_TRUE(has(r58, bytes("\n  Chicken )\n")));  // the second dish wraps at 58 mm only
  EXPECT_FALSE(has(r80, bytes("\n  Chicken )\n")));
  // Lines that every sample receipt has at both widths.
  for (const auto& r : {r58, r80}) {
    for (std::string_view part :
         {"PICKUP\n", "Pickup Time:", "19:15\n", "Serial: #042\n", "Discount", "Delivery Fee",
          "Service Fee (3.5%)", "Tip", "Notes:\n", "Order Time: 01/15 18:30\n"}) {
      EXPECT_TRUE(has(r, bytes(part))) << part;
    }
    // Lines absent at both widths, matching the pickup order that the receipt shows.
    for (std::string_view part : {"Exemption", "Retail Del. Fee", "Distance:", "Address:"}) {
      EXPECT_FALSE(has(r, bytes(part))) << part;
    }
  }
}

// ---- diagnostic ----

TEST_F(PrinterCommandsTest, DiagnosticOfAnUnknownPrinterIsSevenLines) {
  // Opening an unknown printer fails with 1801, and the report ends after the advice lines with no
  // trailing newline.
  std::string report = debug_printer(*spooler, "Ghost");
  EXPECT_EQ(report,
            "🔧 调试打印机: Ghost\n❌ 无法打开打印机，错误代码: 1801\n💡 建议检查：\n"
            "   - 打印机是否正确安装\n   - 打印机是否在线\n   - 打印机名称是否正确\n"
            "   - 打印机驱动是否正常");
}

TEST_F(PrinterCommandsTest, DiagnosticReportsEachDataType) {
  spooler->add_printer("D");
  // TEXT is refused and every start-page fails with 50; a start-page failure is only a warning,
  // and the document is still ended.
  spooler->refuse_data_type(SpoolDataType::Text, 1804);
  spooler->fail(SpoolCall::StartPage, 50);
  auto answer = invoke(table, "debug_printer", Json{{"printerName", "D"}});
  ASSERT_TRUE(answer.ok());
  // Data types are tried as RAW, TEXT, then '', and only the two started documents get ids, 1 and
  // 2.
  EXPECT_EQ(
      answer->get<std::string>(),
      "🔧 调试打印机: D\n✅ 打印机打开成功\n   句柄: 0x1000\n"
      "\n🔄 测试数据类型: 'RAW'\n   ✅ 开始文档成功，文档ID: 1\n"
      "   ⚠️ 开始页面失败，错误代码: 50 (某些打印机不需要此步骤)\n   ✅ "
      "文档已结束\n"
      "\n🔄 测试数据类型: 'TEXT'\n   ❌ 开始文档失败，错误代码: 1804\n"
      "\n🔄 测试数据类型: ''\n   ✅ 开始文档成功，文档ID: 2\n"
      "   ⚠️ 开始页面失败，错误代码: 50 (某些打印机不需要此步骤)\n   ✅ "
      "文档已结束\n"
      "\n✅ 打印机调试完成");
  // Each started document is recorded with the name Debug Test and no bytes, and the printer
  // handle is closed at the end.
  auto docs = spooler->documents();
  ASSERT_EQ(docs.size(), 2u);
  EXPECT_EQ(docs[0].document_name, "Debug Test");
  EXPECT_TRUE(docs[0].bytes.empty());
  EXPECT_EQ(spooler->open_handles(), 0);
}

TEST_F(PrinterCommandsTest, DiagnosticOfAPrinterTakingEverything) {
  spooler->add_printer("D");
  std::string report = debug_printer(*spooler, "D");
  auto lines = test::split_lines(report);
  // 3 open lines, 3 blocks of type + empty-line split (5 lines each), 2 for the final line.
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n') + 1, 3 + 3 * 5 + 2);
  // The call log shows one open, then start-doc, start-page, end-page and end-doc for each data
  // type in order, then one close.
  EXPECT_EQ(spooler->calls(),
            (std::vector<std::string>{
                "open D", "start_doc Debug Test 'RAW'", "start_page", "end_page", "end_doc",
                "start_doc Debug Test 'TEXT'", "start_page", "end_page", "end_doc",
                "start_doc Debug Test ''", "start_page", "end_page", "end_doc", "close"}));
}

}  // namespace
}  // namespace vantrel
