// Windows: the interpreter `cmd` with "/C" and the command text
//   type "FILE" | print /D:"NAME"
// Between double quotes the interpreter takes & | < > ^ and blanks literally; a name or path
// holding a double quote, %, ! or a control character is refused before anything runs.
#include <windows.h>

#include <string>
#include <thread>

#include "os/print_tool.h"
#include "os/print_tool_windows_error.h"
#include "os/spooler_wide_text.h"

namespace vantrel::os {

namespace {

// Owns one Windows handle and closes it at destruction; both null and INVALID_HANDLE_VALUE count
// as empty, since CreatePipe and CreateFileW fail with different values.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() { reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  // Lets a creating call write the handle straight into the owner; a handle held before is not
  // closed.
  HANDLE* out() { return &h_; }
  void reset() {
    if (h_ && h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    h_ = nullptr;
  }

 private:
  HANDLE h_ = nullptr;
};

// Converts UTF-8 to the wide text the Windows calls take; this relies on wchar_t being 16 bits, as
// it is on Windows.
std::wstring wide(std::string_view text) {
  std::u16string u = utf8_to_utf16(text);
  return std::wstring(u.begin(), u.end());
}

// Reads until ReadFile fails or returns zero bytes, which happens once every write end of the pipe
// is closed.
std::string read_all(HANDLE pipe) {
  std::string out;
  char buf[4096];
  DWORD n = 0;
  while (ReadFile(pipe, buf, sizeof buf, &n, nullptr) && n > 0) out.append(buf, n);
  return out;
}

std::string failure(const char* step, DWORD code) {
  return std::string(step) + ": " + windows_error_text(code);
}

class CmdPrintTool final : public PrintTool {
 public:
  std::filesystem::path temp_folder() override {
    std::error_code ec;
    return std::filesystem::temp_directory_path(ec);
  }

  Result<ToolOutcome> print_file(const std::string& printer_name,
                                 const std::filesystem::path& file) override {
    // The path is taken as UTF-8 so that it is checked and quoted in the same encoding as the
    // printer name.
    const std::u8string path8 = file.u8string();
    const std::string path(path8.begin(), path8.end());
    if (auto s = check_print_tool_argument(printer_name, "printer name"); !s) return err(s.error());
    if (auto s = check_print_tool_argument(path, "file path"); !s) return err(s.error());

    // For the file C:\t\a.bin and the printer P the text is: type "C:\t\a.bin" | print /D:"P".
    const std::string command = "type \"" + path + "\" | print /D:\"" + printer_name + "\"";
    // With more than two quotes after /C, cmd drops only the first and the last one, so it runs
    // exactly the command text.
    std::wstring command_line = L"cmd.exe /C \"" + wide(command) + L"\"";

    // cmd.exe is started by its full path in the system directory, not looked up by name.
    wchar_t system_dir[MAX_PATH];
    UINT len = GetSystemDirectoryW(system_dir, MAX_PATH);
    // A result of MAX_PATH or more is the size needed, meaning the buffer was too small.
    if (len == 0 || len >= MAX_PATH) return err(failure("locate cmd.exe", GetLastError()));
    std::wstring cmd_exe = std::wstring(system_dir, len) + L"\\cmd.exe";

    // The pipes and NUL are made inheritable so that the child can take them as its standard
    // handles.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle out_r, out_w, err_r, err_w;
    if (!CreatePipe(out_r.out(), out_w.out(), &inherit, 0) ||
        !CreatePipe(err_r.out(), err_w.out(), &inherit, 0)) {
      return err(failure("create pipe", GetLastError()));
    }
    // Only the write ends go to the child; the parent's read ends are marked not inheritable.
    SetHandleInformation(out_r.get(), HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(err_r.get(), HANDLE_FLAG_INHERIT, 0);
    Handle nul(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                           OPEN_EXISTING, 0, nullptr));
    if (nul.get() == INVALID_HANDLE_VALUE) return err(failure("open NUL", GetLastError()));

    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = nul.get();
    si.hStdOutput = out_w.get();
    si.hStdError = err_w.get();
    PROCESS_INFORMATION pi{};
    // TRUE passes the inheritable handles to cmd, and CREATE_NO_WINDOW keeps a console window from
    // appearing.
    if (!CreateProcessW(cmd_exe.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi)) {
      return err(failure("start cmd", GetLastError()));
    }
    Handle process(pi.hProcess), thread(pi.hThread);
    // The parent's copies of the write ends are closed at once, so each pipe ends when cmd and its
    // children exit; otherwise read_all would never see the end.
    out_w.reset();
    err_w.reset();
    nul.reset();

    ToolOutcome outcome;
    // Standard error is read on a second thread while standard output is read here, so a child
    // filling one pipe is never stuck while the other is read.
    std::thread err_reader([&] { outcome.standard_error = read_all(err_r.get()); });
    outcome.standard_output = read_all(out_r.get());
    err_reader.join();
    if (WaitForSingleObject(process.get(), INFINITE) != WAIT_OBJECT_0) {
      return err(failure("wait for cmd", GetLastError()));
    }
    DWORD code = 0;
    if (!GetExitCodeProcess(process.get(), &code)) {
      return err(failure("read the exit code of cmd", GetLastError()));
    }
    outcome.exit_code = static_cast<int>(code);
    return outcome;
  }
};

}  // namespace

std::shared_ptr<PrintTool> make_system_print_tool() {
  return std::make_shared<CmdPrintTool>();
}

}  // namespace vantrel::os
