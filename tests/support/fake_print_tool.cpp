/*
 * Stands in for the print tool: each print_file call, under one mutex, first rejects a printer
 * name that fails the shared argument check, then answers the scripted start error if one is set,
 * and otherwise reads the file's bytes into a run record and returns the scripted outcome.
 */
#include "fake_print_tool.h"

#include <fstream>
#include <iterator>

namespace vantrel::test {

void FakePrintTool::set_outcome(os::ToolOutcome outcome) {
  std::lock_guard lock(mu_);
  outcome_ = std::move(outcome);
}

void FakePrintTool::fail_to_start(std::string description) {
  std::lock_guard lock(mu_);
  start_error_ = std::move(description);
}

std::vector<PrintToolRun> FakePrintTool::runs() const {
  std::lock_guard lock(mu_);
  return runs_;
}

Result<os::ToolOutcome> FakePrintTool::print_file(const std::string& printer_name,
                                                  const std::filesystem::path& file) {
  std::lock_guard lock(mu_);
  if (auto s = os::check_print_tool_argument(printer_name, "printer name"); !s) {
    return err(s.error());
  }
  if (start_error_) return err(*start_error_);
  // The file is read at call time, so the record keeps its bytes even if the caller deletes the
  // file afterwards; a file that cannot be opened gives an empty byte list.
  std::ifstream in(file, std::ios::binary);
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
  runs_.push_back({printer_name, file, std::move(bytes)});
  return outcome_;
}

}  // namespace vantrel::test
