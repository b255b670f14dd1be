// The operating system's command-line print tool, the last-resort printing path: prints one
// file on one named printer and reports how the tool ended. Linux runs `lp -d NAME -o raw FILE`
// from an argument vector (print_tool_posix.cpp); Windows runs `cmd /C` with
// `type "FILE" | print /D:"NAME"` (print_tool_windows.cpp).
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "common/result.h"

namespace vantrel::os {

struct ToolOutcome {
  int exit_code = 0;
  std::string standard_output;  // raw bytes as the tool wrote them
  std::string standard_error;
};

class PrintTool {
 public:
  virtual ~PrintTool() = default;

  // The folder for the fallback's temporary files.
  virtual std::filesystem::path temp_folder() = 0;
  // Runs the tool with no input, capturing both outputs, and waits for it. The error is the
  // system's description of why the tool could not be started or waited for.
  virtual Result<ToolOutcome> print_file(const std::string& printer_name,
                                         const std::filesystem::path& file) = 0;
};

// Refuses a printer name or file path that could change the command it is placed in: a double
// quote, a percent sign, an exclamation mark or a character below U+0020 (between double quotes
// the Windows interpreter still acts on these). Checked on every platform, before anything is
// written or run. `what` names the value in the error text ("printer name", "file path").
Status check_print_tool_argument(std::string_view value, std::string_view what);

// The print tool of the platform the program was built for.
std::shared_ptr<PrintTool> make_system_print_tool();

}  // namespace vantrel::os
