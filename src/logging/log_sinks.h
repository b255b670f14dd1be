// The facility's two outputs. Each writes a whole line and flushes it under its own lock.
#pragma once

#include <spdlog/sinks/base_sink.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>

#include "common/result.h"
#include "os/file_open.h"

namespace vantrel::logging {

// Standard output, shared with console::write_line so a log line never splits a console line.
class ConsoleSink final : public spdlog::sinks::base_sink<std::mutex> {
 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override;
  void flush_() override {}
};

// The day's log file, opened for appending (created when missing, never truncated) and shared
// with other openers, so the log commands may read, empty or remove it meanwhile.
class AppendFileSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  static Result<std::shared_ptr<AppendFileSink>> open(const std::filesystem::path& path);

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override;
  void flush_() override {}

 private:
  explicit AppendFileSink(os::File file) : file_(std::move(file)) {}
  os::File file_;
};

}  // namespace vantrel::logging
