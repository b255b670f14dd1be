// Windows Explorer on a folder: the folder is one quoted argument of the command line, so no
// character of the path can change the command; the process handles are closed at once.
#include <windows.h>

#include <string>

#include "os/file_manager.h"
#include "os/system_info_windows_text.h"

namespace vantrel::os {

namespace {

// Quotes one argument the way the C runtime's command-line parser reads it back.
std::wstring quote_argument(const std::wstring& arg) {
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"')
      out.append(backslashes * 2 + 1, L'\\');
    else
      out.append(backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, L'\\');
  out.push_back(L'"');
  return out;
}

class ExplorerFileManager final : public FileManager {
 public:
  Status open_folder(const std::filesystem::path& folder) override {
    std::wstring command_line = L"explorer " + quote_argument(folder.native());
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &si, &pi)) {
      return err(system_message(GetLastError()));
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return {};
  }
};

}  // namespace

std::shared_ptr<FileManager> make_file_manager() {
  return std::make_shared<ExplorerFileManager>();
}

}  // namespace vantrel::os
