// Linux: `lp -d NAME -o raw FILE`, started from an argument vector (no shell sees the name or the
// path), input from /dev/null, both outputs captured through pipes.
#include <cups/cups.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <vector>

#include "os/print_tool.h"

extern char** environ;

namespace vantrel::os {

namespace {

std::string os_error(const char* step, int code) {
  return std::string(step) + ": " + strerror(code) + " (os error " + std::to_string(code) + ")";
}

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

bool make_pipe(Fd& read_end, Fd& write_end) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  read_end.reset(fds[0]);
  write_end.reset(fds[1]);
  return true;
}

// Reads both pipes to their end at once, so a tool filling one pipe never blocks on it.
void drain(Fd& out, Fd& err, std::string& out_text, std::string& err_text) {
  std::array<char, 4096> buf;
  std::array<pollfd, 2> fds{pollfd{out.get(), POLLIN, 0}, pollfd{err.get(), POLLIN, 0}};
  std::array<std::string*, 2> sinks{&out_text, &err_text};
  int open = 2;
  while (open > 0) {
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = ::read(fds[i].fd, buf.data(), buf.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        fds[i].fd = -1;
        --open;
      } else {
        sinks[i]->append(buf.data(), static_cast<std::size_t>(n));
      }
    }
  }
}

// lp reports a scheduler it cannot reach as "The printer or class does not exist"; after a
// failed print, a scheduler that cannot be reached is named as the cause instead. (libcups does
// not keep the system's reason for a failed connection, so none is given.)
void name_unreachable_scheduler(ToolOutcome& outcome) {
  const std::string server = cupsServer();
  // A timeout of 0 makes the connection object without connecting.
  http_t* http =
      httpConnect2(server.c_str(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 0, nullptr);
  if (!http) return;
  const bool reached = httpReconnect2(http, 10000, nullptr) == 0;
  httpClose(http);
  if (reached) return;
  const std::string where =
      server.starts_with("/") ? server : server + ":" + std::to_string(ippPort());
  outcome.standard_error = "lp: the print server cannot be reached at " + where + "\n";
}

class LpPrintTool final : public PrintTool {
 public:
  std::filesystem::path temp_folder() override {
    std::error_code ec;
    auto dir = std::filesystem::temp_directory_path(ec);
    return ec ? std::filesystem::path("/tmp") : dir;
  }

  Result<ToolOutcome> print_file(const std::string& printer_name,
                                 const std::filesystem::path& file) override {
    if (auto s = check_print_tool_argument(printer_name, "printer name"); !s) return err(s.error());
    if (auto s = check_print_tool_argument(file.string(), "file path"); !s) return err(s.error());

    Fd out_r, out_w, err_r, err_w;
    if (!make_pipe(out_r, out_w) || !make_pipe(err_r, err_w)) {
      return err(os_error("pipe", errno));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_w.get(), 1);
    posix_spawn_file_actions_adddup2(&actions, err_w.get(), 2);

    std::string path = file.string();
    std::vector<std::string> args{"lp", "-d", printer_name, "-o", "raw", path};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    int rc = posix_spawnp(&pid, "lp", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return err(os_error("start lp", rc));
    out_w.reset();
    err_w.reset();

    ToolOutcome outcome;
    drain(out_r, err_r, outcome.standard_output, outcome.standard_error);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) return err(os_error("wait for lp", errno));
    }
    if (WIFEXITED(status)) {
      outcome.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
      outcome.exit_code = 128 + WTERMSIG(status);
    } else {
      outcome.exit_code = -1;
    }
    if (outcome.exit_code != 0) name_unreachable_scheduler(outcome);
    return outcome;
  }
};

}  // namespace

std::shared_ptr<PrintTool> make_system_print_tool() {
  return std::make_shared<LpPrintTool>();
}

}  // namespace vantrel::os
