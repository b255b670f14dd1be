// The command-line fallback's temporary file: a new file per print, created exclusively (so two
// fallback prints never share one), holding exactly the receipt bytes, removed when dropped.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "common/result.h"

namespace vantrel::os {

class TempPrintFile {
 public:
  // Where the file will be made: `folder` and a name whose random part is letters and digits
  // only, so checking this path checks the final one.
  static std::filesystem::path pattern(const std::filesystem::path& folder);

  // Creates the file and writes the bytes; the error is the system's description of the failed
  // step. A file that was created but not completely written is removed again.
  static Result<TempPrintFile> create(const std::filesystem::path& folder,
                                      std::span<const std::uint8_t> bytes);

  TempPrintFile(TempPrintFile&& other) noexcept : path_(std::move(other.path_)) {
    other.path_.clear();
  }
  TempPrintFile& operator=(TempPrintFile&&) = delete;
  TempPrintFile(const TempPrintFile&) = delete;
  ~TempPrintFile() { remove(); }

  const std::filesystem::path& path() const { return path_; }
  // Deletes the file now; a failure to delete is ignored.
  void remove() {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove(path_, ec);
    path_.clear();
  }

 private:
  explicit TempPrintFile(std::filesystem::path p) : path_(std::move(p)) {}
  std::filesystem::path path_;
};

}  // namespace vantrel::os
