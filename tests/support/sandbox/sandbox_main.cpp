// sandbox-platform --port N [--certs DIR]: the sandbox platform with its demo account, for
// trying the program by hand. Start the program with VANTREL_API_HOST=127.0.0.1:N and
// SSL_CERT_FILE=DIR/ca.pem so it trusts the sandbox's test CA.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sandbox/demo_platform.h"
#include "sandbox/sandbox_platform.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: sandbox-platform --port N [--certs DIR]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vantrel::sandbox;
  long port = 0;
  std::filesystem::path certs;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      char* end = nullptr;
      port = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || port < 1 || port > 65535) return usage();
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
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // the server thread inherits the mask

  SandboxPlatform platform({certs / "server.pem", certs / "server.key"});
  platform.enable_demo(true);
  if (auto failure = platform.start(static_cast<std::uint16_t>(port))) {
    std::fprintf(stderr, "sandbox-platform: %s\n", failure->c_str());
    return 1;
  }
  // The WebSocket channel of the message host joins here, on its own port, when it is built.
  std::printf("sandbox platform API on https://%s\n", platform.host().c_str());
  std::printf("trust its CA with SSL_CERT_FILE=%s\n", (certs / "ca.pem").c_str());
  std::printf("demo account: %s / password \"demo\"\n", kDemoUsername);
  std::fflush(stdout);

  int received = 0;
  sigwait(&signals, &received);
  platform.stop();
  return 0;
}
