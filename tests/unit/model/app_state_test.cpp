/*
 * Checks that a new AppState starts false, empty or zero in the cells tested, that cell handles
 * copied out of it keep working after it is destroyed, that concurrent increments through with()
 * lose nothing, and that an exception thrown inside with() leaves the cell usable.
 */
#include "model/app_state.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace vantrel {
namespace {

TEST(AppStateTest, InitialValuesAndCellsThatOutliveTheRecord) {
  Cell<bool> connected;
  Cell<std::vector<PrinterConfig>> printers;
  {
    AppState state;
    EXPECT_FALSE(state.websocket_connected->get());
    EXPECT_FALSE(state.auth_token->get().has_value());
    EXPECT_FALSE(state.current_user_id->get().has_value());
    EXPECT_TRUE(state.printer_list->get().empty());
    EXPECT_EQ(state.global_font_size->get(), 0);
    connected = state.websocket_connected;  // what a long-running task keeps
    printers = state.printer_list;
  }
  // The AppState is destroyed by now, yet set() and with() through the copied handles still act on
  // the same values.
  connected->set(true);
  printers->with([](auto& list) { list.push_back(PrinterConfig{"P", 80, false, true, 1}); });
  EXPECT_TRUE(connected->get());
  EXPECT_EQ(printers->get().size(), 1u);
}

TEST(AppStateTest, ReadModifyWriteUnderOneHoldLosesNoUpdate) {
  AppState state;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      // Eight threads of 1000 increments reach 8000 only if no increment is lost between its read
      // and its write.
      for (int i = 0; i < 1000; ++i) state.global_font_size->with([](std::int32_t& v) { ++v; });
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(state.global_font_size->get(), 8000);
}

TEST(AppStateTest, AHolderThatThrowsLeavesTheCellUsable) {
  AppState state;
  EXPECT_THROW(state.printer_list->with([](auto&) -> int { throw std::runtime_error("x"); }),
               std::runtime_error);
  state.printer_list->set({PrinterConfig{"A"}});
  EXPECT_EQ(state.printer_list->get().front().name, "A");
}

}  // namespace
}  // namespace vantrel
