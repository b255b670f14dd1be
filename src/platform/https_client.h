// The HTTPS client of the platform calls: one client per call, certificate and host-name checks
// always on (a resumed session included), no redirects followed, a bounded body, and time limits
// so that a stalled platform can never leave the page waiting: one for the whole call, counted
// from the call itself (a wait for a free place in flight included), and a shorter one for
// reaching the platform. What calls share (TLS context, sessions, the limit of calls in flight) is
// the HttpsAgent's. Beast lives only in the .cpp.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/result.h"
#include "platform/https_agent.h"
#include "runtime/runtime.h"

namespace vantrel::platform {

// The whole call must fit in this time, counted from send(): the wait for a free place in flight
// (HttpsAgent), connecting, the TLS handshake, sending and the whole answer.
inline constexpr std::chrono::milliseconds kRequestTimeLimit{30'000};

// Resolving the name, connecting and the TLS handshake must fit in this time, counted from when
// the call is let in (and never past the whole call's limit): a few round trips on any working
// network, with room for one retry of a slow name server; a platform that takes the connection
// and never answers it is given up early.
inline constexpr std::chrono::milliseconds kConnectTimeLimit{10'000};

// An answer's body may hold at most this many bytes: a larger one is refused, not read.
inline constexpr std::size_t kMaxBodyBytes = 32u * 1024 * 1024;

struct HttpRequest {
  std::string method;  // "GET" or "POST"
  std::string host;    // host[:port], as the settings hold it; port 443 when none
  std::string target;  // path and query, already percent-encoded
  std::vector<std::pair<std::string, std::string>> headers;  // the program's own headers
  std::string body;
};

struct HttpResponseHead {
  int status = 0;
  std::string content_type;  // the Content-Type header's value; empty when absent
};

class HttpsClient {
 public:
  // Without an agent the client has one of its own: nothing is shared with other calls.
  explicit HttpsClient(std::chrono::milliseconds time_limit = kRequestTimeLimit,
                       std::shared_ptr<HttpsAgent> agent = nullptr,
                       std::chrono::milliseconds connect_limit = kConnectTimeLimit);
  ~HttpsClient();
  HttpsClient(const HttpsClient&) = delete;
  HttpsClient& operator=(const HttpsClient&) = delete;

  // Waits for a free place in flight, resolves, connects, verifies the peer, sends the request and
  // reads the answer's head. The error describes the failed step (never a header value, which may
  // be a secret).
  runtime::Task<Result<HttpResponseHead>> send(HttpRequest request);

  // Reads the rest of the answer and decodes it as text (charset of the Content-Type, UTF-8 by
  // default, malformed sequences replaced by U+FFFD). Only after a successful send().
  runtime::Task<Result<std::string>> read_text();

  // Whether the TLS handshake of send() resumed an earlier session.
  bool resumed_session() const;

  struct Impl;

 private:
  std::chrono::milliseconds time_limit_;
  std::chrono::milliseconds connect_limit_;
  std::shared_ptr<HttpsAgent> agent_;
  std::shared_ptr<Impl> impl_;
};

// "404 Not Found"; a status without a standard phrase gets "<unknown status code>".
std::string status_text(int status);

// A header value may hold no control character but tab (no CR/LF smuggling of headers).
bool is_valid_header_value(std::string_view value);

}  // namespace vantrel::platform
