// Files opened as C streams by their path. Windows reaches every name only through its
// wide-character calls, so the narrow ones are not used there.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "common/result.h"

namespace vantrel::os {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The C runtime's description of an errno value. Its numbering is the runtime's own (on Windows
// not the system's), hence the generic category.
inline std::string errno_message(int code) {
  return std::generic_category().message(code);
}

// std::fopen's modes. The error is the C runtime's reason (errno_message).
Result<File> open_file(const std::filesystem::path& path, const char* mode);

// Opened for appending: created when missing, never truncated, and shared with other openers so
// they may read, empty or remove the file meanwhile. A file it creates is readable by the user
// alone where the system has such modes; an existing file keeps its own. The error is the
// system's reason.
Result<File> open_for_append(const std::filesystem::path& path);

}  // namespace vantrel::os
