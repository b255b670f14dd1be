// The one translation unit of the HTTPS client that includes Beast.
#include "platform/https_client.h"

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <optional>

#include "platform/body_text.h"
#include "platform/tls_connect.h"

namespace vantrel::platform {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using Strand = asio::strand<asio::any_io_executor>;
using boost::system::error_code;
using runtime::Task;
constexpr auto kNoThrow = asio::as_tuple(asio::use_awaitable);

namespace {

// Where a call goes, and the Host header it carries: the port only when not 443.
struct Where {
  TlsPeer peer;
  std::string host_header;
};

Result<Where> where_to(const std::string& setting) {
  auto peer = split_host_port(setting);
  if (!peer) return err("invalid host `" + setting + "`");
  Where out{std::move(*peer), {}};
  out.host_header = out.peer.written;
  if (out.peer.port != "443") out.host_header += ":" + out.peer.port;
  return out;
}

std::string describe_size(std::size_t bytes) {
  if (bytes % (1024 * 1024) == 0) return std::to_string(bytes / (1024 * 1024)) + " MiB";
  return std::to_string(bytes) + " bytes";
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
  Clock::time_point deadline;          // the whole call's, from send()
  Clock::time_point connect_deadline;  // reaching the platform's; never after `deadline`
  std::chrono::milliseconds limit{0};
  std::chrono::milliseconds connect_limit{0};
  std::string content_type;
  bool wrong_host = false;
  bool resumed = false;

  // The words for a failed step: a passed deadline says so, whatever the socket reported, and
  // names the limit that ran out.
  std::string failure(std::string_view step, const boost::system::error_code& ec,
                      Clock::time_point step_deadline) const {
    if (ec == beast::error::timeout || Clock::now() >= step_deadline) {
      if (step_deadline < deadline)
        return std::string(step) + ": no answer within the connect time limit of " +
               describe_limit(connect_limit);
      return std::string(step) + ": no answer within the time limit of " + describe_limit(limit);
    }
    return std::string(step) + ": " + describe_failure(ec);
  }
  std::string failure(std::string_view step, const boost::system::error_code& ec) const {
    return failure(step, ec, deadline);
  }
};

namespace {

// co_spawn needs a default-constructible value: the strand steps answer an optional, always set.
template <class T>
using Answer = std::optional<Result<T>>;

asio::awaitable<Answer<HttpResponseHead>> send_on_strand(HttpsClient::Impl* c, HttpRequest req,
                                                         Where where) {
  auto& lowest = beast::get_lowest_layer(c->stream);
  const std::string& host = where.peer.host;

  // Until the handshake is done, the connect limit runs.
  const Clock::time_point reach_by = c->connect_deadline;
  tcp::resolver resolver(c->strand);
  auto [rec, endpoints] = co_await resolve_peer(resolver, host, where.peer.port, reach_by);
  if (rec) co_return err(c->failure("resolve " + host, rec, reach_by));

  // Named, not a temporary of the co_await: g++ 12 destroys those twice.
  const ConnectOne connect_one = [&lowest,
                                  reach_by](const tcp::endpoint& endpoint) -> Task<error_code> {
    lowest.expires_at(reach_by);
    auto [ec] = co_await lowest.async_connect(endpoint, kNoThrow);
    co_return ec;
  };
  error_code cec = co_await connect_each(lowest.socket(), endpoints, connect_one);
  if (cec) co_return err(c->failure("connect to " + host + ":" + where.peer.port, cec, reach_by));

  SSL* ssl = c->stream.native_handle();
  if (auto named = set_server_name(ssl, host); !named)
    co_return err("TLS handshake with " + host + ": " + named.error());
  c->agent->prepare_connection(ssl, host + ":" + where.peer.port);
  c->stream.set_verify_mode(ssl::verify_peer);
  // The chain was fine, the name was not.
  c->stream.set_verify_callback(check_peer_name(host, [c] { c->wrong_host = true; }));
  lowest.expires_at(reach_by);
  auto [hec] = co_await c->stream.async_handshake(ssl::stream_base::client, kNoThrow);
  if (hec) {
    std::string failure = c->failure("TLS handshake with " + host, hec, reach_by);
    // Say which check refused the peer: its name, or its chain (unknown issuer, expired ...).
    long verify = SSL_get_verify_result(ssl);
    if (c->wrong_host)
      failure += ": the certificate is not valid for " + host;
    else if (verify != X509_V_OK)
      failure += ": " + std::string(X509_verify_cert_error_string(verify));
    co_return err(std::move(failure));
  }
  if (auto refused = refuse_peer(ssl, host))
    co_return err("TLS handshake with " + host + ": " + *refused);
  c->resumed = SSL_session_reused(ssl) == 1;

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

HttpsClient::HttpsClient(std::chrono::milliseconds time_limit, std::shared_ptr<HttpsAgent> agent,
                         std::chrono::milliseconds connect_limit)
    : time_limit_(time_limit), connect_limit_(connect_limit), agent_(std::move(agent)) {}
HttpsClient::~HttpsClient() = default;

runtime::Task<Result<HttpResponseHead>> HttpsClient::send(HttpRequest request) {
  const Clock::time_point deadline = Clock::now() + time_limit_;
  if (impl_) co_return err("the client has already sent its request");
  for (auto& [name, value] : request.headers)
    if (!is_valid_header_value(value)) co_return err("invalid value for header `" + name + "`");
  auto where = where_to(request.host);
  if (!where) co_return err(std::move(where).error());

  if (!agent_) agent_ = std::make_shared<HttpsAgent>();
  auto context = agent_->tls_context();
  if (!context) co_return err(std::move(context).error());

  // A call that cannot even be let in before its time is up fails here, rather than waiting
  // behind calls the platform leaves hanging.
  std::optional<HttpsAgent::Permit> permit = co_await agent_->admit(deadline);
  if (!permit)
    co_return err("wait for a free connection: none came free within the time limit of " +
                  describe_limit(time_limit_) + " (" + std::to_string(agent_->in_flight_limit()) +
                  " in flight)");
  auto executor = co_await asio::this_coro::executor;
  impl_ =
      std::make_shared<Impl>(agent_, std::move(*permit), asio::make_strand(executor), **context);
  impl_->limit = time_limit_;
  impl_->connect_limit = connect_limit_;
  impl_->deadline = deadline;
  impl_->connect_deadline = std::min(deadline, Clock::now() + connect_limit_);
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
