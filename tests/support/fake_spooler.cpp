/*
 * Simulates a print spooler in memory for tests. open_printer hands out handles from 0x1000
 * upward, start_doc adds a document, write appends bytes to it, end_doc marks it ended and
 * close_printer drops the handle. Every call takes the mutex, checks the scripted failure rules,
 * and adds a line to the call record; a failing call adds its line with " -> code", stores the
 * code for last_error and returns false or 0. Calls are expected in the order open, start_doc,
 * writes, end_doc, close on one handle; out of order, they fail with code 6 or 1.
 */
#include "fake_spooler.h"

#include <algorithm>

namespace vantrel::test {

void FakeSpooler::add_printer(std::string name, bool is_default) {
  std::lock_guard lock(mu_);
  printers_.push_back({std::move(name), is_default});
}

void FakeSpooler::add_nameless_record() {
  std::lock_guard lock(mu_);
  printers_.push_back({std::nullopt, false});
}

void FakeSpooler::set_needed_size(std::uint32_t bytes) {
  std::lock_guard lock(mu_);
  needed_ = bytes;
}

void FakeSpooler::fail(SpoolCall call, std::uint32_t code, std::optional<std::string> printer) {
  std::lock_guard lock(mu_);
  rules_.push_back({call, code, std::move(printer), std::nullopt});
}

void FakeSpooler::refuse_data_type(os::SpoolDataType type, std::uint32_t code,
                                   std::optional<std::string> printer) {
  std::lock_guard lock(mu_);
  rules_.push_back({SpoolCall::StartDoc, code, std::move(printer), type});
}

void FakeSpooler::limit_writes(std::uint32_t max_bytes) {
  std::lock_guard lock(mu_);
  write_limit_ = max_bytes;
}

std::vector<std::string> FakeSpooler::calls() const {
  std::lock_guard lock(mu_);
  return calls_;
}

std::vector<SpoolDocument> FakeSpooler::documents() const {
  std::lock_guard lock(mu_);
  return documents_;
}

int FakeSpooler::open_handles() const {
  std::lock_guard lock(mu_);
  return static_cast<int>(open_.size());
}

void FakeSpooler::clear_record() {
  std::lock_guard lock(mu_);
  calls_.clear();
  documents_.clear();
}

// The first matching rule in the order it was added wins, and a rule without a printer or type
// matches any; e.g. fail(Write, 5) followed by fail(Write, 7, "A") makes writes to "A" fail with
// 5. Type-limited rules can only match start_doc, the only caller that passes a type.
std::optional<std::uint32_t> FakeSpooler::rule_for(SpoolCall call, const std::string& printer,
                                                   std::optional<os::SpoolDataType> type) const {
  for (const Rule& r : rules_) {
    if (r.call != call) continue;
    if (r.printer && *r.printer != printer) continue;
    if (r.type && r.type != type) continue;
    return r.code;
  }
  return std::nullopt;
}

// Called with mu_ already held by the caller, so it takes no lock itself.
bool FakeSpooler::record_failure(std::string line, std::uint32_t code) {
  calls_.push_back(line + " -> " + std::to_string(code));
  last_error_ = code;
  return false;
}

// Not subject to any rule; without set_needed_size it reports 136 per listed record, so 0 when no
// printers are listed.
std::uint32_t FakeSpooler::enum_printers_size() {
  std::lock_guard lock(mu_);
  calls_.push_back("enum_size");
  if (needed_) return *needed_;
  return static_cast<std::uint32_t>(printers_.size() * 136);
}

// buffer_size only goes into the call record; it is never checked against the size reported.
bool FakeSpooler::enum_printers(std::uint32_t buffer_size,
                                std::vector<os::SpoolerPrinter>& records) {
  std::lock_guard lock(mu_);
  std::string line = "enum " + std::to_string(buffer_size);
  // Rules are matched against an empty printer name here, so a rule limited to a named printer
  // never fails enumeration.
  if (auto code = rule_for(SpoolCall::Enum, "")) return record_failure(line, *code);
  calls_.push_back(line);
  records = printers_;
  return true;
}

// A scripted failure wins over the existence check; an unlisted name fails with kUnknownPrinter. A
// nameless record never matches, because an empty optional compares unequal to every string.
bool FakeSpooler::open_printer(const std::string& name, os::SpoolerHandle& handle) {
  std::lock_guard lock(mu_);
  std::string line = "open " + name;
  if (auto code = rule_for(SpoolCall::Open, name)) return record_failure(line, *code);
  bool known = std::any_of(printers_.begin(), printers_.end(),
                           [&](const os::SpoolerPrinter& p) { return p.name == name; });
  if (!known) return record_failure(line, kUnknownPrinter);
  calls_.push_back(line);
  handle = next_handle_++;
  open_[handle] = Open{name, std::nullopt};
  return true;
}

// Returns a job number counting up from 1, or 0 on failure; the comma expressions record the
// failure and then yield 0.
std::uint32_t FakeSpooler::start_doc(os::SpoolerHandle handle, const std::string& document_name,
                                     os::SpoolDataType type) {
  std::lock_guard lock(mu_);
  std::string line =
      "start_doc " + document_name + " '" + std::string(os::data_type_text(type)) + "'";
  auto it = open_.find(handle);
  if (it == open_.end()) return record_failure(line, 6), 0;
  // A second start_doc on the same handle before end_doc fails with code 1 and leaves the first
  // document open.
  if (it->second.document) return record_failure(line, 1), 0;  // already in a document
  if (auto code = rule_for(SpoolCall::StartDoc, it->second.printer, type)) {
    return record_failure(line, *code), 0;
  }
  calls_.push_back(line);
  documents_.push_back({it->second.printer, document_name, type, {}, false});
  it->second.document = documents_.size() - 1;
  return next_job_++;
}

bool FakeSpooler::start_page(os::SpoolerHandle handle) {
  std::lock_guard lock(mu_);
  auto it = open_.find(handle);
  if (it == open_.end()) return record_failure("start_page", 6);
  if (auto code = rule_for(SpoolCall::StartPage, it->second.printer)) {
    return record_failure("start_page", *code);
  }
  calls_.push_back("start_page");
  return true;
}

// written is zeroed first, so it reads 0 on every failure; with limit_writes(4), a 10-byte write
// reports 4, keeps only the first 4 bytes and still returns true.
bool FakeSpooler::write(os::SpoolerHandle handle, const std::uint8_t* data, std::uint32_t size,
                        std::uint32_t& written) {
  std::lock_guard lock(mu_);
  written = 0;
  std::string line = "write " + std::to_string(size);
  auto it = open_.find(handle);
  if (it == open_.end() || !it->second.document) return record_failure(line, 6);
  if (auto code = rule_for(SpoolCall::Write, it->second.printer)) {
    return record_failure(line, *code);
  }
  calls_.push_back(line);
  written = write_limit_ ? std::min(size, *write_limit_) : size;
  auto& bytes = documents_[*it->second.document].bytes;
  bytes.insert(bytes.end(), data, data + written);
  return true;
}

bool FakeSpooler::end_page(os::SpoolerHandle handle) {
  std::lock_guard lock(mu_);
  auto it = open_.find(handle);
  if (it == open_.end()) return record_failure("end_page", 6);
  if (auto code = rule_for(SpoolCall::EndPage, it->second.printer)) {
    return record_failure("end_page", *code);
  }
  calls_.push_back("end_page");
  return true;
}

bool FakeSpooler::end_doc(os::SpoolerHandle handle) {
  std::lock_guard lock(mu_);
  auto it = open_.find(handle);
  if (it == open_.end() || !it->second.document) return record_failure("end_doc", 6);
  std::size_t doc = *it->second.document;
  // Cleared before the rule check, so after a scripted end_doc failure the document stays unended
  // in documents() yet the handle can start a new one.
  it->second.document.reset();  // a failed end still leaves no document open
  if (auto code = rule_for(SpoolCall::EndDoc, it->second.printer)) {
    return record_failure("end_doc", *code);
  }
  calls_.push_back("end_doc");
  documents_[doc].ended = true;
  return true;
}

bool FakeSpooler::close_printer(os::SpoolerHandle handle) {
  std::lock_guard lock(mu_);
  auto it = open_.find(handle);
  if (it == open_.end()) return record_failure("close", 6);
  std::string printer = it->second.printer;
  // Erased before the rule check, so a scripted close failure still frees the handle and lowers
  // open_handles().
  open_.erase(it);
  if (auto code = rule_for(SpoolCall::Close, printer)) return record_failure("close", *code);
  calls_.push_back("close");
  return true;
}

// Holds the code of the latest failure; successful calls leave it unchanged.
std::uint32_t FakeSpooler::last_error() {
  std::lock_guard lock(mu_);
  return last_error_;
}

}  // namespace vantrel::test
