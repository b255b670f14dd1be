/*
 * Two spdlog sinks: one formats each message and hands the line without its trailing line feed to
 * console::write_line; the other appends formatted lines to an os::File, flushing after every
 * message and throwing spdlog_ex with the errno text when writing or flushing fails.
 */
#include "logging/log_sinks.h"

#include <cerrno>
#include <system_error>

#include "common/console.h"

namespace vantrel::logging {

namespace {

[[noreturn]] void throw_errno(const char* what) {
  throw spdlog::spdlog_ex(std::string(what) + ": " + std::generic_category().message(errno));
}

}  // namespace

void ConsoleSink::sink_it_(const spdlog::details::log_msg& msg) {
  spdlog::memory_buf_t line;
  formatter_->format(msg, line);
  std::string_view text(line.data(), line.size());
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  console::write_line(text);
}

Result<std::shared_ptr<AppendFileSink>> AppendFileSink::open(const std::filesystem::path& path) {
  // The log names orders and printers: a missing file is created readable by the user alone.
  auto file = os::open_for_append(path);
  if (!file) return err(file.error());
  return std::shared_ptr<AppendFileSink>(new AppendFileSink(std::move(file).value()));
}

void AppendFileSink::sink_it_(const spdlog::details::log_msg& msg) {
  spdlog::memory_buf_t line;
  formatter_->format(msg, line);
  std::FILE* f = file_.get();
  if (std::fwrite(line.data(), 1, line.size(), f) != line.size()) {
    // The stream's error indicator is sticky, so it is cleared before throwing to let the next
    // message try again.
    std::clearerr(f);
    throw_errno("写入日志文件失败");
  }
  if (std::fflush(f) != 0) {
    std::clearerr(f);
    throw_errno("刷新日志文件失败");
  }
}

}  // namespace vantrel::logging
