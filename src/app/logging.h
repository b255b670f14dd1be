// The one logging facility of the process: "%Y-%m-%d %H:%M:%S%.3f[target][LEVEL] message", DEBUG
// and above, console first and then the day's log file (append, flushed per line).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"

namespace vantrel::logging {

enum class Level { Error, Warn, Info, Debug, Trace };

inline constexpr std::string_view kOwnTarget = "vantrel";

// Writes one record; does nothing for TRACE or while no facility is installed. Any thread.
void write(Level level, std::string_view target, std::string_view message);

inline void error(std::string_view m) { write(Level::Error, kOwnTarget, m); }
inline void warn(std::string_view m) { write(Level::Warn, kOwnTarget, m); }
inline void info(std::string_view m) { write(Level::Info, kOwnTarget, m); }
inline void debug(std::string_view m) { write(Level::Debug, kOwnTarget, m); }

// Today's log file path, computed afresh from APPDATA and the local date.
std::filesystem::path get_log_file_path();

}  // namespace vantrel::logging
