// The sandbox platform: a small HTTPS server on 127.0.0.1 that stands in for the ordering
// platform's API in tests and demos. Each path answers from a queue of scripted replies (any
// status, body, delay, a stall, a connection dropped mid-body), then from a responder function
// when one is set for the path; otherwise from the demo account and orders when the demo is on,
// else 404. Every request received is recorded. The whole server can also go down and come back
// on its port, as a platform that restarts. The header stays free of Beast so tests compile fast;
// the WSS channel runs beside it in the same program (see sandbox_main.cpp).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel::sandbox {

struct ScriptedReply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";  // empty: no Content-Type header
  std::chrono::milliseconds delay{0};             // wait before the answer's head
  bool stall = false;          // read the request, then never answer (until end_stalls or stop)
  bool drop_mid_body = false;  // announce the whole body, send half of it, close the connection
};

struct RecordedRequest {
  std::string method;
  std::string path;   // target before "?"
  std::string query;  // raw text after "?", still percent-encoded
  std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased, in order
  std::string body;

  // The value of the first header of that (lower-case) name.
  std::optional<std::string> header(std::string_view name) const;
  // The decoded value of a query parameter (percent-decoding, "+" kept as is).
  std::optional<std::string> query_param(std::string_view name) const;
};

struct TlsFiles {
  std::filesystem::path certificate_chain;
  std::filesystem::path private_key;
};

class SandboxPlatform {
 public:
  explicit SandboxPlatform(TlsFiles files);
  ~SandboxPlatform();
  SandboxPlatform(const SandboxPlatform&) = delete;
  SandboxPlatform& operator=(const SandboxPlatform&) = delete;

  // Listens on 127.0.0.1 (port 0: any free port). Gives the port or a description of the failure.
  std::optional<std::string> start(std::uint16_t port = 0);
  void stop();
  std::uint16_t port() const;
  std::string host() const;  // "127.0.0.1:{port}", the form the platform host settings take

  // Appends a one-shot reply for `path`; replies of one path are used in the order given.
  void script(std::string path, ScriptedReply reply);
  // Paths without a script answer from the demo account and orders.
  void enable_demo(bool on);
  // Closes, without an answer, the connection of every request stalled so far (soon after the
  // call returns), so that calls left hanging by a test end before the test does.
  void end_stalls();

  // Answers the requests for `path` that its one-shot scripts leave, by a function of the
  // request: answers that depend on what was asked (an order by its id) or on when (a fault for a
  // while). Answering none passes the request on to the demo. An empty function removes it. It
  // runs on the server's thread, so it answers at once (a wait belongs in the reply's delay),
  // and it must not call halt() or resume().
  using Responder = std::function<std::optional<ScriptedReply>(const RecordedRequest&)>;
  void respond(std::string path, Responder responder);

  // Goes down as a platform process that dies: the port stops listening (connections are
  // refused) and every open connection is cut, with no answer and no TLS close, so a client
  // waiting for an answer sees its stream end early. Recorded requests and scripts stay.
  void halt();
  // Listens again on the same port after halt(). Gives a description of a failure, else none.
  std::optional<std::string> resume();

  std::vector<RecordedRequest> requests() const;
  void clear_requests();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Makes (once per process) the test CA and server certificates with tests/support/make-test-certs
// under a private temporary folder; gives that folder (ca.pem, server.pem/key, wrong-host.pem/key).
std::filesystem::path test_certificates();
// The same into a folder of the caller's choice, kept (and reused) across runs. Throws
// std::runtime_error when the script fails.
void make_test_certificates(const std::filesystem::path& dir);

}  // namespace vantrel::sandbox
