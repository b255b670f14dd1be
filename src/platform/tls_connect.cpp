/*
 * Implements the shared TLS connection steps as free functions: splitting a host[:port] setting,
 * building a context on the trust store, resolving against a deadline, connecting address by
 * address, and setting SNI and the certificate name check. Each step reports failure as an error
 * code or error text rather than throwing; kNoThrow makes each awaited operation return its error
 * code inside a tuple.
 */
#include "platform/tls_connect.h"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ssl.hpp>

namespace vantrel::platform {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using boost::system::error_code;
constexpr auto kNoThrow = asio::as_tuple(asio::use_awaitable);

Result<TlsPeer, TlsPeerFault> split_host_port(std::string_view authority) {
  TlsPeer out;
  std::string_view rest;
  // A leading '[' marks an IPv6 literal: the host is what lies between the brackets, and only ':'
  // may follow the ']'. For "[::1]:8443" the host is "::1" and rest is ":8443".
  if (!authority.empty() && authority.front() == '[') {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return Err{TlsPeerFault::bad_host};
    out.host = std::string(authority.substr(1, close - 1));
    rest = authority.substr(close + 1);
    if (!rest.empty() && rest.front() != ':') return Err{TlsPeerFault::bad_host};
  } else {
    // Otherwise the first colon splits the host from the port, so an unbracketed "::1" gives an
    // empty host and fails as no_host.
    auto colon = authority.find(':');
    out.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) rest = authority.substr(colon);
  }
  if (out.host.empty()) return Err{TlsPeerFault::no_host};
  out.port = "443";
  if (!rest.empty()) {
    // rest still starts with its ':'. A bare ':' or any non-digit after it is bad_port, so both
    // "host:" and "host:8a" fail.
    if (rest.size() == 1 || rest.find_first_not_of("0123456789", 1) != std::string_view::npos)
      return Err{TlsPeerFault::bad_port};
    out.port = std::string(rest.substr(1));
  }
  // written keeps everything before the port, brackets included: "[::1]:8443" gives "[::1]".
  out.written = std::string(authority.substr(0, authority.size() - rest.size()));
  return out;
}

bool is_ip_literal(const std::string& host) {
  error_code ec;
  asio::ip::make_address(host, ec);
  return !ec;
}

std::string describe_limit(std::chrono::milliseconds limit) {
  auto ms = limit.count();
  // A zero limit divides evenly and reads "0 s".
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
  return std::to_string(ms) + " ms";
}

std::string describe_failure(const error_code& ec) {
  if (ec == boost::system::errc::too_many_files_open ||
      ec == boost::system::errc::too_many_files_open_in_system)
    return "the open-files limit was reached (" + ec.message() + ")";
  return ec.message();
}

Result<std::unique_ptr<ssl::context>> make_tls_context() {
  auto context = std::make_unique<ssl::context>(ssl::context::tls_client);
  error_code ec;
  // Without a trust store, verify_peer would reject every server, so a load failure ends here.
  context->set_default_verify_paths(ec);
  if (ec) return err("load trusted certificates: " + ec.message());
  context->set_verify_mode(ssl::verify_peer);
  return context;
}

runtime::Task<std::pair<error_code, TlsEndpoints>> resolve_peer(
    tcp::resolver& resolver, const std::string& host, const std::string& port,
    std::chrono::steady_clock::time_point deadline) {
  using namespace asio::experimental::awaitable_operators;
  asio::steady_timer timer(resolver.get_executor(), deadline);
  auto raced =
      co_await (resolver.async_resolve(host, port, kNoThrow) || timer.async_wait(kNoThrow));
  // Index 1 means the timer won the race. The || operator has then cancelled the resolve, so its
  // results are dropped and timed_out is returned in their place.
  if (raced.index() == 1) co_return std::pair{error_code(asio::error::timed_out), TlsEndpoints{}};
  auto [ec, endpoints] = std::get<0>(std::move(raced));
  co_return std::pair{ec, std::move(endpoints)};
}

runtime::Task<error_code> connect_each(tcp::socket& socket, const TlsEndpoints& endpoints,
                                       const ConnectOne& connect_one) {
  // An empty endpoint list never enters the loop and answers host_not_found.
  error_code ec = asio::error::host_not_found;
  for (const auto& entry : endpoints) {
    error_code ignored;
    // Closing first drops the socket left by a failed earlier address, so each address gets a
    // fresh socket of its own protocol.
    socket.close(ignored);
    socket.open(entry.endpoint().protocol(), ec);
    if (ec) break;  // no socket for this address means none for the next either
    ec = co_await connect_one(entry.endpoint());
    if (!ec || !socket.is_open()) break;  // closed by the caller (its time limit, a stop)
  }
  // When every address fails, the result is the error of the last one tried.
  co_return ec;
}

Status set_server_name(SSL* ssl, const std::string& host) {
  // SSL_set_tlsext_host_name returns 0 on failure. An IP literal skips SNI and still succeeds.
  if (!is_ip_literal(host) && !SSL_set_tlsext_host_name(ssl, host.c_str()))
    return err("cannot set the server name");
  return {};
}

TlsVerifyCallback check_peer_name(const std::string& host, std::function<void()> on_wrong_name) {
  return [check = ssl::host_name_verification(host), on_wrong_name = std::move(on_wrong_name)](
             bool preverified, ssl::verify_context& ctx) {
    // preverified is OpenSSL's chain verdict, so on_wrong_name fires only when a chain that passed
    // is turned down by the name check.
    bool ok = check(preverified, ctx);
    if (preverified && !ok && on_wrong_name) on_wrong_name();
    return ok;
  };
}

}  // namespace vantrel::platform
