// Files opened as C streams by their path. Windows reaches every name only through its
// wide-character calls, so the narrow ones are not used there.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>

#include "common/result.h"

namespace vantrel::os {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// std::fopen's modes. The error is the C runtime's reason.
Result<File> open_file(const std::filesystem::path& path, const char* mode);

// Opened for appending: created when missing, never truncated, and shared with other openers so
// they may read, empty or remove the file meanwhile. A file it creates is readable by the user
// alone where the system has such modes; an existing file keeps its own. The error is the
// system's reason.
Result<File> open_for_append(const std::filesystem::path& path);

}  // namespace vantrel::os
