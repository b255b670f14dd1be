// Captures standard output (console lines and the log's console copy) around a block of code.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace vantrel::test {

class ConsoleCapture {
 public:
  ConsoleCapture() { testing::internal::CaptureStdout(); }
  ~ConsoleCapture() {
    if (!done_) testing::internal::GetCapturedStdout();
  }
  std::string text() {
    done_ = true;
    return testing::internal::GetCapturedStdout();
  }

 private:
  bool done_ = false;
};

inline std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline bool has_line_ending_with(const std::string& text, const std::string& tail) {
  for (const auto& line : split_lines(text)) {
    if (line.size() >= tail.size() &&
        line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
      return true;
  }
  return false;
}

// Each line as "LEVEL message" for a record of the logging facility ("...[vantrel][LEVEL] ...")
// and "console message" for a plain console line, so tests can check channel and level at once.
inline std::vector<std::string> channel_lines(const std::string& text) {
  const std::string tag = "[vantrel][";
  std::vector<std::string> out;
  for (const auto& line : split_lines(text)) {
    const auto at = line.find(tag);
    const auto close = at == std::string::npos ? at : line.find("] ", at + tag.size());
    if (close == std::string::npos) {
      out.push_back("console " + line);
    } else {
      out.push_back(line.substr(at + tag.size(), close - at - tag.size()) + " " +
                    line.substr(close + 2));
    }
  }
  return out;
}

}  // namespace vantrel::test
