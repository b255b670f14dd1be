// The one logging facility of the process: "%Y-%m-%d %H:%M:%S%.3f[target][LEVEL] message", DEBUG
// and above, console first and then the day's log file (append, flushed per line).
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace vantrel::logging {

enum class Level { Error, Warn, Info, Debug, Trace };

inline constexpr std::string_view kOwnTarget = "vantrel";

// Writes one record; does nothing for TRACE or while no facility is installed. Any thread.
void write(Level level, std::string_view target, std::string_view message);

inline void error(std::string_view m) {
  write(Level::Error, kOwnTarget, m);
}
inline void warn(std::string_view m) {
  write(Level::Warn, kOwnTarget, m);
}
inline void info(std::string_view m) {
  write(Level::Info, kOwnTarget, m);
}
inline void debug(std::string_view m) {
  write(Level::Debug, kOwnTarget, m);
}

// Today's log file path, computed afresh from APPDATA and the local date.
std::filesystem::path get_log_file_path();
// The log folder: APPDATA (or "." when unset or not valid Unicode), then Vantrel, then logs.
std::filesystem::path get_log_folder();

// Creates the log folder, opens the day's file for appending and installs the facility, then
// logs the two start lines. The error text is the system's message for the folder or file, or
// the facility's own when one is already installed; nothing is installed then.
Status setup_logging();

// "ERROR", "WARN", "INFO", "DEBUG", "TRACE".
std::string_view level_name(Level level);
// One line of the log (with its final line feed), `time` shown in local time.
std::string format_log_line(std::chrono::system_clock::time_point time, std::string_view target,
                            Level level, std::string_view message);

using Clock = std::function<std::chrono::system_clock::time_point()>;

// Installs the facility on an explicit file; `clock` (default: the system clock) stamps each
// record. setup_logging uses it; tests use it with a fixed clock.
Status install(const std::filesystem::path& log_file, Clock clock = {});
// Removes the installed facility so a test can install another; the program never calls it.
void uninstall_for_tests();

}  // namespace vantrel::logging
