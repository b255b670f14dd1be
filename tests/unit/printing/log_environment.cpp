// Installs the logging facility on a scratch file for the whole test program, so the log's
// console copy of each record can be checked along with the plain console lines.
#include <gtest/gtest.h>

#include <optional>

#include "logging/logging.h"
#include "support/temp_folder.h"

namespace {

class LogEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    dir_.emplace("vantrel-log");
    auto s = vantrel::logging::install(dir_->path() / "test.log");
    ASSERT_TRUE(s.ok()) << s.error();
  }
  void TearDown() override {
    vantrel::logging::uninstall_for_tests();
    dir_.reset();
  }

 private:
  std::optional<vantrel::test_support::TempFolder> dir_;
};

const auto* const kEnv = testing::AddGlobalTestEnvironment(new LogEnvironment);

}  // namespace
