// A scriptable spooler for tests: printers to list, any call failing with any code (for every
// printer or one), data types refused, short writes; every call is recorded, and the bytes of
// every document are kept.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "os/spooler.h"

namespace vantrel::test {

enum class SpoolCall { EnumSize, Enum, Open, StartDoc, StartPage, Write, EndPage, EndDoc, Close };

struct SpoolDocument {
  std::string printer;
  std::string document_name;
  os::SpoolDataType type = os::SpoolDataType::Raw;
  std::vector<std::uint8_t> bytes;
  bool ended = false;
};

class FakeSpooler : public os::Spooler {
 public:
  // The error code of opening a printer that is not listed (Windows' invalid printer name).
  static constexpr std::uint32_t kUnknownPrinter = 1801;

  void add_printer(std::string name, bool is_default = false);
  void add_nameless_record();
  // Replaces the size the first enumeration call reports (normally 0 only without records).
  void set_needed_size(std::uint32_t bytes);
  // `call` fails with `code` (for every printer, or only `printer`).
  void fail(SpoolCall call, std::uint32_t code, std::optional<std::string> printer = {});
  // Starting a document of `type` fails with `code`.
  void refuse_data_type(os::SpoolDataType type, std::uint32_t code,
                        std::optional<std::string> printer = {});
  // Every write takes at most this many bytes (0: a write that takes nothing).
  void limit_writes(std::uint32_t max_bytes);
  // Behaves as a spooler that judges a document only when it is ended (CUPS).
  void judge_documents_at_end(bool judges) { judges_at_end_ = judges; }

  // "open NAME", "start_doc DOCNAME 'TYPE'", "start_page", "write N", "end_page", "end_doc",
  // "close", "enum_size", "enum N"; failed calls end with " -> E".
  std::vector<std::string> calls() const;
  std::vector<SpoolDocument> documents() const;
  int open_handles() const;
  void clear_record();

  std::uint32_t enum_printers_size() override;
  bool enum_printers(std::uint32_t buffer_size, std::vector<os::SpoolerPrinter>& records) override;
  bool open_printer(const std::string& name, os::SpoolerHandle& handle) override;
  std::uint32_t start_doc(os::SpoolerHandle handle, const std::string& document_name,
                          os::SpoolDataType type) override;
  bool start_page(os::SpoolerHandle handle) override;
  bool write(os::SpoolerHandle handle, const std::uint8_t* data, std::uint32_t size,
             std::uint32_t& written) override;
  bool end_page(os::SpoolerHandle handle) override;
  bool end_doc(os::SpoolerHandle handle) override;
  bool close_printer(os::SpoolerHandle handle) override;
  std::uint32_t last_error() override;
  bool judges_document_at_end() const override { return judges_at_end_; }

 private:
  struct Rule {
    SpoolCall call;
    std::uint32_t code;
    std::optional<std::string> printer;
    std::optional<os::SpoolDataType> type;
  };
  struct Open {
    std::string printer;
    std::optional<std::size_t> document;  // index into documents_
  };

  std::optional<std::uint32_t> rule_for(SpoolCall call, const std::string& printer,
                                        std::optional<os::SpoolDataType> type = {}) const;
  bool record_failure(std::string line, std::uint32_t code);

  mutable std::mutex mu_;
  std::vector<os::SpoolerPrinter> printers_;
  std::optional<std::uint32_t> needed_;
  std::vector<Rule> rules_;
  std::optional<std::uint32_t> write_limit_;
  std::vector<std::string> calls_;
  std::vector<SpoolDocument> documents_;
  std::map<os::SpoolerHandle, Open> open_;
  os::SpoolerHandle next_handle_ = 0x1000;
  std::uint32_t next_job_ = 1;
  std::uint32_t last_error_ = 0;
  bool judges_at_end_ = false;
};

}  // namespace vantrel::test
