// The spooler on CUPS. A "document" is one CUPS job with one document: started with
// cupsCreateDestJob + cupsStartDestDocument, fed with cupsWriteRequestData, ended with
// cupsFinishDestDocument. RAW sends application/vnd.cups-raw, TEXT text/plain, and the driver's
// default lets CUPS detect the type. Pages do not exist in CUPS; they are tracked only so that
// the call sequence behaves as on other spoolers.
//
// CUPS judges a document only when it is finished, so a refused finish means the document was
// not taken. A format the queue does not list in document-format-supported is refused when the
// document starts, before any job exists, as a driver refuses a data type.
//
// Destinations are learned at discovery and kept until the next one; the first opening of a
// queue asks the scheduler once for the queue's attributes (its URI and formats). Looking a
// destination up again (lpoptions, a named lookup, every attribute of the queue) for each print
// would cost more than the job itself, so a later opening only asks whether the queue is still
// there, with one small request; a queue that is gone fails to open as a name the scheduler never
// knew does. A print job then sends Create-Job and Send-Document. A name discovery did not list
// is looked up when it is opened, and kept. Connections to the scheduler are kept between
// printers (a print run uses one) and dropped when the scheduler has closed them.
//
// The error code {e} in the printing texts is, here, the CUPS status of the failed call
// (cupsLastError(), an IPP status such as 1030 for client-error-not-found, 1282 for
// server-error-service-unavailable when the scheduler cannot be reached), kept as a number.
#include <cups/cups.h>
#include <poll.h>

#include <cstring>
#include <map>
#include <memory>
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

bool failed(ipp_status_t status) {
  return status > IPP_STATUS_OK_EVENTS_COMPLETE;
}

// The CUPS status of the failed call, or internal-error when CUPS recorded no error of its own.
ipp_status_t cups_failure() {
  ipp_status_t s = cupsLastError();
  return failed(s) ? s : IPP_STATUS_ERROR_INTERNAL;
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

// One queue as the program knows it: its destination and, once a document has been sent to it,
// its attributes and the document formats it takes.
class Destination {
 public:
  // Takes ownership of a destination array of one.
  explicit Destination(cups_dest_t* dest) : dest_(dest) {}
  ~Destination() {
    if (info_) cupsFreeDestInfo(info_);
    cupsFreeDests(1, dest_);
  }
  Destination(const Destination&) = delete;
  Destination& operator=(const Destination&) = delete;

  static std::shared_ptr<Destination> copy_of(const cups_dest_t& dest) {
    cups_dest_t* copy = nullptr;
    if (cupsCopyDest(const_cast<cups_dest_t*>(&dest), 0, &copy) != 1) return nullptr;
    return std::make_shared<Destination>(copy);
  }

  // Asks the scheduler for the queue's attributes the first time; false (with the CUPS status
  // recorded) when it cannot. After a success, info() and takes() never change.
  bool ensure_info(http_t* http) {
    std::lock_guard lock(mu_);
    if (info_) return true;
    cups_dinfo_t* info = cupsCopyDestInfo(http, dest_);
    if (!info) return fail(cups_failure());
    if (ipp_attribute_t* formats = cupsFindDestSupported(http, dest_, info, "document-format")) {
      for (int i = 0; i < ippGetCount(formats); ++i) {
        if (const char* f = ippGetString(formats, i, nullptr)) formats_.insert(f);
      }
    }
    info_ = info;
    return true;
  }

  bool has_info() {
    std::lock_guard lock(mu_);
    return info_ != nullptr;
  }
  cups_dest_t* dest() const { return dest_; }
  cups_dinfo_t* info() const { return info_; }
  // A queue that lists no formats is not second-guessed: the scheduler decides.
  bool takes(const char* format) const { return formats_.empty() || formats_.count(format) > 0; }

 private:
  std::mutex mu_;
  cups_dest_t* dest_;
  cups_dinfo_t* info_ = nullptr;
  std::set<std::string> formats_;
};

struct CupsPrinter {
  std::string name;
  std::shared_ptr<Destination> destination;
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
    for (CupsPrinter* p : open_) {
      if (p->http) httpClose(p->http);
      delete p;
    }
    for (http_t* http : idle_) httpClose(http);
  }

  std::uint32_t enum_printers_size() override {
    Dests dests;
    if (dests.count() == 0 && cupsLastError() == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE) {
      // No scheduler to ask is not "no printers": a size lets the second call report it.
      return sizeof(SpoolerPrinter);
    }
    std::uint32_t needed = 0;
    for (int i = 0; i < dests.count(); ++i) {
      if (dests[i].instance) continue;
      // Roughly what a record and its name take; only "zero means none" matters to callers.
      needed += static_cast<std::uint32_t>(sizeof(SpoolerPrinter) + std::strlen(dests[i].name) + 1);
    }
    return needed;
  }

  // CUPS hands over its own list, so there is no buffer that a change of printers between the
  // two calls could overflow: the second call simply answers the current list. What it learns
  // replaces every destination known so far.
  bool enum_printers(std::uint32_t, std::vector<SpoolerPrinter>& records) override {
    Dests dests;
    if (dests.count() == 0 && failed(cupsLastError())) return fail(cupsLastError());
    records.clear();
    std::map<std::string, std::shared_ptr<Destination>> learned;
    for (int i = 0; i < dests.count(); ++i) {
      if (dests[i].instance) continue;
      SpoolerPrinter rec;
      if (dests[i].name) {
        rec.name = std::string(dests[i].name);
        if (auto d = Destination::copy_of(dests[i])) learned.emplace(*rec.name, std::move(d));
      }
      rec.is_default = dests[i].is_default != 0;
      records.push_back(std::move(rec));
    }
    std::lock_guard lock(mu_);
    known_ = std::move(learned);
    return true;
  }

  bool open_printer(const std::string& name, SpoolerHandle& handle) override {
    if (name.empty() || name.find('\0') != std::string::npos) {
      return fail(IPP_STATUS_ERROR_NOT_FOUND);
    }
    http_t* http = take_connection();
    if (!http) return fail(IPP_STATUS_ERROR_SERVICE_UNAVAILABLE);
    std::shared_ptr<Destination> destination = known(name);
    // What was learned of a queue may be out of date: when the scheduler does not confirm the
    // queue, it is looked up afresh, and that lookup's answer decides.
    if (destination && destination->has_info() && !queue_exists(http, name)) {
      forget(name, destination);
      destination = nullptr;
    }
    if (!destination) {
      cups_dest_t* dest = cupsGetNamedDest(http, name.c_str(), nullptr);
      if (!dest) {
        ipp_status_t status = cups_failure();
        put_back(http);
        return fail(status);
      }
      destination = std::make_shared<Destination>(dest);
      remember(name, destination);
    }
    if (!destination->ensure_info(http)) {
      const std::uint32_t status = t_last_error;
      forget(name, destination);
      put_back(http);
      t_last_error = status;
      return false;
    }
    auto* p = new CupsPrinter{name, std::move(destination), http};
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
    const char* format = cups_format(type);
    if (!p->destination->takes(format)) {
      return fail(IPP_STATUS_ERROR_DOCUMENT_FORMAT_NOT_SUPPORTED), 0;
    }
    if (!p->http && !(p->http = take_connection())) {
      return fail(IPP_STATUS_ERROR_SERVICE_UNAVAILABLE), 0;
    }
    cups_dest_t* dest = p->destination->dest();
    cups_dinfo_t* info = p->destination->info();
    int job = 0;
    ipp_status_t created =
        cupsCreateDestJob(p->http, dest, info, &job, document_name.c_str(), 0, nullptr);
    if (failed(created) || job <= 0) {
      ipp_status_t status = failed(created) ? created : cups_failure();
      // A queue removed since it was learned is looked up afresh next time.
      if (status == IPP_STATUS_ERROR_NOT_FOUND) forget(p->name, p->destination);
      return fail(status), 0;
    }
    if (cupsStartDestDocument(p->http, dest, info, job, document_name.c_str(), format, 0, nullptr,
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
    ipp_status_t status =
        cupsFinishDestDocument(p->http, p->destination->dest(), p->destination->info());
    if (failed(status)) {
      abandon(*p, p->job_id);
      return fail(status);
    }
    p->job_id = 0;
    return true;
  }

  bool close_printer(SpoolerHandle handle) override {
    CupsPrinter* p = find(handle);
    if (!p) return fail(IPP_STATUS_ERROR_NOT_FOUND);
    {
      std::lock_guard lock(mu_);
      open_.erase(p);
    }
    // A document left open when the printer is closed is abandoned, never printed half-done.
    if (p->doc_open) {
      abandon(*p, p->job_id);
    }
    if (p->http) put_back(p->http);
    delete p;
    return true;
  }

  std::uint32_t last_error() override { return t_last_error; }

  bool judges_document_at_end() const override { return true; }

 private:
  // Keeps a few idle connections: enough for the print runs that overlap at most.
  static constexpr std::size_t kIdleConnections = 2;

  CupsPrinter* find(SpoolerHandle handle) {
    auto* p = reinterpret_cast<CupsPrinter*>(handle);
    std::lock_guard lock(mu_);
    return open_.count(p) ? p : nullptr;
  }

  // One Get-Printer-Attributes for a single small attribute: whether the scheduler still has a
  // printer or class of that name.
  static bool queue_exists(http_t* http, const std::string& name) {
    char uri[HTTP_MAX_URI];
    if (httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost",
                         ippPort(), "/printers/%s", name.c_str()) != HTTP_URI_STATUS_OK) {
      return false;
    }
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "printer-state");
    // cupsDoRequest takes the request; the answer is ours.
    std::unique_ptr<ipp_t, decltype(&ippDelete)> response(cupsDoRequest(http, request, "/"),
                                                          &ippDelete);
    return response && !failed(cupsLastError());
  }

  std::shared_ptr<Destination> known(const std::string& name) {
    std::lock_guard lock(mu_);
    auto it = known_.find(name);
    return it == known_.end() ? nullptr : it->second;
  }

  void remember(const std::string& name, std::shared_ptr<Destination> destination) {
    std::lock_guard lock(mu_);
    known_[name] = std::move(destination);
  }

  void forget(const std::string& name, const std::shared_ptr<Destination>& destination) {
    std::lock_guard lock(mu_);
    auto it = known_.find(name);
    if (it != known_.end() && it->second == destination) known_.erase(it);
  }

  // An idle connection the scheduler has not closed meanwhile, else a new one; null when the
  // scheduler cannot be reached.
  http_t* take_connection() {
    while (true) {
      http_t* http = nullptr;
      {
        std::lock_guard lock(mu_);
        if (idle_.empty()) break;
        http = idle_.back();
        idle_.pop_back();
      }
      // Nothing may arrive on an idle connection except the scheduler closing it.
      pollfd pfd{httpGetFd(http), POLLIN, 0};
      if (pfd.fd >= 0 && poll(&pfd, 1, 0) == 0) return http;
      httpClose(http);
    }
    return httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000,
                        nullptr);
  }

  // Only a connection between requests can serve again.
  void put_back(http_t* http) {
    if (httpGetState(http) == HTTP_STATE_WAITING) {
      std::lock_guard lock(mu_);
      if (idle_.size() < kIdleConnections) {
        idle_.push_back(http);
        return;
      }
    }
    httpClose(http);
  }

  // Cancels an unfinished job on another connection (the printer's may be mid-request) and
  // starts the printer's connection afresh for the next document.
  void abandon(CupsPrinter& p, int job) {
    if (p.http) httpClose(p.http);
    p.http = nullptr;
    if (http_t* http = take_connection()) {
      cupsCancelJob2(http, p.name.c_str(), job, 1);
      p.http = http;
    }
    p.job_id = 0;
    p.doc_open = false;
    p.page_open = false;
  }

  std::mutex mu_;
  std::set<CupsPrinter*> open_;
  std::map<std::string, std::shared_ptr<Destination>> known_;
  std::vector<http_t*> idle_;
};

}  // namespace

std::shared_ptr<Spooler> make_system_spooler() {
  return std::make_shared<CupsSpooler>();
}

}  // namespace vantrel::os
