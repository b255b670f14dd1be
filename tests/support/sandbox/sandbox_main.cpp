// sandbox-platform --port N [--ws-port M] [--certs DIR] [--demo-every SECONDS]: the sandbox
// platform with its demo account, for trying the program by hand. Start the program with
// VANTREL_API_HOST=127.0.0.1:N, VANTREL_MESSAGE_HOST=127.0.0.1:M and SSL_CERT_FILE=DIR/ca.pem so
// it trusts the test CA. With --ws-port, every line typed on standard input is pushed as one text
// message to the newest WebSocket session (a new-order notice, an order record, anything to try).
// With --demo-every as well, the demo's orders come by themselves, one every SECONDS, but only
// while the program is connected, so nobody misses one by signing in late; the schedule is told
// on standard error.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "sandbox/demo_platform.h"
#include "sandbox/sandbox_platform.h"
#include "sandbox_ws/sandbox_ws.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: sandbox-platform --port N [--ws-port M] [--certs DIR] "
               "[--demo-every SECONDS]\n");
  return 2;
}

using Clock = std::chrono::steady_clock;

std::string clock_time_in(std::chrono::seconds from_now) {
  std::time_t at = std::time(nullptr) + from_now.count();
  std::tm tm{};
  localtime_r(&at, &tm);
  char text[16];
  std::strftime(text, sizeof text, "%H:%M:%S", &tm);
  return text;
}

void say(const std::string& line) {
  std::fprintf(stderr, "demo: %s\n", line.c_str());
  std::fflush(stderr);
}

// The demo's own orders: the schedule runs only while the newest session is open, and starts
// afresh (a full period) each time the program connects.
class DemoSchedule {
 public:
  DemoSchedule(const vantrel::sandbox::DemoPlatform& demo, std::chrono::seconds every)
      : demo_(demo), every_(every) {}

  // Called often; pushes the next order when it is due. Gives how long the caller may wait.
  std::chrono::milliseconds tick(vantrel::sandbox::SandboxWebSocket& channel) {
    auto sessions = channel.sessions();
    bool connected = !sessions.empty() && !sessions.back().ended;
    if (connected && sessions.size() != session_) {
      session_ = sessions.size();
      due_ = Clock::now() + every_;
      say("the program is connected; the next demo order comes in " + period() + ", at " +
          clock_time_in(every_));
    } else if (!connected && due_) {
      due_.reset();
      say("the program's connection ended; demo orders wait until it connects again");
    }
    if (due_ && Clock::now() >= *due_) {
      auto message = demo_.message(++sent_, std::chrono::system_clock::now());
      if (channel.send_text(message.text)) {
        due_ = Clock::now() + every_;
        say("sent " + message.description + "; the next one comes in " + period() + ", at " +
            clock_time_in(every_));
      } else {
        --sent_;
        due_.reset();
      }
    }
    return std::chrono::milliseconds(250);
  }

 private:
  std::string period() const { return std::to_string(every_.count()) + " s"; }

  const vantrel::sandbox::DemoPlatform& demo_;
  std::chrono::seconds every_;
  std::size_t session_ = 0;
  std::optional<Clock::time_point> due_;
  int sent_ = 0;
};

bool read_port(const char* text, long& port) {
  char* end = nullptr;
  port = std::strtol(text, &end, 10);
  return *end == '\0' && port >= 1 && port <= 65535;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vantrel::sandbox;
  long port = 0, ws_port = 0, demo_every = 0;
  std::filesystem::path certs;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      if (!read_port(argv[++i], port)) return usage();
    } else if (arg == "--ws-port" && i + 1 < argc) {
      if (!read_port(argv[++i], ws_port)) return usage();
    } else if (arg == "--demo-every" && i + 1 < argc) {
      char* end = nullptr;
      demo_every = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || demo_every < 0 || demo_every > 86400) return usage();
    } else if (arg == "--certs" && i + 1 < argc) {
      certs = argv[++i];
    } else {
      return usage();
    }
  }
  if (port == 0 || (demo_every > 0 && ws_port == 0)) return usage();

  try {
    if (certs.empty())
      certs = test_certificates();  // a fresh CA for this run, removed at exit
    else
      make_test_certificates(certs);  // made once, kept for the next run
  } catch (const std::exception& e) {
    std::fprintf(stderr, "sandbox-platform: %s\n", e.what());
    return 1;
  }
  // Signals are taken as events of the main loop; the server threads inherit the mask.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  int signal_fd = signalfd(-1, &signals, SFD_CLOEXEC);
  if (signal_fd < 0) {
    std::perror("sandbox-platform: signalfd");
    return 1;
  }

  SandboxPlatform platform({certs / "server.pem", certs / "server.key"});
  platform.enable_demo(true);
  if (auto failure = platform.start(static_cast<std::uint16_t>(port))) {
    std::fprintf(stderr, "sandbox-platform: %s\n", failure->c_str());
    return 1;
  }
  std::optional<SandboxWebSocket> channel;
  if (ws_port != 0) {
    channel.emplace(certs / "server.pem", certs / "server.key");
    if (auto failure = channel->start(static_cast<std::uint16_t>(ws_port))) {
      std::fprintf(stderr, "sandbox-platform: %s\n", failure->c_str());
      return 1;
    }
  }
  std::printf("sandbox platform API on https://%s (VANTREL_API_HOST=%s)\n", platform.host().c_str(),
              platform.host().c_str());
  if (channel)
    std::printf(
        "message channel on wss://%s (VANTREL_MESSAGE_HOST=%s); lines typed here are "
        "pushed to the newest session\n",
        channel->host().c_str(), channel->host().c_str());
  std::printf("trust its CA with SSL_CERT_FILE=%s\n", (certs / "ca.pem").c_str());
  std::printf("demo account: %s / password \"demo\"\n", kDemoUsername);
  std::fflush(stdout);

  const DemoPlatform demo_orders;
  std::optional<DemoSchedule> schedule;
  if (demo_every > 0) {
    schedule.emplace(demo_orders, std::chrono::seconds(demo_every));
    say("a demo order comes every " + std::to_string(demo_every) +
        " s once the program has signed in and connected");
  }
  bool input_open = channel.has_value();
  std::string pending;
  while (true) {
    int wait = schedule ? static_cast<int>(schedule->tick(*channel).count()) : -1;
    pollfd fds[2] = {{signal_fd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    if (::poll(fds, input_open ? 2 : 1, wait) < 0) continue;
    if (fds[0].revents) break;
    if (input_open && fds[1].revents) {
      char buffer[4096];
      ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
      if (n <= 0) {
        input_open = false;
        continue;
      }
      pending.append(buffer, static_cast<std::size_t>(n));
      for (auto nl = pending.find('\n'); nl != std::string::npos; nl = pending.find('\n')) {
        std::string line = pending.substr(0, nl);
        pending.erase(0, nl + 1);
        if (line.empty()) continue;
        bool sent = channel->send_text(line);
        std::printf(sent ? "pushed\n" : "no WebSocket session to push to\n");
        std::fflush(stdout);
      }
    }
  }
  if (channel) channel->stop();
  platform.stop();
  ::close(signal_fd);
  return 0;
}
