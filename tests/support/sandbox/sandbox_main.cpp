// sandbox-platform --port N [--ws-port M] [--certs DIR]: the sandbox platform with its demo
// account, for trying the program by hand. Start the program with VANTREL_API_HOST=127.0.0.1:N,
// VANTREL_MESSAGE_HOST=127.0.0.1:M and SSL_CERT_FILE=DIR/ca.pem so it trusts the test CA. With
// --ws-port, every line typed on standard input is pushed as one text message to the newest
// WebSocket session (a new-order notice, an order record, anything to try).
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "sandbox/demo_platform.h"
#include "sandbox/sandbox_platform.h"
#include "sandbox_ws/sandbox_ws.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: sandbox-platform --port N [--ws-port M] [--certs DIR]\n");
  return 2;
}

bool read_port(const char* text, long& port) {
  char* end = nullptr;
  port = std::strtol(text, &end, 10);
  return *end == '\0' && port >= 1 && port <= 65535;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vantrel::sandbox;
  long port = 0, ws_port = 0;
  std::filesystem::path certs;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      if (!read_port(argv[++i], port)) return usage();
    } else if (arg == "--ws-port" && i + 1 < argc) {
      if (!read_port(argv[++i], ws_port)) return usage();
    } else if (arg == "--certs" && i + 1 < argc) {
      certs = argv[++i];
    } else {
      return usage();
    }
  }
  if (port == 0) return usage();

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

  bool input_open = channel.has_value();
  std::string pending;
  while (true) {
    pollfd fds[2] = {{signal_fd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    if (::poll(fds, input_open ? 2 : 1, -1) < 0) continue;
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
