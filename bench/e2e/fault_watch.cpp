/*
 * Watches a run from outside: ConsoleTap points this process's standard output at a pipe whose
 * reader thread copies each line to a file and counts lines holding watched texts, and
 * ReceiptWatch runs an inotify thread over the capture queue directories, filing each completed
 * .prn receipt under the first expected id it contains. Both threads write shared state under a
 * mutex, which the accessors copy out while the threads run, and each destructor stops its thread.
 * The remaining functions read VmRSS from /proc and run an external tool to its exit.
 */
#include "e2e/fault_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "e2e/page_probe.h"

extern char** environ;

namespace vantrel::bench {

namespace fs = std::filesystem;

ConsoleTap::ConsoleTap(const fs::path& file, std::vector<std::string> watched)
    : watched_(std::move(watched)) {
  int fds[2];
  // If the pipe cannot be made, reader_ never starts, so ok() is false and standard output is left
  // alone.
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  // Output buffered before the switch is written to the old standard output, not into the file.
  std::fflush(stdout);
  if (::dup2(fds[1], STDOUT_FILENO) < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return;
  }
  ::close(fds[1]);
  reader_ = std::thread([this, fd = fds[0], file] { read(fd, file); });
}

ConsoleTap::~ConsoleTap() {
  if (!reader_.joinable()) return;
  std::fflush(stdout);
  // Replacing standard output closes this process's last write end of the pipe.
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0) {
    ::dup2(null, STDOUT_FILENO);
    ::close(null);
  }
  stopping_ = true;
  reader_.join();
}

void ConsoleTap::read(int fd, const fs::path& file) {
  std::ofstream out(file, std::ios::binary);
  std::string pending;
  char buffer[65536];
  auto take = [&](std::string_view line) {
    out << line << '\n';
    std::lock_guard lock(mu_);
    for (const auto& text : watched_)
      if (line.find(text) != std::string_view::npos) ++counts_[text];
  };
  while (true) {
    pollfd p{fd, POLLIN, 0};
    // The stop flag is checked only after 200 ms with no data, so lines still arriving are read
    // before the thread ends.
    if (::poll(&p, 1, 200) == 0) {
      // The web process inherited the pipe and may outlive the end of the run.
      if (stopping_) break;
      continue;
    }
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(n));
    std::size_t start = 0;
    // Example: pending "ab\ncd" yields "ab", start becomes 3, and "cd" stays for the next read.
    for (auto nl = pending.find('\n'); nl != std::string::npos; nl = pending.find('\n', start)) {
      take(std::string_view(pending).substr(start, nl - start));
      start = nl + 1;
    }
    pending.erase(0, start);
  }
  // A last line without a trailing newline is still written and counted.
  if (!pending.empty()) take(pending);
  ::close(fd);
}

std::map<std::string, std::size_t> ConsoleTap::counts() const {
  std::lock_guard lock(mu_);
  return counts_;
}

ReceiptWatch::ReceiptWatch(const fs::path& capture_root, std::vector<std::string> queues) {
  fd_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (fd_ < 0) return;
  ok_ = true;
  for (const auto& q : queues) {
    const fs::path dir = capture_root / q;
    // The capture backend renames a receipt into place; a backend writing in place closes it.
    const int wd = ::inotify_add_watch(fd_, dir.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
    // A directory that cannot be watched makes ok() false; the other queues are still watched.
    ok_ = ok_ && wd >= 0;
    dirs_[wd] = {q, dir};
  }
  thread_ = std::thread([this] { run(); });
}

ReceiptWatch::~ReceiptWatch() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  if (fd_ >= 0) ::close(fd_);
}

void ReceiptWatch::expect(const std::vector<std::string>& ids) {
  std::lock_guard lock(mu_);
  ids_.insert(ids_.end(), ids.begin(), ids.end());
}

std::vector<ReceiptWatch::Arrival> ReceiptWatch::arrivals(const std::string& id) const {
  std::lock_guard lock(mu_);
  auto it = arrivals_.find(id);
  return it == arrivals_.end() ? std::vector<Arrival>{} : it->second;
}

std::size_t ReceiptWatch::unknown() const {
  std::lock_guard lock(mu_);
  return unknown_;
}

void ReceiptWatch::run() {
  alignas(inotify_event) char buffer[16384];
  // The flag is checked at least every 100 ms, which bounds how long the destructor's join waits.
  while (!stopping_) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    // Every event in one read shares this time.
    const auto at = Clock::now();
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    for (ssize_t i = 0; i < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buffer + i);
      // Events have variable length: the fixed header plus len bytes of padded name.
      i += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      // An event with no name concerns the watched directory itself.
      if (e->len == 0) continue;
      const std::string name = e->name;
      if (name.front() == '.' || fs::path(name).extension() != ".prn") continue;
      const auto& [queue, dir] = dirs_[e->wd];
      std::ifstream in(dir / name, std::ios::binary);
      const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      // whole is true only when the two compared bytes sit just before the file's final byte.
      const bool whole = bytes.size() >= 3 && bytes.compare(bytes.size() - 3, 2, "\x1d\x56") == 0;
      std::lock_guard lock(mu_);
      bool known = false;
      // The first id found in the bytes takes the receipt, which is why ids must not contain one
      // another.
      for (const auto& id : ids_) {
        if (bytes.find(id) == std::string::npos) continue;
        arrivals_[id].push_back({queue, at, whole});
        known = true;
        break;
      }
      if (!known) ++unknown_;
    }
  }
}

namespace {

long vm_rss_kib(const std::string& pid) {
  std::ifstream in("/proc/" + pid + "/status");
  std::string line;
  while (std::getline(in, line)) {
    // atol reads the number after the label and stops at the unit; a missing line or process gives
    // 0.
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

}  // namespace

long self_rss_kib() {
  return vm_rss_kib("self");
}

WebMemory web_memory() {
  WebMemory total;
  for (pid_t pid : e2e::own_descendants("WebKitWebProces")) {
    // A process that exits between being listed and being read adds 0 but is still counted.
    total.rss_kib += vm_rss_kib(std::to_string(pid));
    ++total.processes;
  }
  return total;
}

bool run_tool(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  // posix_spawnp needs mutable char pointers, so the arguments are copied first.
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Its output stays out of the program's console, which is standard output here.
  posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // A print server started this way lives on: it must hold none of this process's files.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = -1;
  const int failed = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed) return false;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return false;
  // Spawn failure, a failed wait, death by signal and a nonzero exit all give false.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace vantrel::bench
