/*
 * Checks how GLib log records become this program's log lines. It tests the level mapping and the
 * domain-to-target rule on their own, then runs a full pass in which GLib calls, once forwarding
 * is installed, land in the installed log file as "[target][LEVEL] message" lines.
 */
#include "glib_log.h"

#include <glib.h>
#include <gtest/gtest.h>

#include "logging/logging.h"
#include "support/temp_folder.h"

namespace vantrel::logging {
namespace {

// ERROR and CRITICAL both become Error, and the FATAL flag does not raise a warning above Warn.
// MESSAGE shares Info with INFO, and a null or empty domain falls back to the target "glib".
TEST(GlibLogTest, LevelsAndTargets) {
  EXPECT_EQ(glib_level(G_LOG_LEVEL_ERROR), Level::Error);
  EXPECT_EQ(glib_level(G_LOG_LEVEL_CRITICAL), Level::Error);
  EXPECT_EQ(glib_level(G_LOG_LEVEL_WARNING | G_LOG_FLAG_FATAL), Level::Warn);
  EXPECT_EQ(glib_level(G_LOG_LEVEL_MESSAGE), Level::Info);
  EXPECT_EQ(glib_level(G_LOG_LEVEL_INFO), Level::Info);
  EXPECT_EQ(glib_level(G_LOG_LEVEL_DEBUG), Level::Debug);
  EXPECT_EQ(glib_target("Gtk"), "Gtk");
  EXPECT_EQ(glib_target(""), "glib");
  EXPECT_EQ(glib_target(nullptr), "glib");
}

TEST(GlibLogTest, LibraryRecordsReachTheLogWithTheirDomain) {
  test_support::TempFolder dir;
  auto file = dir.path() / "day.log";
  ASSERT_TRUE(install(file).ok());
  install_glib_log_forwarding();
  install_glib_log_forwarding();  // harmless when repeated
  g_log("WebKit", G_LOG_LEVEL_WARNING, "web %s", "warning");
  g_log("Gtk", G_LOG_LEVEL_DEBUG, "gtk debug");
  g_log(nullptr, G_LOG_LEVEL_MESSAGE, "no domain");
  // The structured call carries its text in the MESSAGE field and formats it like g_log, so
  // "structured %d" with 5 must arrive as "structured 5".
  g_log_structured("GLib-GIO", G_LOG_LEVEL_INFO, "MESSAGE", "structured %d", 5);
  uninstall_for_tests();
  std::string text = test_support::read_file(file);
  EXPECT_NE(text.find("[WebKit][WARN] web warning\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[Gtk][DEBUG] gtk debug\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[glib][INFO] no domain\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[GLib-GIO][INFO] structured 5\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace vantrel::logging
