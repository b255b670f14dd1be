// Installs the logging facility on a scratch file for the whole test program, so the log's
// console copy of each record can be checked along with the plain console lines.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "logging/logging.h"

namespace {

class LogEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vantrel-log-XXXXXX").string();
    dir_ = mkdtemp(tmpl.data());
    auto s = vantrel::logging::install(dir_ / "test.log");
    ASSERT_TRUE(s.ok()) << s.error();
  }
  void TearDown() override {
    vantrel::logging::uninstall_for_tests();
    std::filesystem::remove_all(dir_);
  }

 private:
  std::filesystem::path dir_;
};

const auto* const kEnv = testing::AddGlobalTestEnvironment(new LogEnvironment);

}  // namespace
