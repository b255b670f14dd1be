// What the fault road watches from outside the program it runs: the program's console lines, the
// receipts that come out of the capture queues (which order, which queue, when, whole or not),
// the resident memory of the web process, and the command-line tools that make print server
// faults.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vantrel::bench {

using Clock = std::chrono::steady_clock;

// The process's standard output (where the program writes its console), taken over for the run:
// every line goes to a file, and lines holding one of the watched texts are counted, so that a
// scenario can say which failures the program met.
class ConsoleTap {
 public:
  ConsoleTap(const std::filesystem::path& file, std::vector<std::string> watched);
  // Puts /dev/null in place of standard output and ends the reader.
  ~ConsoleTap();
  ConsoleTap(const ConsoleTap&) = delete;
  ConsoleTap& operator=(const ConsoleTap&) = delete;
  bool ok() const { return reader_.joinable(); }

  // Lines seen so far that held each watched text.
  std::map<std::string, std::size_t> counts() const;

 private:
  void read(int fd, const std::filesystem::path& file);

  std::vector<std::string> watched_;
  mutable std::mutex mu_;
  std::map<std::string, std::size_t> counts_;
  std::atomic<bool> stopping_{false};
  std::thread reader_;
};

// Receipts complete in the capture queues (the capture backend renames each into place once
// written), told apart by the order id they hold.
class ReceiptWatch {
 public:
  ReceiptWatch(const std::filesystem::path& capture_root, std::vector<std::string> queues);
  ~ReceiptWatch();
  ReceiptWatch(const ReceiptWatch&) = delete;
  ReceiptWatch& operator=(const ReceiptWatch&) = delete;
  bool ok() const { return ok_; }

  // Order ids to look for in the receipts that come; none may be a part of another.
  void expect(const std::vector<std::string>& ids);

  struct Arrival {
    std::string queue;
    Clock::time_point at;
    bool whole = false;  // ends with the paper cut
  };
  std::vector<Arrival> arrivals(const std::string& id) const;
  std::size_t unknown() const;  // receipts that held none of the expected ids

 private:
  void run();

  int fd_ = -1;
  bool ok_ = false;
  std::map<int, std::pair<std::string, std::filesystem::path>> dirs_;
  mutable std::mutex mu_;
  std::vector<std::string> ids_;
  std::map<std::string, std::vector<Arrival>> arrivals_;
  std::size_t unknown_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// Resident memory (VmRSS, KiB) of this process, and of its web content processes together.
long self_rss_kib();
struct WebMemory {
  long rss_kib = 0;
  int processes = 0;
};
WebMemory web_memory();

// Runs a program (found on PATH) with an argument vector and waits for it; true when it exited
// with 0. Its output goes to the caller's standard error.
bool run_tool(const std::vector<std::string>& args);

}  // namespace vantrel::bench
