// Windows: a random name created with CREATE_NEW, so an existing file is never reused.
#include <windows.h>

#include <random>
#include <string>

#include "os/print_tool_temp_file.h"
#include "os/print_tool_windows_error.h"

namespace vantrel::os {

namespace {
constexpr const char* kPrefix = "vantrel-print-";
constexpr const char* kSuffix = ".bin";

// Six characters from the 36 lowercase letters and digits stand where pattern() has its X's.
std::string random_part() {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device rd;
  std::string out;
  // sizeof kChars counts the terminating null, hence the minus one: the indexes run from 0 to 35.
  for (int i = 0; i < 6; ++i) out += kChars[rd() % (sizeof kChars - 1)];
  return out;
}
}  // namespace

std::filesystem::path TempPrintFile::pattern(const std::filesystem::path& folder) {
  return folder / (std::string(kPrefix) + "XXXXXX" + kSuffix);
}

Result<TempPrintFile> TempPrintFile::create(const std::filesystem::path& folder,
                                            std::span<const std::uint8_t> bytes) {
  // Up to 100 names are tried; only a name that already exists leads to another try, and any other
  // error ends the call at once.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path path = folder / (std::string(kPrefix) + random_part() + kSuffix);
    // CREATE_NEW fails rather than opening an existing file, and share mode 0 keeps others from
    // opening it while it is written.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      DWORD code = GetLastError();
      if (code == ERROR_FILE_EXISTS) continue;
      return err(windows_error_text(code));
    }
    TempPrintFile file{path};
    std::size_t done = 0;
    while (done < bytes.size()) {
      // WriteFile takes a DWORD count, so the bytes go out in pieces of at most 1 GiB (1u << 30).
      DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
      DWORD wrote = 0;
      // A write that reports success but took nothing counts as a failure, so the loop cannot
      // spin.
      if (!WriteFile(h, bytes.data() + done, chunk, &wrote, nullptr) || wrote == 0) {
        DWORD code = GetLastError();
        CloseHandle(h);
        return err(windows_error_text(code));  // `file` removes what was made
      }
      done += wrote;
    }
    if (!CloseHandle(h)) return err(windows_error_text(GetLastError()));
    return file;
  }
  // Reached only when all 100 names already existed.
  return err(windows_error_text(ERROR_FILE_EXISTS));
}

}  // namespace vantrel::os
