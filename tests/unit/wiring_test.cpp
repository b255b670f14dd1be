// The program's command table holds exactly the page's 18 commands, each reachable by its name.
#include "wiring.h"

#include <gtest/gtest.h>

#include "unit/app/bridge_fixture.h"

namespace vantrel {
namespace {

// Lookups are exact, so each name here must match its table entry character for character.
constexpr const char* kCommands[] = {"login",
                                     "get_printers",
                                     "set_printer_config",
                                     "get_connection_status",
                                     "test_print",
                                     "toggle_printer",
                                     "get_order_list",
                                     "get_order_detail",
                                     "get_print_preview",
                                     "manual_print_order",
                                     "debug_printer",
                                     "get_log_content",
                                     "get_log_info",
                                     "clear_logs",
                                     "open_log_folder",
                                     "test_frontend_call",
                                     "get_global_font_size",
                                     "set_global_font_size"};

TEST(WiringTest, TheTableHoldsTheEighteenCommandsAndNoOther) {
  // Building the table needs services with a run time; it is shut down at the end of the test.
  runtime::Runtime rt(1, 1);
  AppServices services;
  // Only the run time is set; every other service keeps its default.
  services.runtime = &rt;
  CommandTable table = build_command_table(services);
  for (const char* name : kCommands) EXPECT_NE(table.find(name), nullptr) << name;
  // Near misses by case, a trailing space, a hyphen, the empty name and a name that is not a
  // command must all miss.
  for (const char* other : {"Login", "login ", "get-printers", "", "start_application"}) {
    EXPECT_EQ(table.find(other), nullptr) << other;
  }
  rt.shutdown();
}

TEST(WiringTest, ThePlatformCommandsAnswerThroughTheDispatcher) {
  // The supervisor of the connection task runs on the run time of an outer harness; the calls
  // below fail in their arguments, so no connection is attempted.
  testing::BridgeHarness outer(CommandTable{});
  // The outer harness has no commands of its own; it only supplies the services the wired table is
  // built from.
  testing::BridgeHarness wired(build_command_table(outer.services()));
  using testing::Answer;
  // The answer is the JSON text false, reported as success, since no connection has been made.
  EXPECT_EQ(wired.call("get_connection_status", "{}"), (Answer{true, "false"}));
  // A missing key fails with one JSON string naming the argument, the command and the parser's
  // reason.
  EXPECT_EQ(wired.call("login", "{}"),
            (Answer{false, Json("invalid args `loginData` for command `login`: command login "
                                "missing required key loginData")
                               .dump()}));
  // A number given where a string is expected fails the same way, naming the value and the
  // expected type.
  EXPECT_EQ(wired.call("get_order_detail", R"({"userId":"u","orderId":5})"),
            (Answer{false, Json("invalid args `orderId` for command `get_order_detail`: invalid "
                                "type: integer `5`, expected a string")
                               .dump()}));
}

}  // namespace
}  // namespace vantrel
