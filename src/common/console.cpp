#include "common/console.h"

#include <cstdio>
#include <mutex>

namespace vantrel::console {

void write_line(std::string_view line) {
  static std::mutex mu;  // stdout is one resource shared by every thread
  std::lock_guard lock(mu);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace vantrel::console
