// The log-file commands (read, describe, empty, show the day's log file) and the echo command.
// Each works on the path of the moment (logging::get_log_file_path) and keeps nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_table.h"
#include "common/result.h"
#include "json/json.h"

namespace vantrel {

namespace os {
class FileManager;
}

// Lines of a log text: cut after every LF, a CR right before that LF dropped, and a last piece
// without LF counted when it is not empty.
std::vector<std::string_view> split_log_lines(std::string_view text);

// The whole file, or its last `lines` lines joined by LF; "日志文件不存在" when it is missing.
Result<std::string> get_log_content(std::optional<std::uint64_t> lines);
// {log_file, log_dir, exists[, size[, modified]]}
Json get_log_info();
Result<std::string> clear_logs();
Result<std::string> open_log_folder(os::FileManager& file_manager);
std::string test_frontend_call(const std::string& message);

void register_log_commands(CommandTable& table);

}  // namespace vantrel
