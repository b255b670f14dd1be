// Showing a folder in the desktop's file manager.
#pragma once

#include <filesystem>
#include <memory>

#include "common/result.h"

namespace vantrel::os {

class FileManager {
 public:
  virtual ~FileManager() = default;
  // Starts the file manager on `folder` (passed as one argument, never through a shell) and
  // does not wait for it. The error text is the system's reason the program did not start.
  virtual Status open_folder(const std::filesystem::path& folder) = 0;
};

// This platform's implementation.
std::shared_ptr<FileManager> make_file_manager();

}  // namespace vantrel::os
