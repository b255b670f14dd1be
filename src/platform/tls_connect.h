// Opening a client TLS connection, the steps the HTTPS and the WSS client share: where to go (a
// "host[:port]" setting), resolving, connecting address by address, the trust store, the server
// name and the certificate's name. Each step answers what failed in it; the client puts its own
// words for the step in front. Asio's SSL headers stay in the .cpp: callers hand over their
// stream's SSL handle and set the name check on their own stream.
#pragma once

#include <openssl/ssl.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "common/result.h"
#include "runtime/runtime.h"

namespace boost::asio::ssl {
class context;
class verify_context;
}  // namespace boost::asio::ssl

namespace vantrel::platform {

struct TlsPeer {
  std::string host;     // without brackets: as the server name and the certificate give it
  std::string port;     // "443" when the setting gives none
  std::string written;  // the host as the setting writes it, brackets kept
};

enum class TlsPeerFault { no_host, bad_host, bad_port };

// "host", "host:port", "[v6]" or "[v6]:port"; a port is one or more digits.
Result<TlsPeer, TlsPeerFault> split_host_port(std::string_view authority);

// An IPv4 or IPv6 address rather than a name.
bool is_ip_literal(const std::string& host);

// A time limit as failures name it: "30 s", "2500 ms".
std::string describe_limit(std::chrono::milliseconds limit);

// Why a step failed; a socket refused for want of file descriptors says so.
std::string describe_failure(const boost::system::error_code& ec);

// A client context on the system's trust store (honouring SSL_CERT_FILE / SSL_CERT_DIR, which is
// how tests bring their own CA), with the peer's certificate verified.
Result<std::unique_ptr<boost::asio::ssl::context>> make_tls_context();

using TlsEndpoints = boost::asio::ip::tcp::resolver::results_type;

// The resolver has no time limit of its own: it is raced against `deadline` (the far future for
// none), and a lost race answers asio::error::timed_out.
runtime::Task<std::pair<boost::system::error_code, TlsEndpoints>> resolve_peer(
    boost::asio::ip::tcp::resolver& resolver, const std::string& host, const std::string& port,
    std::chrono::steady_clock::time_point deadline);

// Connects `socket` through `connect_one`, trying each address in turn and opening the socket for
// each here: a connect over a list of addresses reports a socket it could not open (open-files
// limit reached) as "Operation canceled". Stops at the first success, when no socket can be
// opened, and when the caller closed the socket (its time limit, a stop).
using ConnectOne =
    std::function<runtime::Task<boost::system::error_code>(const boost::asio::ip::tcp::endpoint&)>;
runtime::Task<boost::system::error_code> connect_each(boost::asio::ip::tcp::socket& socket,
                                                      const TlsEndpoints& endpoints,
                                                      const ConnectOne& connect_one);

// SNI carries names only; an address literal is checked against the certificate's IP entries.
Status set_server_name(SSL* ssl, const std::string& host);

// The certificate check of a connection to `host`: the chain's verdict, then the name.
// `on_wrong_name` is told when the chain was fine and the name was not.
using TlsVerifyCallback = std::function<bool(bool preverified, boost::asio::ssl::verify_context&)>;
TlsVerifyCallback check_peer_name(const std::string& host,
                                  std::function<void()> on_wrong_name = {});

}  // namespace vantrel::platform
