// The spooler on Windows: the winspool calls by name. Names go to the spooler as UTF-16 with a
// terminating NUL; the last error is taken from GetLastError at once after a failed call.
#include <windows.h>
#include <winspool.h>

#include <vector>

#include "os/spooler.h"
#include "os/spooler_wide_text.h"

namespace vantrel::os {

namespace {

// Kept per thread, so another thread's call cannot overwrite a failure before last_error reads it
// on the failing thread; it stays zero until a call fails.
thread_local std::uint32_t t_last_error = 0;

// Reads GetLastError straight after the failed call and returns false, so each wrapper can end
// with `return fail();`.
bool fail() {
  t_last_error = static_cast<std::uint32_t>(GetLastError());
  return false;
}

constexpr DWORD kEnumFlags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;

std::wstring wide(std::string_view text) {
  std::u16string u = utf8_to_utf16(text);
  return std::wstring(u.begin(), u.end());
}

HANDLE as_handle(SpoolerHandle h) {
  return reinterpret_cast<HANDLE>(h);
}

class WinSpooler final : public Spooler {
 public:
  // Calls EnumPrintersW with no buffer only to learn how many bytes the level-2 records need; that
  // count is meant as the buffer_size for enum_printers.
  std::uint32_t enum_printers_size() override {
    DWORD needed = 0, count = 0;
    // Fails for want of a buffer when printers exist; only the size matters here.
    EnumPrintersW(kEnumFlags, nullptr, 2, nullptr, 0, &needed, &count);
    return needed;
  }

  bool enum_printers(std::uint32_t buffer_size, std::vector<SpoolerPrinter>& records) override {
    // A one-byte buffer keeps data() non-null when the size is zero, while the size given to the
    // spooler stays buffer_size.
    std::vector<BYTE> buffer(buffer_size == 0 ? 1 : buffer_size, 0);
    DWORD needed = 0, count = 0;
    if (!EnumPrintersW(kEnumFlags, nullptr, 2, buffer.data(), buffer_size, &needed, &count)) {
      return fail();
    }
    // Cleared only after the call succeeds, so a failed call leaves the caller's list as it was.
    records.clear();
    // The buffer starts with count PRINTER_INFO_2W records, and their strings point further into
    // the same buffer, so each name is copied out before the buffer is freed.
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
    for (DWORD i = 0; i < count; ++i) {
      SpoolerPrinter rec;
      if (info[i].pPrinterName) {
        const wchar_t* w = info[i].pPrinterName;
        // wchar_t is 16 bits on Windows, so the name's units can be read as char16_t.
        std::u16string name(reinterpret_cast<const char16_t*>(w), wcslen(w));
        rec.name = utf16_to_utf8(name);
      }
      rec.is_default = (info[i].Attributes & PRINTER_ATTRIBUTE_DEFAULT) != 0;
      records.push_back(std::move(rec));
    }
    return true;
  }

  bool open_printer(const std::string& name, SpoolerHandle& handle) override {
    // A NUL inside the name would silently open the printer named by its first part.
    if (name.find('\0') != std::string::npos) {
      t_last_error = ERROR_INVALID_PRINTER_NAME;
      return false;
    }
    std::wstring w = wide(name);
    HANDLE h = nullptr;
    if (!OpenPrinterW(w.data(), &h, nullptr)) return fail();
    handle = reinterpret_cast<SpoolerHandle>(h);
    return true;
  }

  std::uint32_t start_doc(SpoolerHandle handle, const std::string& document_name,
                          SpoolDataType type) override {
    std::wstring doc = wide(document_name);
    std::wstring data_type = wide(data_type_text(type));
    DOC_INFO_1W info{};
    info.pDocName = doc.data();
    info.pOutputFile = nullptr;
    // DriverDefault passes no datatype and leaves the choice to the spooler; every other type
    // passes its text from data_type_text.
    info.pDatatype = type == SpoolDataType::DriverDefault ? nullptr : data_type.data();
    DWORD job = StartDocPrinterW(as_handle(handle), 1, reinterpret_cast<LPBYTE>(&info));
    // A zero job id means failure: the error is recorded, and the zero is still returned to the
    // caller.
    if (job == 0) fail();
    return job;
  }

  bool start_page(SpoolerHandle handle) override {
    return StartPagePrinter(as_handle(handle)) ? true : fail();
  }

  bool write(SpoolerHandle handle, const std::uint8_t* data, std::uint32_t size,
             std::uint32_t& written) override {
    DWORD done = 0;
    // WritePrinter takes a non-const pointer; written is set even when the call fails, to the byte
    // count the call reports.
    BOOL ok = WritePrinter(as_handle(handle), const_cast<std::uint8_t*>(data), size, &done);
    written = done;
    return ok ? true : fail();
  }

  bool end_page(SpoolerHandle handle) override {
    return EndPagePrinter(as_handle(handle)) ? true : fail();
  }

  bool end_doc(SpoolerHandle handle) override {
    return EndDocPrinter(as_handle(handle)) ? true : fail();
  }

  bool close_printer(SpoolerHandle handle) override {
    return ClosePrinter(as_handle(handle)) ? true : fail();
  }

  std::uint32_t last_error() override { return t_last_error; }
};

}  // namespace

std::shared_ptr<Spooler> make_system_spooler() {
  return std::make_shared<WinSpooler>();
}

}  // namespace vantrel::os
