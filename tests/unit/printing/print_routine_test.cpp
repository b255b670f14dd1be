/*
 * Tests print_order_to_enabled_printers on the fake spooler and print tool. The tests cover which
 * printers it tries, the fallback from the standard spooler path to the enhanced one and then to
 * the print tool, the console lines it writes, and the events it sends to the recording target.
 * Each test sets the printer list, runs one print through the fixture's runtime, and then checks
 * the returned status, the captured console text, the spooler's documents or calls, and
 * target->events(). The events show that a run can return ok while still reporting per-printer
 * failures.
 */
#include "printing/print_routine.h"

#include <gtest/gtest.h>

#include "console_capture.h"
#include "print_fixture.h"
#include "printing/receipt_builder.h"

namespace vantrel {
namespace {

using os::SpoolDataType;
using test::ConsoleCapture;
using test::Event;
using test::SpoolCall;
using Events = std::vector<Event>;

// Builds a one-dish order with id A1, which every test prints unless it passes its own.
OrderData order_a1() {
  OrderData o;
  o.order_id = "A1";
  o.rd_name = "Noodle House";
  o.recipient_name = "Ann";
  DishItem d;
  d.dishes_name = "Rice";
  d.amount = 1;
  d.price = "6.99";
  d.unit_price = "6.99";
  o.dishes_array.push_back(d);
  return o;
}

class PrintRoutineTest : public test::PrintFixture {
 protected:
  Status print(OrderData order = order_a1()) {
    // Passes the shared list holder itself, not a list, together with the handle and a context
    // built from the fixture's services.
    return run(
        print_order_to_enabled_printers(std::move(order), state->printer_list, handle, context()));
  }
  void refuse_everything(const std::string& printer) {
    // Makes all three data types fail start-document with 1804 on this printer only, so the
    // standard and enhanced paths both fail there.
    for (auto t : {SpoolDataType::Raw, SpoolDataType::Text, SpoolDataType::DriverDefault}) {
      spooler->refuse_data_type(t, 1804, printer);
    }
  }
};

// The page learns which order printed nowhere only from the event: a pushed order reaches it
// as printed otherwise.
TEST_F(PrintRoutineTest, NoEnabledPrinterIsTheOnlyErrorAndNamesTheOrder) {
  // Runs once with an empty list and once with a stored but disabled printer; both must give the
  // same error and write nothing to the console.
  for (bool any_stored : {false, true}) {
    set_printers(any_stored ? std::vector<PrinterConfig>{{"K", 80, false, false, 0}}
                            : std::vector<PrinterConfig>{});
    OrderData order = order_a1();
    order.order_id = any_stored ? "NP-2" : "NP-1";
    ConsoleCapture out;
    Status s = print(std::move(order));
    EXPECT_EQ(out.text(), "");
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error(), "No enabled printers");
  }
  // Each run sends exactly one print-error carrying its own order id, and the spooler is never
  // called.
  EXPECT_EQ(target->events(),
            (Events{{"print-error", R"({"error":"No enabled printers","order_id":"NP-1"})"},
                    {"print-error", R"({"error":"No enabled printers","order_id":"NP-2"})"}}));
  EXPECT_TRUE(spooler->calls().empty());
}

TEST_F(PrintRoutineTest, OnePrinterThatPrintsWithTheStandardMethod) {
  spooler->add_printer("K");
  set_printers({{"K", 80, false, true, 0}});
  ConsoleCapture out;
  Status s = print();
  std::string text = out.text();
  ASSERT_TRUE(s.ok());
  EXPECT_NE(text.find("\nSuccessfully printed to K (width: 80mm)\n"), std::string::npos);
  // The standard-failure line must not appear when the standard path succeeds.
  EXPECT_EQ(text.find("标准打印失败"), std::string::npos);
  // A single successful printer sends printer-print-success, then print-success with a count of 1.
  EXPECT_EQ(target->events(),
            (Events{{"printer-print-success", R"({"printer":"K","order_id":"A1"})"},
                    {"print-success", R"({"success_count":1,"order_id":"A1"})"}}));
}

TEST_F(PrintRoutineTest, StandardFailsEnhancedPrints) {
  spooler->add_printer("K");
  // Refusing only RAW fails the standard path, and the enhanced path then prints; the events are
  // the same as for a plain success.
  spooler->refuse_data_type(SpoolDataType::Raw, 1804);
  set_printers({{"K", 58, false, true, 0}});
  ConsoleCapture out;
  Status s = print();
  std::string text = out.text();
  ASSERT_TRUE(s.ok());
  EXPECT_NE(text.find("\n标准打印失败: Failed to start document: Error 1804, 尝试增强版打印...\n"),
            std::string::npos);
  EXPECT_NE(text.find("\n增强版打印成功: K (width: 58mm)\n"), std::string::npos);
  EXPECT_EQ(target->events(),
            (Events{{"printer-print-success", R"({"printer":"K","order_id":"A1"})"},
                    {"print-success", R"({"success_count":1,"order_id":"A1"})"}}));
}

TEST_F(PrintRoutineTest, FallbackToThePrintToolCountsAsPrinted) {
  // The printer is never added to the spooler, so both spooler paths fail and the print tool runs
  // once with the 80 mm, size 0 receipt.
  set_printers({{"Unknown", 80, false, true, 0}});  // the spooler cannot open it
  ConsoleCapture out;
  Status s = print();
  out.text();
  ASSERT_TRUE(s.ok());
  ASSERT_EQ(tool->runs().size(), 1u);
  EXPECT_EQ(tool->runs()[0].bytes, *format_receipt(order_a1(), 80, 0));
  EXPECT_EQ(target->events().back().first, "print-success");
  // The fallback leaves no file behind in the scratch folder.
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST_F(PrintRoutineTest, FirstOfTwoFailsSecondPrints) {
  spooler->add_printer("P1");
  spooler->add_printer("P2");
  refuse_everything("P1");
  set_printers({{"P1", 80, false, true, 0}, {"P2", 80, false, true, 0}});
  ConsoleCapture out;
  Status s = print();
  std::string text = out.text();
  ASSERT_TRUE(s.ok());
  // The per-printer message joins the standard error and the enhanced error with " | "; the
  // enhanced error names the last data type tried, ''.
  const std::string message =
      "Failed to print to P1 (both standard and enhanced): Failed to start document: Error 1804 | "
      "所有打印方式都失败了。最后错误: 数据类型 '' 开始文档失败，错误代码: 1804";
  EXPECT_NE(text.find("\n" + message + "\n"), std::string::npos);
  // Order: P1's error, P2's success, the overall success with a count of 1, and then a print-error
  // that repeats P1's message, even though the run returns ok.
  EXPECT_EQ(target->events(),
            (Events{{"printer-print-error",
                     Json({{"printer", "P1"}, {"error", message}, {"order_id", "A1"}}).dump()},
                    {"printer-print-success", R"({"printer":"P2","order_id":"A1"})"},
                    {"print-success", R"({"success_count":1,"order_id":"A1"})"},
                    {"print-error", Json({{"error", message}, {"order_id", "A1"}}).dump()}}));
}

TEST_F(PrintRoutineTest, EveryPrinterFailingStillSucceeds) {
  // Every open fails with 5 and the tool exits with 1, so each enabled printer fails every way;
  // the disabled "off" printer is skipped and sends no event.
  spooler->fail(SpoolCall::Open, 5);
  tool->set_outcome({1, "", "no such queue"});
  set_printers(
      {{"P1", 80, false, true, 0}, {"off", 80, false, false, 0}, {"P2", 58, false, true, 0}});
  ConsoleCapture out;
  Status s = print();
  out.text();
  ASSERT_TRUE(s.ok());
  auto message = [](const std::string& p) {
    return "Failed to print to " + p + " (both standard and enhanced): Failed to open printer " +
           p + ": Error 5 | Print command failed: no such queue";
  };
  Events events = target->events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].first, "printer-print-error");
  EXPECT_EQ(events[1].first, "printer-print-error");
  // Two printer errors and no success: the final print-error joins the per-printer messages with
  // "; " in list order, and the status is still ok.
  EXPECT_EQ(
      events[2],
      Event("print-error",
            Json({{"error", message("P1") + "; " + message("P2")}, {"order_id", "A1"}}).dump()));
}

TEST_F(PrintRoutineTest, EachPrinterGetsItsOwnWidthAndFontSize) {
  spooler->add_printer("Narrow");
  spooler->add_printer("Wide");
  set_printers({{"Narrow", 58, false, true, 2}, {"Wide", 80, false, true, 1}});
  ConsoleCapture out;
  ASSERT_TRUE(print().ok());
  out.text();
  // Documents follow the list order, and each is formatted with its own printer's width and font
  // size.
  auto docs = spooler->documents();
  ASSERT_EQ(docs.size(), 2u);
  EXPECT_EQ(docs[0].printer, "Narrow");
  EXPECT_EQ(docs[0].bytes, *format_receipt(order_a1(), 58, 2));
  EXPECT_EQ(docs[1].printer, "Wide");
  EXPECT_EQ(docs[1].bytes, *format_receipt(order_a1(), 80, 1));
  EXPECT_NE(docs[0].bytes, docs[1].bytes);
}

TEST_F(PrintRoutineTest, ARunPrintsOnTheListAsCopiedWhenItStarted) {
  spooler->add_printer("K");
  set_printers({{"K", 80, false, true, 0}});
  ConsoleCapture out;
  ASSERT_TRUE(print().ok());
  // Disabling the only printer after the first run makes the second run fail, and the spooler
  // still holds only the first document.
  state->printer_list->with([](auto& list) { list[0].is_enabled = false; });
  EXPECT_FALSE(print().ok());
  out.text();
  EXPECT_EQ(spooler->documents().size(), 1u);
}

}  // namespace
}  // namespace vantrel
