// Placeholder until the spdlog facility lands: writes the line format to standard output only.
#include "app/logging.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace vantrel::logging {

namespace {
const char* level_name(Level l) {
  switch (l) {
    case Level::Error: return "ERROR";
    case Level::Warn: return "WARN";
    case Level::Info: return "INFO";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
  }
  return "INFO";
}
}  // namespace

void write(Level level, std::string_view target, std::string_view message) {
  if (level == Level::Trace) return;
  static std::mutex mu;
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
  std::lock_guard lock(mu);
  std::printf("%s.%03d[%.*s][%s] %.*s\n", buf, static_cast<int>(ms.count()),
              static_cast<int>(target.size()), target.data(), level_name(level),
              static_cast<int>(message.size()), message.data());
  std::fflush(stdout);
}

std::filesystem::path get_log_file_path() {
  const char* appdata = std::getenv("APPDATA");
  std::filesystem::path base = appdata ? appdata : ".";
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char name[32];
  std::strftime(name, sizeof name, "vantrel_%Y%m%d.log", &tm);
  return base / "Vantrel" / "logs" / name;
}

}  // namespace vantrel::logging
