// The spooler on CUPS. A "document" is one CUPS job with one document: started with
// cupsCreateJob + cupsStartDocument, fed with cupsWriteRequestData, ended with
// cupsFinishDocument. RAW sends application/vnd.cups-raw, TEXT text/plain, and the driver's
// default lets CUPS detect the type. Pages do not exist in CUPS; they are tracked only so that
// the call sequence behaves as on other spoolers.
//
// The error code {e} in the printing texts is, here, the CUPS status of the failed call
// (cupsLastError(), an IPP status such as 1030 for client-error-not-found), kept as a number.
#include <cups/cups.h>

#include <cstring>
#include <mutex>
#include <set>

#include "os/spooler.h"

namespace vantrel::os {

namespace {

thread_local std::uint32_t t_last_error = 0;

bool fail(ipp_status_t status) {
  t_last_error = static_cast<std::uint32_t>(status);
  return false;
}

// The CUPS status of the failed call, or internal-error when CUPS recorded no error of its own.
ipp_status_t cups_failure() {
  ipp_status_t s = cupsLastError();
  return s > IPP_STATUS_OK_EVENTS_COMPLETE ? s : IPP_STATUS_ERROR_INTERNAL;
}

const char* cups_format(SpoolDataType type) {
  switch (type) {
    case SpoolDataType::Raw:
      return CUPS_FORMAT_RAW;
    case SpoolDataType::Text:
      return CUPS_FORMAT_TEXT;
    case SpoolDataType::DriverDefault:
      return CUPS_FORMAT_AUTO;
  }
  return CUPS_FORMAT_AUTO;
}

http_t* connect_server() {
  return httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000,
                      nullptr);
}

// The destinations of the server and the user's defaults; instances ("queue/instance") are
// views of one queue and are not separate printers.
class Dests {
 public:
  Dests() : count_(cupsGetDests2(CUPS_HTTP_DEFAULT, &dests_)) {}
  ~Dests() { cupsFreeDests(count_, dests_); }
  Dests(const Dests&) = delete;
  Dests& operator=(const Dests&) = delete;

  int count() const { return count_; }
  const cups_dest_t& operator[](int i) const { return dests_[i]; }

 private:
  cups_dest_t* dests_ = nullptr;
  int count_;
};

struct CupsPrinter {
  std::string name;
  http_t* http = nullptr;
  int job_id = 0;
  bool doc_open = false;
  bool page_open = false;
  bool write_failed = false;
};

class CupsSpooler final : public Spooler {
 public:
  ~CupsSpooler() override {
    std::lock_guard lock(mu_);
    for (CupsPrinter* p : open_) release(p);
  }

  std::uint32_t enum_printers_size() override {
    Dests dests;
    std::uint32_t needed = 0;
    for (int i = 0; i < dests.count(); ++i) {
      if (dests[i].instance) continue;
      // Roughly what a record and its name take; only "zero means none" matters to callers.
      needed += static_cast<std::uint32_t>(sizeof(SpoolerPrinter) + std::strlen(dests[i].name) + 1);
    }
    return needed;
  }

  // CUPS hands over its own list, so there is no buffer that a change of printers between the
  // two calls could overflow: the second call simply answers the current list.
  bool enum_printers(std::uint32_t, std::vector<SpoolerPrinter>& records) override {
    Dests dests;
    if (dests.count() == 0 && cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
      return fail(cupsLastError());
    }
    records.clear();
    for (int i = 0; i < dests.count(); ++i) {
      if (dests[i].instance) continue;
      SpoolerPrinter rec;
      if (dests[i].name) rec.name = std::string(dests[i].name);
      rec.is_default = dests[i].is_default != 0;
      records.push_back(std::move(rec));
    }
    return true;
  }

  bool open_printer(const std::string& name, SpoolerHandle& handle) override {
    if (name.empty() || name.find('\0') != std::string::npos) {
      return fail(IPP_STATUS_ERROR_NOT_FOUND);
    }
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.c_str(), nullptr);
    if (!dest) return fail(cups_failure());
    cupsFreeDests(1, dest);
    http_t* http = connect_server();
    if (!http) return fail(cups_failure());
    auto* p = new CupsPrinter{name, http};
    {
      std::lock_guard lock(mu_);
      open_.insert(p);
    }
    handle = reinterpret_cast<SpoolerHandle>(p);
    return true;
  }

  std::uint32_t start_doc(SpoolerHandle handle, const std::string& document_name,
                          SpoolDataType type) override {
    CupsPrinter* p = find(handle);
    if (!p) return fail(IPP_STATUS_ERROR_NOT_FOUND), 0;
    if (p->doc_open) return fail(IPP_STATUS_ERROR_NOT_POSSIBLE), 0;
    int job = cupsCreateJob(p->http, p->name.c_str(), document_name.c_str(), 0, nullptr);
    if (job <= 0) return fail(cups_failure()), 0;
    if (cupsStartDocument(p->http, p->name.c_str(), job, document_name.c_str(), cups_format(type),
                          1) != HTTP_STATUS_CONTINUE) {
      ipp_status_t status = cups_failure();
      abandon(*p, job);
      return fail(status), 0;
    }
    p->job_id = job;
    p->doc_open = true;
    p->write_failed = false;
    return static_cast<std::uint32_t>(job);
  }

  bool start_page(SpoolerHandle handle) override {
    CupsPrinter* p = find(handle);
    if (!p) return fail(IPP_STATUS_ERROR_NOT_FOUND);
    if (!p->doc_open || p->page_open) return fail(IPP_STATUS_ERROR_NOT_POSSIBLE);
    p->page_open = true;
    return true;
  }

  bool write(SpoolerHandle handle, const std::uint8_t* data, std::uint32_t size,
             std::uint32_t& written) override {
    written = 0;
    CupsPrinter* p = find(handle);
    if (!p) return fail(IPP_STATUS_ERROR_NOT_FOUND);
    if (!p->doc_open || p->write_failed) return fail(IPP_STATUS_ERROR_NOT_POSSIBLE);
    if (cupsWriteRequestData(p->http, reinterpret_cast<const char*>(data), size) !=
        HTTP_STATUS_CONTINUE) {
      p->write_failed = true;
      return fail(cups_failure());
    }
    written = size;
    return true;
  }

  bool end_page(SpoolerHandle handle) override {
    CupsPrinter* p = find(handle);
    if (!p) return fail(IPP_STATUS_ERROR_NOT_FOUND);
    if (!p->page_open) return fail(IPP_STATUS_ERROR_NOT_POSSIBLE);
    p->page_open = false;
    return true;
  }

  bool end_doc(SpoolerHandle handle) override {
    CupsPrinter* p = find(handle);
    if (!p) return fail(IPP_STATUS_ERROR_NOT_FOUND);
    if (!p->doc_open) return fail(IPP_STATUS_ERROR_NOT_POSSIBLE);
    p->doc_open = false;
    p->page_open = false;
    if (p->write_failed) {
      // Finishing would print a cut-off receipt; the caller prints it whole another way.
      abandon(*p, p->job_id);
      return true;
    }
    ipp_status_t status = cupsFinishDocument(p->http, p->name.c_str());
    if (status > IPP_STATUS_OK_EVENTS_COMPLETE) {
      abandon(*p, p->job_id);
      return fail(status);
    }
    return true;
  }

  bool close_printer(SpoolerHandle handle) override {
    CupsPrinter* p = find(handle);
    if (!p) return fail(IPP_STATUS_ERROR_NOT_FOUND);
    std::lock_guard lock(mu_);
    open_.erase(p);
    release(p);
    return true;
  }

  std::uint32_t last_error() override { return t_last_error; }

 private:
  CupsPrinter* find(SpoolerHandle handle) {
    auto* p = reinterpret_cast<CupsPrinter*>(handle);
    std::lock_guard lock(mu_);
    return open_.count(p) ? p : nullptr;
  }

  // Cancels an unfinished job on a connection of its own (the printer's connection may be
  // mid-request) and starts the printer's connection afresh for the next document.
  void abandon(CupsPrinter& p, int job) {
    httpClose(p.http);
    cupsCancelJob2(CUPS_HTTP_DEFAULT, p.name.c_str(), job, 1);
    p.http = connect_server();
    p.job_id = 0;
  }

  // A document left open when the printer is closed is abandoned, never printed half-done.
  void release(CupsPrinter* p) {
    if (p->doc_open) cupsCancelJob2(CUPS_HTTP_DEFAULT, p->name.c_str(), p->job_id, 1);
    if (p->http) httpClose(p->http);
    delete p;
  }

  std::mutex mu_;
  std::set<CupsPrinter*> open_;
};

}  // namespace

std::shared_ptr<Spooler> make_system_spooler() {
  return std::make_shared<CupsSpooler>();
}

}  // namespace vantrel::os
