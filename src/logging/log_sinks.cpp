#include "logging/log_sinks.h"

#include <cerrno>
#include <system_error>

#include "common/console.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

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
#ifdef _WIN32
  HANDLE h = CreateFileW(path.c_str(), FILE_APPEND_DATA,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return err(std::system_category().message(GetLastError()));
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_APPEND | _O_BINARY);
  if (fd == -1) {
    CloseHandle(h);
    return err(std::generic_category().message(errno));
  }
  std::FILE* f = _fdopen(fd, "ab");
  if (!f) {
    _close(fd);
    return err(std::generic_category().message(errno));
  }
#else
  // Created readable by the user alone (it names orders and printers); an existing file keeps
  // its mode.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd == -1) return err(std::generic_category().message(errno));
  std::FILE* f = ::fdopen(fd, "a");
  if (!f) {
    int saved = errno;
    ::close(fd);
    return err(std::generic_category().message(saved));
  }
#endif
  return std::shared_ptr<AppendFileSink>(new AppendFileSink(std::unique_ptr<std::FILE, Closer>(f)));
}

void AppendFileSink::sink_it_(const spdlog::details::log_msg& msg) {
  spdlog::memory_buf_t line;
  formatter_->format(msg, line);
  std::FILE* f = file_.get();
  if (std::fwrite(line.data(), 1, line.size(), f) != line.size()) {
    std::clearerr(f);
    throw_errno("写入日志文件失败");
  }
  if (std::fflush(f) != 0) {
    std::clearerr(f);
    throw_errno("刷新日志文件失败");
  }
}

}  // namespace vantrel::logging
