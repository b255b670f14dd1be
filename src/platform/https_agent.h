// What the program's HTTPS calls share. Each call still makes its own client and connection; what
// is shared is what is costly or must be counted across calls: the TLS context with the trust
// store (loading a system store takes tens of milliseconds), the TLS sessions learned from each
// host (a resumed handshake skips the certificate exchange), and a gate that lets only a few
// calls be in flight, so that a burst of order notices cannot use up the open-files limit.
#pragma once

#include <openssl/ssl.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include "common/result.h"
#include "runtime/runtime.h"

namespace boost::asio::ssl {
class context;
}

namespace vantrel::platform {

// Calls beyond this many wait for a free place, in the order they came.
inline constexpr std::size_t kMaxRequestsInFlight = 8;

class HttpsAgent {
 public:
  explicit HttpsAgent(std::size_t max_in_flight = kMaxRequestsInFlight);
  ~HttpsAgent();
  HttpsAgent(const HttpsAgent&) = delete;
  HttpsAgent& operator=(const HttpsAgent&) = delete;

  struct Gate;
  // One place in flight, from admission until the call's connection is done with.
  class Permit {
   public:
    Permit() = default;
    explicit Permit(std::shared_ptr<Gate> gate) : gate_(std::move(gate)) {}
    Permit(Permit&&) noexcept = default;
    Permit& operator=(Permit&& other) noexcept;
    ~Permit();

   private:
    std::shared_ptr<Gate> gate_;
  };

  // Resumes once the call may go ahead; waiting calls go in strictly in the order they came.
  runtime::Task<Permit> admit();

  // The one TLS context of these calls, built on first use from the trust store (honouring
  // SSL_CERT_FILE and SSL_CERT_DIR); after a failure the next call tries again.
  Result<boost::asio::ssl::context*> tls_context();

  // Readies a new connection to `host_port`: offers the session last learned from it, and keeps
  // every session that host issues on this connection for the next call.
  void prepare_connection(SSL* ssl, const std::string& host_port);

  struct SessionCache;

 private:
  std::shared_ptr<Gate> gate_;
  std::shared_ptr<SessionCache> sessions_;
  std::mutex context_mu_;
  std::unique_ptr<boost::asio::ssl::context> context_;
};

}  // namespace vantrel::platform
