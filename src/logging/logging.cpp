// The process's logging facility on spdlog: one logger whose records carry their own target,
// a fixed line formatter, and the console and file outputs in that order.
#include "logging/logging.h"

#include <spdlog/details/registry.h>
#include <spdlog/formatter.h>
#include <spdlog/logger.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <optional>
#include <vector>

#include "logging/display_text.h"
#include "logging/log_sinks.h"
#include "os/app_data_folder.h"
#include "os/local_time.h"

namespace vantrel::logging {

namespace {

using std::chrono::system_clock;

spdlog::level::level_enum to_spdlog(Level level) {
  switch (level) {
    case Level::Error:
      return spdlog::level::err;
    case Level::Warn:
      return spdlog::level::warn;
    case Level::Info:
      return spdlog::level::info;
    case Level::Debug:
      return spdlog::level::debug;
    case Level::Trace:
      return spdlog::level::trace;
  }
  return spdlog::level::info;
}

Level from_spdlog(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::trace:
      return Level::Trace;
    case spdlog::level::debug:
      return Level::Debug;
    case spdlog::level::info:
      return Level::Info;
    case spdlog::level::warn:
      return Level::Warn;
    default:
      return Level::Error;
  }
}

class LineFormatter final : public spdlog::formatter {
 public:
  void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override {
    std::string line = format_log_line(
        msg.time, std::string_view(msg.logger_name.data(), msg.logger_name.size()),
        from_spdlog(msg.level), std::string_view(msg.payload.data(), msg.payload.size()));
    dest.append(line.data(), line.data() + line.size());
  }
  std::unique_ptr<spdlog::formatter> clone() const override {
    return std::make_unique<LineFormatter>();
  }
};

// A logger whose records name the module that emitted them rather than the logger itself.
class TargetLogger final : public spdlog::logger {
 public:
  TargetLogger(spdlog::sinks_init_list sinks, Clock clock)
      : spdlog::logger(std::string(kOwnTarget), sinks), clock_(std::move(clock)) {}

  void write_record(Level level, std::string_view target, std::string_view message) {
    system_clock::time_point now = clock_ ? clock_() : system_clock::now();
    spdlog::details::log_msg msg(
        now, spdlog::source_loc{}, spdlog::string_view_t(target.data(), target.size()),
        to_spdlog(level), spdlog::string_view_t(message.data(), message.size()));
    sink_it_(msg);  // each sink writes, flushes, and reports its own failure
  }

 private:
  Clock clock_;
};

// The installed facility. Records above this level (or every record, at -1) are dropped with
// one comparison before anything else is looked at.
std::atomic<int> g_max_level{-1};
std::atomic<TargetLogger*> g_logger{nullptr};
std::mutex g_install_mu;
// Keeps every facility ever installed alive: a writer on another thread may still hold the
// pointer it loaded when a test swaps facilities.
std::vector<std::shared_ptr<TargetLogger>> g_installed;

// Absent, or not valid Unicode, "APPDATA" leaves the log under the current folder.
std::filesystem::path log_base_folder() {
  std::optional<std::filesystem::path> folder = os::app_data_folder();
  if (!folder) return ".";
  return *std::move(folder);
}

std::string log_file_name(system_clock::time_point now) {
  std::tm tm = os::local_time_of(system_clock::to_time_t(now));
  char name[40];
  std::strftime(name, sizeof name, "vantrel_%Y%m%d.log", &tm);
  return name;
}

// The log names orders and printers, so the folders made for it are the user's alone. A folder
// that already exists keeps its mode: the user may have chosen it.
void create_private_folders(const std::filesystem::path& folder, std::error_code& ec) {
  std::vector<std::filesystem::path> missing;
  for (auto p = folder; !p.empty() && !std::filesystem::exists(p, ec); p = p.parent_path()) {
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  ec.clear();
  std::filesystem::create_directories(folder, ec);
  if (ec) return;
  for (const auto& p : missing) {
    std::filesystem::permissions(p, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, ec);
    if (ec) return;
  }
}

}  // namespace

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Error:
      return "ERROR";
    case Level::Warn:
      return "WARN";
    case Level::Info:
      return "INFO";
    case Level::Debug:
      return "DEBUG";
    case Level::Trace:
      return "TRACE";
  }
  return "INFO";
}

std::string format_log_line(system_clock::time_point time, std::string_view target, Level level,
                            std::string_view message) {
  auto secs = std::chrono::floor<std::chrono::seconds>(time);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time - secs).count();
  std::tm tm = os::local_time_of(system_clock::to_time_t(secs));
  char stamp[40];
  std::size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
  char millis[8];
  std::snprintf(millis, sizeof millis, ".%03d", static_cast<int>(ms));
  std::string line;
  line.reserve(n + 4 + target.size() + message.size() + 12);
  line.append(stamp, n).append(millis).append("[").append(target).append("][");
  line.append(level_name(level)).append("] ").append(message).append("\n");
  return line;
}

void write(Level level, std::string_view target, std::string_view message) {
  if (static_cast<int>(level) > g_max_level.load(std::memory_order_relaxed)) return;
  TargetLogger* logger = g_logger.load(std::memory_order_acquire);
  if (logger) logger->write_record(level, target, message);
}

std::filesystem::path get_log_folder() {
  return log_base_folder() / "Vantrel" / "logs";
}

std::filesystem::path get_log_file_path() {
  return get_log_folder() / log_file_name(system_clock::now());
}

Status install(const std::filesystem::path& log_file, Clock clock) {
  std::lock_guard lock(g_install_mu);
  auto file = AppendFileSink::open(log_file);
  if (!file) return err(file.error());
  auto logger = std::make_shared<TargetLogger>(
      spdlog::sinks_init_list{std::make_shared<ConsoleSink>(), *file}, std::move(clock));
  logger->set_formatter(std::make_unique<LineFormatter>());
  logger->set_level(spdlog::level::debug);
  logger->flush_on(spdlog::level::off);  // the sinks flush every line themselves
  logger->set_error_handler([](const std::string& what) {
    std::fprintf(stderr, "❌ 日志输出失败: %s\n", what.c_str());
    std::fflush(stderr);
  });
  try {
    spdlog::register_logger(logger);
  } catch (const spdlog::spdlog_ex& e) {
    return err(e.what());
  }
  spdlog::set_level(spdlog::level::debug);
  g_installed.push_back(logger);
  g_logger.store(logger.get(), std::memory_order_release);
  g_max_level.store(static_cast<int>(Level::Debug), std::memory_order_release);
  return {};
}

void uninstall_for_tests() {
  std::lock_guard lock(g_install_mu);
  g_max_level.store(-1);
  g_logger.store(nullptr);
  spdlog::drop(std::string(kOwnTarget));
}

Status setup_logging() {
  std::filesystem::path folder = get_log_folder();
  std::error_code ec;
  create_private_folders(folder, ec);
  if (ec) return err(ec.message());
  // The date is read once: the file of the day of start, whatever the clock does later.
  std::filesystem::path path = folder / log_file_name(system_clock::now());
  if (auto st = install(path); !st) return st;
  info("🚀 Vantrel启动");
  info("📝 日志文件位置: " + display_path(path));
  return {};
}

}  // namespace vantrel::logging
