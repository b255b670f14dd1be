#include "app/log_commands.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "commands/command_args.h"
#include "common/console.h"
#include "common/utf8.h"
#include "logging/display_text.h"
#include "logging/logging.h"
#include "os/file_manager.h"
#include "os/file_open.h"

namespace vantrel {

namespace fs = std::filesystem;

namespace {

Result<std::string> read_whole_file(const fs::path& path) {
  auto opened = os::open_file(path, "rb");
  if (!opened) return err(opened.error());
  std::FILE* f = opened->get();
  std::string text;
  char buf[64 * 1024];
  for (;;) {
    std::size_t n = std::fread(buf, 1, sizeof buf, f);
    text.append(buf, n);
    if (n < sizeof buf) break;
  }
  if (std::ferror(f)) return err(os::errno_message(errno));
  if (!is_valid_utf8(text)) return err(std::string("stream did not contain valid UTF-8"));
  return text;
}

bool metadata_readable(const fs::path& path) {
  std::error_code ec;
  fs::file_status st = fs::status(path, ec);
  return !ec && fs::exists(st);
}

std::string folder_of(const fs::path& path) {
  fs::path dir = path.parent_path();
  return dir.empty() ? std::string(".") : display_path(dir);
}

}  // namespace

std::vector<std::string_view> split_log_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    std::string_view line = text.substr(start, lf - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = lf + 1;
  }
  return lines;
}

Result<std::string> get_log_content(std::optional<std::uint64_t> lines) {
  fs::path path = logging::get_log_file_path();
  std::string shown = display_path(path);
  logging::info("📖 [LOG] 请求读取日志文件: " + shown);
  if (!metadata_readable(path)) {
    logging::warn("⚠️ [LOG] 日志文件不存在: " + shown);
    return std::string("日志文件不存在");
  }
  auto text = read_whole_file(path);
  if (!text) {
    logging::error("❌ [LOG] 读取日志文件失败: " + text.error());
    return err("读取日志文件失败: " + text.error());
  }
  std::vector<std::string_view> all = split_log_lines(*text);
  logging::info("📖 [LOG] 成功读取日志文件，总行数: " + std::to_string(all.size()));
  if (!lines) return std::move(text).value();
  std::size_t keep = *lines < all.size() ? static_cast<std::size_t>(*lines) : all.size();
  std::string out;
  std::size_t first = all.size() - keep;
  for (std::size_t i = first; i < all.size(); ++i) {
    if (i > first) out += '\n';
    out.append(all[i]);
  }
  logging::info("📖 [LOG] 返回最后 " + std::to_string(keep) + " 行日志");
  return out;
}

Json get_log_info() {
  fs::path path = logging::get_log_file_path();
  logging::info("ℹ️ [LOG] 获取日志信息");
  Json info = Json::object();
  info["log_file"] = display_path(path);
  info["log_dir"] = folder_of(path);
  std::error_code ec;
  fs::file_status st = fs::status(path, ec);
  bool exists = !ec && fs::exists(st);
  info["exists"] = exists;
  if (!exists) return info;
  std::uintmax_t size = fs::is_regular_file(st) ? fs::file_size(path, ec) : 0;
  info["size"] = static_cast<std::uint64_t>(ec ? 0 : size);
  auto written = fs::last_write_time(path, ec);
  if (!ec) {
    auto since_epoch = std::chrono::file_clock::to_sys(written).time_since_epoch();
    if (since_epoch.count() >= 0) {
      info["modified"] = static_cast<std::uint64_t>(
          std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count());
    }
  }
  return info;
}

Result<std::string> clear_logs() {
  fs::path path = logging::get_log_file_path();
  logging::info("🗑️ [LOG] 请求清空日志文件");
  auto f = os::open_file(path, "wb");
  if (!f) {
    logging::error("❌ [LOG] 清空日志文件失败: " + f.error());
    return err("清空日志文件失败: " + f.error());
  }
  f->reset();
  logging::info("✅ [LOG] 日志文件已清空");
  return std::string("日志文件已清空");
}

Result<std::string> open_log_folder(os::FileManager& file_manager) {
  fs::path path = logging::get_log_file_path();
  fs::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  logging::info("📂 [LOG] 请求打开日志文件夹: " + display_path(dir));
  Status started = file_manager.open_folder(dir);
  if (!started) {
    logging::error("❌ [LOG] 打开日志文件夹失败: " + started.error());
    return err("打开文件夹失败: " + started.error());
  }
  logging::info("✅ [LOG] 成功打开日志文件夹");
  return std::string("已打开日志文件夹");
}

std::string test_frontend_call(const std::string& message) {
  console::write_line("🧪 [FRONTEND_TEST] 收到前端调用: " + message);
  return "后端成功接收到: " + message;
}

namespace {

runtime::Task<Result<Json>> handle_get_log_content(const Json& args, const CommandEnv& env) {
  auto lines = read_optional_count_arg(env.command, "lines", args);
  if (!lines) co_return err(lines.error());
  auto text = get_log_content(*lines);
  if (!text) co_return err(text.error());
  co_return Json(std::move(text).value());
}

runtime::Task<Result<Json>> handle_get_log_info(const Json&, const CommandEnv&) {
  co_return get_log_info();
}

runtime::Task<Result<Json>> handle_clear_logs(const Json&, const CommandEnv&) {
  auto text = clear_logs();
  if (!text) co_return err(text.error());
  co_return Json(std::move(text).value());
}

runtime::Task<Result<Json>> handle_open_log_folder(const Json&, const CommandEnv& env) {
  if (!env.services || !env.services->file_manager) {
    throw ProgrammingError("no file manager registered for command `" + env.command + "`");
  }
  auto text = open_log_folder(*env.services->file_manager);
  if (!text) co_return err(text.error());
  co_return Json(std::move(text).value());
}

runtime::Task<Result<Json>> handle_test_frontend_call(const Json& args, const CommandEnv& env) {
  auto message = read_text_arg(env.command, "message", args);
  if (!message) co_return err(message.error());
  co_return Json(test_frontend_call(*message));
}

}  // namespace

void register_log_commands(CommandTable& table) {
  table.add("get_log_content", handle_get_log_content);
  table.add("get_log_info", handle_get_log_info);
  table.add("clear_logs", handle_clear_logs);
  table.add("open_log_folder", handle_open_log_folder);
  table.add("test_frontend_call", handle_test_frontend_call);
}

}  // namespace vantrel
