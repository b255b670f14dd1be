// What the program's HTTPS calls share. Each call still makes its own client and connection; what
// is shared is what is costly or must be counted across calls: the TLS context with the trust
// store (loading a system store takes tens of milliseconds), the TLS sessions learned from each
// host (a resumed handshake skips the certificate exchange), and a gate on the calls in flight,
// so that a burst of order notices cannot use up the open-files limit. The gate is wide: calls
// the platform leaves hanging must not hold back the orders behind them.
#pragma once

#include <openssl/ssl.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "common/result.h"
#include "runtime/runtime.h"

namespace boost::asio::ssl {
class context;
}

namespace vantrel::platform {

// At most this many calls are in flight at once, however high the open-files limit: far more than
// a platform leaves hanging at a time, and no more connections than one restaurant should open.
inline constexpr std::size_t kMaxRequestsInFlight = 256;

// The gate's size under an open-files limit (0: the system has none): a quarter of the limit, so
// that the calls' sockets leave most of it to the rest of the program (web view, printer
// connections, log, WebSocket); never more than kMaxRequestsInFlight, never less than one.
std::size_t in_flight_limit_for(std::uint64_t open_files_limit);

class HttpsAgent {
 public:
  // The gate's size follows the open-files limit in force now (start-up has raised it already).
  HttpsAgent();
  explicit HttpsAgent(std::size_t max_in_flight);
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
    explicit operator bool() const { return gate_ != nullptr; }

   private:
    std::shared_ptr<Gate> gate_;
  };

  // Resumes once the call may go ahead, or with none once `deadline` has passed without a free
  // place; waiting calls go in strictly in the order they came, and one that gave up takes no
  // place later.
  runtime::Task<std::optional<Permit>> admit(std::chrono::steady_clock::time_point deadline =
                                                 std::chrono::steady_clock::time_point::max());

  // How many calls may be in flight at once.
  std::size_t in_flight_limit() const;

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
