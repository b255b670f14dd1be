// The one translation unit of the HTTPS client that includes Beast.
#include "platform/https_client.h"

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <optional>

#include "platform/body_text.h"

namespace vantrel::platform {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using Strand = asio::strand<asio::any_io_executor>;
constexpr auto kNoThrow = asio::as_tuple(asio::use_awaitable);

namespace {

struct HostPort {
  std::string host;  // without brackets
  std::string port;
  std::string host_header;  // as the Host header carries it: the port only when not 443
};

Result<HostPort> split_host(const std::string& setting) {
  HostPort out;
  std::string rest;
  if (!setting.empty() && setting.front() == '[') {
    auto close = setting.find(']');
    if (close == std::string::npos) return err("invalid host `" + setting + "`");
    out.host = setting.substr(1, close - 1);
    rest = setting.substr(close + 1);
  } else {
    auto colon = setting.find(':');
    out.host = setting.substr(0, colon);
    if (colon != std::string::npos) rest = setting.substr(colon);
  }
  out.port = "443";
  if (!rest.empty()) {
    if (rest.front() != ':' || rest.size() == 1 ||
        rest.find_first_not_of("0123456789", 1) != std::string::npos)
      return err("invalid host `" + setting + "`");
    out.port = rest.substr(1);
  }
  if (out.host.empty()) return err("invalid host `" + setting + "`");
  out.host_header = setting.substr(0, setting.size() - rest.size());
  if (out.port != "443") out.host_header += ":" + out.port;
  return out;
}

bool is_ip_literal(const std::string& host) {
  boost::system::error_code ec;
  asio::ip::make_address(host, ec);
  return !ec;
}

std::string describe_limit(std::chrono::milliseconds limit) {
  auto ms = limit.count();
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
  return std::to_string(ms) + " ms";
}

std::string describe_size(std::size_t bytes) {
  if (bytes % (1024 * 1024) == 0) return std::to_string(bytes / (1024 * 1024)) + " MiB";
  return std::to_string(bytes) + " bytes";
}

bool out_of_files(const boost::system::error_code& ec) {
  return ec == boost::system::errc::too_many_files_open ||
         ec == boost::system::errc::too_many_files_open_in_system;
}

// The handshake's verdict and the peer's name, checked on every connection: a resumed handshake
// runs no certificate verification of its own, and must still answer for the name it reached.
std::optional<std::string> refuse_peer(SSL* ssl, const std::string& host) {
  long verify = SSL_get_verify_result(ssl);
  if (verify != X509_V_OK) return std::string(X509_verify_cert_error_string(verify));
  X509* peer = SSL_get0_peer_certificate(ssl);
  if (!peer) return "the server sent no certificate";
  int match = is_ip_literal(host) ? X509_check_ip_asc(peer, host.c_str(), 0)
                                  : X509_check_host(peer, host.data(), host.size(), 0, nullptr);
  if (match != 1) return "the certificate is not valid for " + host;
  return std::nullopt;
}

}  // namespace

struct HttpsClient::Impl {
  Impl(std::shared_ptr<HttpsAgent> a, HttpsAgent::Permit p, Strand s, ssl::context& ctx)
      : agent(std::move(a)), permit(std::move(p)), strand(std::move(s)), stream(strand, ctx) {}

  std::shared_ptr<HttpsAgent> agent;  // owns the TLS context the stream uses
  HttpsAgent::Permit permit;          // given back once the connection is closed
  Strand strand;
  beast::ssl_stream<beast::tcp_stream> stream;
  beast::flat_buffer buffer;
  std::optional<http::response_parser<http::string_body>> parser;
  Clock::time_point deadline;
  std::chrono::milliseconds limit{0};
  std::string content_type;
  bool wrong_host = false;
  bool resumed = false;

  // The words for a failed step: a passed deadline says so, whatever the socket reported.
  std::string failure(std::string_view step, const boost::system::error_code& ec) const {
    if (ec == beast::error::timeout || Clock::now() >= deadline)
      return std::string(step) + ": no answer within the time limit of " + describe_limit(limit);
    if (out_of_files(ec))
      return std::string(step) + ": the open-files limit was reached (" + ec.message() + ")";
    return std::string(step) + ": " + ec.message();
  }
};

namespace {

// co_spawn needs a default-constructible value: the strand steps answer an optional, always set.
template <class T>
using Answer = std::optional<Result<T>>;

asio::awaitable<Answer<HttpResponseHead>> send_on_strand(HttpsClient::Impl* c, HttpRequest req,
                                                         HostPort where) {
  using namespace asio::experimental::awaitable_operators;
  auto& lowest = beast::get_lowest_layer(c->stream);

  // The resolver has no deadline of its own: race it against a timer.
  tcp::resolver resolver(c->strand);
  asio::steady_timer timer(c->strand, c->deadline);
  auto raced = co_await (resolver.async_resolve(where.host, where.port, kNoThrow) ||
                         timer.async_wait(kNoThrow));
  if (raced.index() == 1)
    co_return err("resolve " + where.host + ": no answer within the time limit of " +
                  describe_limit(c->limit));
  auto [rec, endpoints] = std::get<0>(std::move(raced));
  if (rec) co_return err(c->failure("resolve " + where.host, rec));

  // Each address in turn, opening the socket here: a connect over a list of addresses reports a
  // socket it could not open (open-files limit reached) as "Operation canceled".
  boost::system::error_code cec = asio::error::host_not_found;
  for (const auto& entry : endpoints) {
    boost::system::error_code ignored;
    lowest.socket().close(ignored);
    lowest.socket().open(entry.endpoint().protocol(), cec);
    if (cec) break;  // no socket for this address means none for the next either
    lowest.expires_at(c->deadline);
    std::tie(cec) = co_await lowest.async_connect(entry.endpoint(), kNoThrow);
    if (!cec || cec == beast::error::timeout) break;
  }
  if (cec) co_return err(c->failure("connect to " + where.host + ":" + where.port, cec));

  // SNI carries names only; an address literal is checked against the certificate's IP entries.
  if (!is_ip_literal(where.host) &&
      !SSL_set_tlsext_host_name(c->stream.native_handle(), where.host.c_str()))
    co_return err("TLS handshake with " + where.host + ": cannot set the server name");
  c->agent->prepare_connection(c->stream.native_handle(), where.host + ":" + where.port);
  c->stream.set_verify_mode(ssl::verify_peer);
  c->stream.set_verify_callback([c, check = ssl::host_name_verification(where.host)](
                                    bool preverified, ssl::verify_context& ctx) {
    bool ok = check(preverified, ctx);
    if (preverified && !ok) c->wrong_host = true;  // the chain was fine, the name was not
    return ok;
  });
  lowest.expires_at(c->deadline);
  auto [hec] = co_await c->stream.async_handshake(ssl::stream_base::client, kNoThrow);
  if (hec) {
    std::string failure = c->failure("TLS handshake with " + where.host, hec);
    // Say which check refused the peer: its name, or its chain (unknown issuer, expired ...).
    long verify = SSL_get_verify_result(c->stream.native_handle());
    if (c->wrong_host)
      failure += ": the certificate is not valid for " + where.host;
    else if (verify != X509_V_OK)
      failure += ": " + std::string(X509_verify_cert_error_string(verify));
    co_return err(std::move(failure));
  }
  if (auto refused = refuse_peer(c->stream.native_handle(), where.host))
    co_return err("TLS handshake with " + where.host + ": " + *refused);
  c->resumed = SSL_session_reused(c->stream.native_handle()) == 1;

  http::verb verb = http::string_to_verb(req.method);
  http::request<http::string_body> message{verb, req.target, 11};
  message.set(http::field::host, where.host_header);
  for (auto& [name, value] : req.headers) message.set(name, value);
  if (verb == http::verb::post || !req.body.empty()) {
    message.body() = std::move(req.body);
    message.prepare_payload();
  }
  lowest.expires_at(c->deadline);
  auto [wec, written] = co_await http::async_write(c->stream, message, kNoThrow);
  if (wec) co_return err(c->failure("send request", wec));

  c->parser.emplace();
  c->parser->body_limit(boost::none);  // the body's size is judged when the body is read
  lowest.expires_at(c->deadline);
  auto [rhec, head_bytes] =
      co_await http::async_read_header(c->stream, c->buffer, *c->parser, kNoThrow);
  if (rhec) co_return err(c->failure("read response", rhec));

  HttpResponseHead head;
  head.status = static_cast<int>(c->parser->get().result_int());
  auto ct = c->parser->get().find(http::field::content_type);
  if (ct != c->parser->get().end()) head.content_type = std::string(ct->value());
  c->content_type = head.content_type;
  co_return head;
}

asio::awaitable<Answer<std::string>> read_on_strand(HttpsClient::Impl* c) {
  const std::string too_large =
      "read response body: the body is larger than the limit of " + describe_size(kMaxBodyBytes);
  // An announced length is refused before a byte of it is stored; a chunked or unframed body
  // is stopped where it passes the limit.
  if (auto length = c->parser->content_length(); length && *length > kMaxBodyBytes)
    co_return err(too_large);
  c->parser->body_limit(kMaxBodyBytes);
  beast::get_lowest_layer(c->stream).expires_at(c->deadline);
  auto [ec, n] = co_await http::async_read(c->stream, c->buffer, *c->parser, kNoThrow);
  if (ec == http::error::body_limit) co_return err(too_large);
  if (ec) co_return err(c->failure("read response body", ec));
  std::string bytes = std::move(c->parser->get().body());
  c->parser.reset();
  beast::get_lowest_layer(c->stream).close();
  c->permit = {};  // the next waiting call may go in now
  co_return decode_body_text(bytes, c->content_type);
}

}  // namespace

HttpsClient::HttpsClient(std::chrono::milliseconds time_limit, std::shared_ptr<HttpsAgent> agent)
    : time_limit_(time_limit), agent_(std::move(agent)) {}
HttpsClient::~HttpsClient() = default;

runtime::Task<Result<HttpResponseHead>> HttpsClient::send(HttpRequest request) {
  if (impl_) co_return err("the client has already sent its request");
  for (auto& [name, value] : request.headers)
    if (!is_valid_header_value(value)) co_return err("invalid value for header `" + name + "`");
  auto where = split_host(request.host);
  if (!where) co_return err(std::move(where).error());

  if (!agent_) agent_ = std::make_shared<HttpsAgent>();
  auto context = agent_->tls_context();
  if (!context) co_return err(std::move(context).error());

  HttpsAgent::Permit permit = co_await agent_->admit();
  auto executor = co_await asio::this_coro::executor;
  impl_ = std::make_shared<Impl>(agent_, std::move(permit), asio::make_strand(executor), **context);
  impl_->limit = time_limit_;
  impl_->deadline = Clock::now() + time_limit_;
  // Every step runs on the client's strand, where the stream's timers fire too.
  Answer<HttpResponseHead> answer = co_await asio::co_spawn(
      impl_->strand, send_on_strand(impl_.get(), std::move(request), *where), asio::use_awaitable);
  co_return std::move(*answer);
}

runtime::Task<Result<std::string>> HttpsClient::read_text() {
  if (!impl_ || !impl_->parser) co_return err("no response to read");
  Answer<std::string> answer =
      co_await asio::co_spawn(impl_->strand, read_on_strand(impl_.get()), asio::use_awaitable);
  co_return std::move(*answer);
}

bool HttpsClient::resumed_session() const {
  return impl_ && impl_->resumed;
}

bool is_valid_header_value(std::string_view value) {
  for (unsigned char ch : value)
    if ((ch < 0x20 && ch != '\t') || ch == 0x7f) return false;
  return true;
}

}  // namespace vantrel::platform
