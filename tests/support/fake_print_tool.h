// A scriptable command-line print tool for tests: a chosen temporary folder, a chosen outcome
// (exit code and outputs) or a start failure; every run is recorded with the file's bytes as
// they were when the tool ran.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "os/print_tool.h"

namespace vantrel::test {

struct PrintToolRun {
  std::string printer;
  std::filesystem::path file;
  std::vector<std::uint8_t> bytes;  // the file's contents when the tool ran
};

class FakePrintTool : public os::PrintTool {
 public:
  explicit FakePrintTool(std::filesystem::path folder) : folder_(std::move(folder)) {}

  void set_outcome(os::ToolOutcome outcome);
  // The tool cannot be started; print_file answers this description.
  void fail_to_start(std::string description);
  std::vector<PrintToolRun> runs() const;

  std::filesystem::path temp_folder() override { return folder_; }
  Result<os::ToolOutcome> print_file(const std::string& printer_name,
                                     const std::filesystem::path& file) override;

 private:
  std::filesystem::path folder_;
  mutable std::mutex mu_;
  os::ToolOutcome outcome_;
  std::optional<std::string> start_error_;
  std::vector<PrintToolRun> runs_;
};

}  // namespace vantrel::test
