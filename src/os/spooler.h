// The print spooler, shaped like the calls the printing code makes on it: enumerate the printers,
// open one, start a document with a data type (or none), start a page, write, end the page, end
// the document, close, and read the last error of the calling thread after a failed call.
// Implementations: CUPS on Linux (spooler_cups.cpp), winspool on Windows (spooler_windows.cpp),
// and a scriptable fake for tests (tests/support/fake_spooler.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::os {

// The data type named when a document starts; DriverDefault names none.
enum class SpoolDataType { Raw, Text, DriverDefault };

// "RAW", "TEXT", or the empty text for the driver's default.
std::string_view data_type_text(SpoolDataType type);

// One printer as the spooler lists it. The name is UTF-8; a record may carry none.
struct SpoolerPrinter {
  std::optional<std::string> name;
  bool is_default = false;
};

// An open printer; 0 is never a valid handle. Shown in texts as lowercase hex with 0x.
using SpoolerHandle = std::uintptr_t;

class Spooler {
 public:
  virtual ~Spooler() = default;

  // First enumeration call: the buffer size in bytes the records need (0: no printer). Its own
  // success is not reported.
  virtual std::uint32_t enum_printers_size() = 0;
  // Second enumeration call with a buffer of `buffer_size` bytes: fills `records` in the
  // spooler's order, or answers false (read last_error()).
  virtual bool enum_printers(std::uint32_t buffer_size, std::vector<SpoolerPrinter>& records) = 0;

  // Opens a printer by name with no defaults; false on failure.
  virtual bool open_printer(const std::string& name, SpoolerHandle& handle) = 0;
  // Starts a document; answers the job number, 0 on failure.
  virtual std::uint32_t start_doc(SpoolerHandle handle, const std::string& document_name,
                                  SpoolDataType type) = 0;
  virtual bool start_page(SpoolerHandle handle) = 0;
  // Writes `size` bytes; `written` receives the count the spooler took.
  virtual bool write(SpoolerHandle handle, const std::uint8_t* data, std::uint32_t size,
                     std::uint32_t& written) = 0;
  virtual bool end_page(SpoolerHandle handle) = 0;
  virtual bool end_doc(SpoolerHandle handle) = 0;
  virtual bool close_printer(SpoolerHandle handle) = 0;

  // The calling thread's error code of the last failed call; read at once after the failure.
  virtual std::uint32_t last_error() = 0;

  // Whether the spooler judges a document only when it is ended, so that a refused end_doc
  // means the document was not taken (CUPS); elsewhere the data is taken when it is written and
  // a failure to end the document is only reported.
  virtual bool judges_document_at_end() const { return false; }
};

// The spooler of the platform the program was built for.
std::shared_ptr<Spooler> make_system_spooler();

// "0x" followed by the handle in lowercase hexadecimal.
std::string format_handle(SpoolerHandle handle);

// Closes the printer when it goes out of scope unless closed explicitly first, so no path can
// leave a handle open.
class OpenedPrinter {
 public:
  OpenedPrinter(Spooler& spooler, SpoolerHandle handle) : spooler_(&spooler), handle_(handle) {}
  ~OpenedPrinter() { close(); }
  OpenedPrinter(const OpenedPrinter&) = delete;
  OpenedPrinter& operator=(const OpenedPrinter&) = delete;

  SpoolerHandle handle() const { return handle_; }
  void close() {
    if (handle_ != 0) spooler_->close_printer(handle_);
    handle_ = 0;
  }

 private:
  Spooler* spooler_;
  SpoolerHandle handle_;
};

}  // namespace vantrel::os
