// The order road as a restaurant has it, timed from outside the program: the shipped `vantrel`
// binary with its own page in a window (under Xvfb), the sandbox platform (HTTPS and WSS, in this
// process) and a private cupsd whose two capture queues stand for the printers. The window is
// signed in and its printers switched on with the keyboard (xdotool), as a person would.
// Then, one order at a time:
//   notice: the platform pushes a new-order notice; the page fetches the order over HTTPS and
//           has the program print it;
//   pushed: the platform pushes the complete order (array form); the program prints it.
// Each latency runs from the push to a receipt file complete in a capture queue (the capture
// backend renames it into place once written: inotify IN_MOVED_TO), to the first queue and to
// both. The very first order after signing in is kept apart. Beside them: when the program's
// console showed each step of an order (received, fetch asked for, printing begun), and the
// scheduler alone (the same receipt as a raw job from the lp client), the floor of the road.
//   road_bench VANTREL CERTS CAPTURE_ROOT OUTDIR [N] [GAP_MS]
// CERTS holds the sandbox's server.pem/key; SSL_CERT_FILE (trusted by the program) must include
// their CA. Writes key=value lines to OUTDIR/road.txt and the 80 mm receipt to OUTDIR/receipt.prn.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_orders.h"
#include "sandbox/demo_platform.h"
#include "sandbox/sandbox_platform.h"
#include "sandbox_ws/sandbox_ws.h"

extern char** environ;

using namespace vantrel;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

constexpr const char* kQueues[] = {"Vantrel_Receipt_58", "Vantrel_Receipt_80"};

double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs a program to its end; true when it exited 0. Its output is discarded.
bool run(std::vector<std::string> args, std::string* output = nullptr) {
  std::string command;
  for (const auto& a : args) command += "'" + a + "' ";
  command += output ? "2>/dev/null" : ">/dev/null 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return false;
  char buffer[512];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    if (output) output->append(buffer, n);
  return ::pclose(pipe) == 0;
}

bool xdotool(std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  return run(std::move(args));
}

// Polls `done` every 100 ms until it holds or `limit` has passed.
template <typename F>
bool wait_until(F done, milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(milliseconds(100));
  }
  return true;
}

// Completed receipt files of the capture queues, as the capture backend moves them into place.
class CaptureWatch {
 public:
  explicit CaptureWatch(const fs::path& root) {
    fd_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    for (const char* q : kQueues) {
      const fs::path dir = root / q;
      // A backend that writes the file in place would close it once complete.
      const int wd = ::inotify_add_watch(fd_, dir.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
      dirs_[wd] = {q, dir};
    }
  }
  ~CaptureWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  CaptureWatch(const CaptureWatch&) = delete;
  CaptureWatch& operator=(const CaptureWatch&) = delete;
  bool ok() const { return fd_ >= 0 && dirs_.size() == 2 && !dirs_.count(-1); }

  struct Arrival {
    std::string queue;
    fs::path file;
    Clock::time_point at;
  };

  // The next completed .prn file, or none when `deadline` passes first.
  std::optional<Arrival> next(Clock::time_point deadline) {
    while (pending_.empty()) {
      const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return std::nullopt;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      const auto at = Clock::now();
      alignas(inotify_event) char buffer[8192];
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      for (ssize_t i = 0; i < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + i);
        i += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        if (e->len == 0) continue;
        const std::string name = e->name;
        if (name.front() == '.' || fs::path(name).extension() != ".prn") continue;
        const auto& [queue, dir] = dirs_[e->wd];
        pending_.push_back({queue, dir / name, at});
      }
    }
    Arrival a = pending_.front();
    pending_.erase(pending_.begin());
    return a;
  }

 private:
  int fd_ = -1;
  std::map<int, std::pair<std::string, fs::path>> dirs_;
  std::vector<Arrival> pending_;
};

struct Timing {
  Clock::time_point start;
  double first_ms = -1;  // first queue; negative: never came
  double both_ms = -1;
};

// Sends the order on its way, then waits for its receipt in `queues` capture queues (both, or
// the one a single job goes to).
Timing deliver(CaptureWatch& watch, const std::function<bool()>& send, const std::string& order_id,
               std::size_t queues, std::string* receipt80) {
  Timing t;
  const auto start = t.start = Clock::now();
  if (!send()) return t;
  const auto deadline = start + std::chrono::seconds(30);
  std::map<std::string, bool> seen;
  while (seen.size() < queues) {
    auto arrival = watch.next(deadline);
    if (!arrival) break;
    const std::string bytes = read_file(arrival->file);
    if (bytes.find(order_id) == std::string::npos) {
      std::fprintf(stderr, "road_bench: %s holds another order than %s\n", arrival->file.c_str(),
                   order_id.c_str());
      continue;
    }
    // Whole: the receipt ends with its paper cut.
    if (bytes.size() < 3 || bytes.compare(bytes.size() - 3, 2, "\x1d\x56") != 0) {
      std::fprintf(stderr, "road_bench: %s lacks the end of the receipt\n", arrival->file.c_str());
      continue;
    }
    if (seen.count(arrival->queue)) continue;
    seen[arrival->queue] = true;
    const double ms = ms_between(start, arrival->at);
    if (t.first_ms < 0) t.first_ms = ms;
    if (seen.size() == queues) t.both_ms = ms;
    if (receipt80 && arrival->queue == kQueues[1]) *receipt80 = bytes;
  }
  return t;
}

// Of equal length, so that no order's id is a part of another's.
std::string order_name(char road, int i) {
  char name[32];
  std::snprintf(name, sizeof name, "ROAD-%c%04d", road, i);
  return name;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

// The printed lines of an ESC/POS receipt, from its bytes: line feeds and ESC d feeds, each also
// counted by the GS ! / ESC ! height factor in force. Beside them the exact feed when the
// receipt's own ESC 3 spacing is taken in dots of a 203 dpi head (the motion unit differs
// between printer models, so this is only the upper estimate).
struct PaperFeed {
  int lines = 0;
  int line_units = 0;  // lines, each counted by its character height factor
  double dots = 0;
  int height_factor = 1;
};

PaperFeed paper_feed(const std::string& bytes) {
  constexpr int kCharDots = 24;        // font A
  constexpr int kDefaultSpacing = 34;  // 1/6 inch
  PaperFeed f;
  int spacing = kDefaultSpacing;
  int factor = 1;
  auto line = [&] {
    f.dots += std::max(spacing, kCharDots * factor);
    ++f.lines;
    f.line_units += factor;
  };
  auto at = [&](std::size_t i) {
    return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0;
  };
  for (std::size_t i = 0; i < bytes.size();) {
    const unsigned char b = at(i);
    if (b == 0x0A) {
      line();
      i += 1;
    } else if (b == 0x1B) {
      const unsigned char c = at(i + 1), n = at(i + 2);
      switch (c) {
        case '@':
          spacing = kDefaultSpacing;
          factor = 1;
          i += 2;
          break;
        case '2':
          spacing = kDefaultSpacing;
          i += 2;
          break;
        case '3':
          spacing = n;
          i += 3;
          break;
        case 'd':
          for (int k = 0; k < n; ++k) line();
          i += 3;
          break;
        case 'J':
          f.dots += n;
          i += 3;
          break;
        case '!':
          factor = (n & 0x10) ? 2 : 1;
          i += 3;
          break;
        case 'p':
          i += 5;
          break;
        default:
          i += 3;
          break;  // ESC t, a, E, -, M, G ...: one argument
      }
    } else if (b == 0x1D) {
      const unsigned char c = at(i + 1), n = at(i + 2);
      if (c == '!') {
        factor = (n & 0x0F) + 1;
        i += 3;
      } else if (c == 'V') {
        i += (n == 'A' || n == 'B' || n == 65 || n == 66) ? 4 : 3;
      } else if (c == 'L' || c == 'W') {
        i += 4;
      } else {
        i += 3;
      }
    } else if (b == 0x1C) {
      const unsigned char c = at(i + 1);
      i += (c == '&' || c == '.') ? 2 : (c == 'S' ? 4 : 3);
    } else {
      i += 1;
    }
    f.height_factor = std::max(f.height_factor, factor);
  }
  return f;
}

// The program's console: kept in a file and, line by line, with the moment each line came.
class Console {
 public:
  explicit Console(const fs::path& file) : file_(file, std::ios::binary) {}
  void add(std::string line) {
    const auto at = Clock::now();
    std::lock_guard lock(mu_);
    file_ << line << '\n' << std::flush;
    lines_.push_back({at, std::move(line)});
  }
  bool has(std::string_view text) const {
    std::lock_guard lock(mu_);
    for (const auto& l : lines_)
      if (l.second.find(text) != std::string::npos) return true;
    return false;
  }
  // When the first line holding `text` came at or after `since`; none if it has not come.
  std::optional<Clock::time_point> first(std::string_view text, Clock::time_point since) const {
    std::lock_guard lock(mu_);
    for (const auto& l : lines_)
      if (l.first >= since && l.second.find(text) != std::string::npos) return l.first;
    return std::nullopt;
  }

 private:
  mutable std::mutex mu_;
  std::ofstream file_;
  std::vector<std::pair<Clock::time_point, std::string>> lines_;
};

class Program {
 public:
  // Standard output and error go through a pipe, read at once so the program never waits on it.
  Program(const fs::path& binary, Console& console) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::string path = binary.string();
    char* argv[] = {path.data(), nullptr};
    if (::posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    reader_ = std::thread([this, fd = fds[0], &console] {
      std::string pending;
      char buffer[16384];
      while (true) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 200) == 0) {
          if (stopping_) break;  // the program is gone; a web process may still hold the pipe
          continue;
        }
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(n));
        for (auto nl = pending.find('\n'); nl != std::string::npos; nl = pending.find('\n')) {
          console.add(pending.substr(0, nl));
          pending.erase(0, nl + 1);
        }
      }
      if (!pending.empty()) console.add(pending);
      ::close(fd);
    });
  }
  ~Program() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      const bool gone = wait_until([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; },
                                   std::chrono::seconds(10));
      if (!gone) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
      }
    }
    stopping_ = true;
    if (reader_.joinable()) reader_.join();
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  bool started() const { return pid_ > 0; }
  bool running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  pid_t pid_ = -1;
  std::atomic<bool> stopping_{false};
  std::thread reader_;
};

// Asks the sandbox for an order's details once (with the openssl client, which the test
// certificates need anyway), so that a scripted answer nobody asked for is used up.
void take_detail_reply(std::uint16_t port, const fs::path& ca) {
  const std::string command =
      "printf 'GET /app/v1/order/get_by_id?id=none HTTP/1.1\\r\\nHost: 127.0.0.1\\r\\n"
      "Connection: close\\r\\n\\r\\n' | openssl s_client -quiet -connect 127.0.0.1:" +
      std::to_string(port) + " -CAfile '" + ca.string() + "' >/dev/null 2>&1";
  (void)std::system(command.c_str());
}

// The keyboard sign-in of the real-binary test: a click on the page, then Tab to the user name
// and Tab to the password.
void type_sign_in() {
  xdotool({"mousemove", "5", "5", "click", "1"});
  xdotool({"key", "Tab", "ctrl+a"});
  xdotool({"type", "--delay", "40", sandbox::kDemoUsername});
  xdotool({"key", "Tab", "ctrl+a"});
  xdotool({"type", "--delay", "40", "demo"});
  xdotool({"key", "Return"});
}

bool printers_enabled(const Console& console) {
  for (const char* q : kQueues)
    if (!console.has(std::string("打印机 ") + q + " 已启用")) return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: road_bench VANTREL CERTS CAPTURE_ROOT OUTDIR [N] [GAP_MS]\n");
    return 2;
  }
  const fs::path binary = argv[1], certs = argv[2], capture = argv[3], out = argv[4];
  const int n = argc > 5 ? std::max(1, std::atoi(argv[5])) : 60;
  const milliseconds gap(argc > 6 ? std::max(0, std::atoi(argv[6])) : 500);
  fs::create_directories(out);
  std::ofstream result(out / "road.txt");
  auto fail = [&](const std::string& why) {
    std::fprintf(stderr, "road_bench: %s\n", why.c_str());
    result << "error=" << why << "\n";
    return 1;
  };

  sandbox::SandboxPlatform platform({certs / "server.pem", certs / "server.key"});
  sandbox::SandboxWebSocket ws(certs / "server.pem", certs / "server.key");
  platform.enable_demo(true);
  if (platform.start() || ws.start()) return fail("the sandbox platform did not start");
  ::setenv("VANTREL_API_HOST", platform.host().c_str(), 1);
  ::setenv("VANTREL_MESSAGE_HOST", ws.host().c_str(), 1);

  CaptureWatch watch(capture);
  if (!watch.ok()) return fail("cannot watch the capture queues under " + capture.string());

  Console console(out / "console.txt");
  const auto launched = Clock::now();
  Program program(binary, console);
  if (!program.started()) return fail("cannot start " + binary.string());
  auto window_shown = [] { return xdotool({"search", "--name", "^Vantrel$"}); };
  if (!wait_until(window_shown, std::chrono::seconds(60))) return fail("no Vantrel window");

  // The page binds its form a moment after it shows; a busy machine may need another attempt.
  auto login_sent = [&] {
    for (const auto& r : platform.requests())
      if (r.path == "/app/v1/login") return true;
    return false;
  };
  bool signed_in = false;
  for (int attempt = 0; attempt < 6 && !signed_in && program.running(); ++attempt) {
    std::this_thread::sleep_for(milliseconds(1000));
    type_sign_in();
    if (wait_until(login_sent, std::chrono::seconds(8)))
      signed_in = ws.wait_for_sessions(1, std::chrono::seconds(30));
  }
  if (!signed_in) return fail("no WebSocket session after signing in");
  const auto session_at = Clock::now();

  // Signed in, the page lists the printers; from the page's top, Tab walks Logout, the font
  // size, each printer's switch and test button, Refresh Printers, then Enable All.
  bool enabled = false;
  for (int attempt = 0; attempt < 4 && !enabled && program.running(); ++attempt) {
    wait_until([&] { return console.has("打印机配置更新完成"); }, std::chrono::seconds(15));
    std::this_thread::sleep_for(milliseconds(1000));  // the list is drawn after the answer
    xdotool({"mousemove", "5", "5", "click", "1"});
    xdotool(
        {"key", "--delay", "60", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "space"});
    enabled = wait_until([&] { return printers_enabled(console); }, std::chrono::seconds(5));
  }
  if (!enabled) return fail("the printers could not be switched on from the page");
  result << "gap_ms=" << gap.count() << "\n";
  result << "sign_in_s=" << ms_between(launched, session_at) / 1000 << "\n";
  std::this_thread::sleep_for(milliseconds(500));  // let the page finish its toasts

  std::string receipt, receipt_order;  // the newest 80 mm receipt and its order
  int lost = 0;
  auto record = [&](const std::string& road, const std::vector<Timing>& times) {
    std::vector<double> first, both;
    for (const Timing& t : times) {
      if (t.first_ms >= 0) first.push_back(t.first_ms);
      if (t.both_ms >= 0) both.push_back(t.both_ms);
      if (t.both_ms < 0) ++lost;
    }
    result << road << "_first=" << first.size() << " " << percentile(first, 0.5) << " "
           << percentile(first, 0.99) << "\n";
    result << road << "_both=" << both.size() << " " << percentile(both, 0.5) << " "
           << percentile(both, 0.99) << "\n";
  };

  // Orders go one at a time, with a pause after each (real orders come minutes apart), so that
  // one order's tail (the page's alert, the scheduler's end of job) stays out of the next.
  // Where the time goes: when the program's console showed each step, from the push.
  std::map<std::string, std::vector<double>> stages;
  auto stage = [&](const std::string& name, const Timing& t, const std::string& text) {
    if (auto at = console.first(text, t.start)) stages[name].push_back(ms_between(t.start, *at));
  };
  // A push goes to a live connection only, as the platform's would: after a reconnection the
  // program has a new session.
  auto connected = [&] {
    const auto sessions = ws.sessions();
    return !sessions.empty() && !sessions.back().ended;
  };
  int detail_replies = 0;
  auto detail_requests = [&] {
    int count = 0;
    for (const auto& r : platform.requests()) count += r.path == "/app/v1/order/get_by_id";
    return count;
  };
  // Why an order did not come out, for the bench's output.
  auto report_lost = [&](const std::string& id, const Timing& t) {
    std::fprintf(stderr,
                 "road_bench: %s lost (%.0f ms to the first queue): console showed it received "
                 "%d, fetched %d; %zu WebSocket sessions so far\n",
                 id.c_str(), t.first_ms, console.first(id, t.start).has_value(),
                 console.first("id=" + id, t.start).has_value(), ws.session_count());
  };
  auto notice = [&](int i) {
    const OrderData order = e2e::sample_order(order_name('N', i), i + 1);
    wait_until(connected, std::chrono::seconds(30));
    platform.script("/app/v1/order/get_by_id", {200, e2e::detail_answer(order)});
    ++detail_replies;
    const std::string message =
        R"({"type":"order","data":{"order_id":")" + order.order_id + R"("}})";
    Timing t = deliver(
        watch, [&] { return ws.send_text(message); }, order.order_id, 2, &receipt);
    if (receipt.find(order.order_id) != std::string::npos) receipt_order = order.order_id;
    stage("notice_program", t, "收到新订单通知，订单ID: " + order.order_id);
    stage("notice_fetch", t, "id=" + order.order_id);
    stage("notice_print", t, "开始打印到打印机");
    if (t.both_ms < 0) {
      report_lost(order.order_id, t);
      // An answer the page never asked for would go to the next order's fetch: take it here.
      for (int left = detail_replies - detail_requests(); left > 0; --left)
        take_detail_reply(platform.port(), certs / "ca.pem");
    }
    std::this_thread::sleep_for(gap);
    return t;
  };
  auto pushed = [&](int i) {
    const OrderData order = e2e::sample_order(order_name('P', i), i + 1);
    const std::string message = e2e::order_array_text(order);
    wait_until(connected, std::chrono::seconds(30));
    Timing t = deliver(
        watch, [&] { return ws.send_text(message); }, order.order_id, 2, nullptr);
    stage("pushed_program", t, "收到完整订单数据，订单ID: " + order.order_id);
    stage("pushed_print", t, "开始打印到打印机");
    if (t.both_ms < 0) report_lost(order.order_id, t);
    std::this_thread::sleep_for(gap);
    return t;
  };

  const Timing first = notice(0);
  result << "first_notice=" << first.first_ms << " " << first.both_ms << "\n";
  stages.clear();  // the steps of the orders that follow
  // Three orders in a row without a receipt: the road is broken, not slow; stop waiting.
  int missing_in_a_row = first.both_ms < 0 ? 1 : 0;
  auto keep = [&](std::vector<Timing>& times, Timing t) {
    missing_in_a_row = t.both_ms < 0 ? missing_in_a_row + 1 : 0;
    times.push_back(t);
    return missing_in_a_row < 3;
  };
  std::vector<Timing> notices, pushes;
  bool going = true;
  for (int i = 1; i <= n && going; ++i) going = keep(notices, notice(i));
  for (int i = 1; i <= n && going; ++i) going = keep(pushes, pushed(i));
  if (!going) result << "error=no receipts came out of the capture queues\n";
  record("notice", notices);
  record("pushed", pushes);
  result << "lost=" << lost + (first.both_ms < 0 ? 1 : 0) << "\n";
  result << "sessions=" << ws.session_count() << "\n";
  for (const auto& [name, ms] : stages)
    result << "stage_" << name << "=" << percentile(ms, 0.5) << "\n";

  if (!receipt.empty()) {
    std::ofstream(out / "receipt.prn", std::ios::binary) << receipt;
    const PaperFeed feed = paper_feed(receipt);
    result << "receipt_bytes=" << receipt.size() << "\n";
    result << "receipt_lines=" << feed.lines << "\n";
    result << "receipt_height_factor=" << feed.height_factor << "\n";
    result << "receipt_line_units=" << feed.line_units << "\n";
    result << "receipt_spacing_mm=" << feed.dots * 25.4 / 203 << "\n";
  }

  // The scheduler's own share: the same receipt as one raw job from the lp client (its start-up
  // included) to the file complete in the 80 mm queue, without the program.
  if (going && !receipt.empty()) {
    const fs::path file = out / "receipt.prn";
    std::vector<Timing> jobs;
    for (int i = 0; i < std::max(1, n / 2); ++i) {
      auto submit = [&] { return run({"lp", "-d", kQueues[1], "-o", "raw", file.string()}); };
      jobs.push_back(deliver(watch, submit, receipt_order, 1, nullptr));
      std::this_thread::sleep_for(gap);
    }
    record("cups_alone", jobs);
  }

  return 0;
}
