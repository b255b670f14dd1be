#include "platform/websocket_client.h"

#include <fmt/format.h>
#include <openssl/ssl.h>

#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>

namespace vantrel::platform {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using runtime::Task;
using steady = std::chrono::steady_clock;

// Bytes asked for per read, so that the idle watchdog sees a long message arriving.
constexpr std::size_t kReadChunk = 64 * 1024;

std::string seconds_text(std::chrono::milliseconds d) {
  if (d.count() % 1000 == 0) return fmt::format("{} s", d.count() / 1000);
  return fmt::format("{} ms", d.count());
}

class BeastConnection final : public WsConnection,
                              public std::enable_shared_from_this<BeastConnection> {
 public:
  BeastConnection(asio::any_io_executor ex, std::chrono::milliseconds idle_limit)
      : ctx_(make_context()), ws_(ex, ctx_), watchdog_(ex), idle_limit_(idle_limit) {
    ws_.control_callback([this](websocket::frame_type kind, beast::string_view payload) {
      deadline_ = steady::now() + idle_limit_;
      std::string p(payload.data(), payload.size());
      if (kind == websocket::frame_type::ping && observer_.on_ping) observer_.on_ping(p);
      if (kind == websocket::frame_type::pong && observer_.on_pong) observer_.on_pong(p);
    });
  }

  using Stream = websocket::stream<ssl::stream<tcp::socket>>;
  Stream& stream() { return ws_; }

  void close_socket() {
    error_code ignored;
    beast::get_lowest_layer(ws_).shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws_).close(ignored);
  }

  Task<WsReadResult> read(WsControlObserver observer) override {
    auto self = shared_from_this();
    observer_ = std::move(observer);
    buffer_.clear();
    reading_ = true;
    timed_out_ = false;
    deadline_ = steady::now() + idle_limit_;
    arm_watchdog();
    error_code ec;
    do {
      co_await ws_.async_read_some(buffer_, kReadChunk,
                                   asio::redirect_error(asio::use_awaitable, ec));
      deadline_ = steady::now() + idle_limit_;
    } while (!ec && !ws_.is_message_done());
    reading_ = false;
    watchdog_.cancel();
    observer_ = {};
    if (timed_out_) {
      co_return WsReadResult{
          WsReadResult::Kind::error,
          "timeout: nothing received from the server for " + seconds_text(idle_limit_)};
    }
    if (ec == websocket::error::closed) co_return WsReadResult{WsReadResult::Kind::close, {}};
    if (ec) co_return WsReadResult{WsReadResult::Kind::error, ec.message()};
    auto kind = ws_.got_text() ? WsReadResult::Kind::text : WsReadResult::Kind::binary;
    co_return WsReadResult{kind, beast::buffers_to_string(buffer_.data())};
  }

  Task<Status> send_ping(std::string payload) override {
    auto self = shared_from_this();
    if (payload.size() > websocket::ping_data::static_capacity) {
      co_return err("ping payload too long");
    }
    websocket::ping_data data(payload.data(), payload.size());
    error_code ec;
    co_await ws_.async_ping(data, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return err(ec.message());
    co_return Status{};
  }

  void abort() override { close_socket(); }

 private:
  static ssl::context make_context() {
    ssl::context ctx(ssl::context::tls_client);
    // Honours SSL_CERT_FILE / SSL_CERT_DIR, which is how tests bring their own CA.
    ctx.set_default_verify_paths();
    ctx.set_verify_mode(ssl::verify_peer);
    return ctx;
  }

  // A read that sees nothing at all (no data, no Ping, no Pong) for the idle limit ends the
  // connection: a half-open connection would otherwise look alive for ever.
  void arm_watchdog() {
    watchdog_.expires_at(deadline_);
    std::weak_ptr<BeastConnection> weak = shared_from_this();
    watchdog_.async_wait([weak](error_code ec) {
      if (ec) return;
      auto self = weak.lock();
      if (!self || !self->reading_) return;
      if (steady::now() < self->deadline_) {
        self->arm_watchdog();
        return;
      }
      self->timed_out_ = true;
      self->close_socket();
    });
  }

  ssl::context ctx_;
  Stream ws_;
  asio::steady_timer watchdog_;
  std::chrono::milliseconds idle_limit_;
  steady::time_point deadline_{};
  beast::flat_buffer buffer_;
  WsControlObserver observer_;
  bool reading_ = false;
  bool timed_out_ = false;
};

// What the attempt's limit timer and a stop request share with the attempt.
struct Attempt {
  explicit Attempt(asio::any_io_executor ex) : resolver(ex) {}
  tcp::resolver resolver;
  std::shared_ptr<BeastConnection> conn;
  bool timed_out = false;
  bool stopped = false;

  void interrupt() {
    resolver.cancel();
    if (conn) conn->close_socket();
  }
};

bool is_ip_literal(const std::string& host) {
  error_code ec;
  asio::ip::make_address(host, ec);
  return !ec;
}

Task<Status> open(std::shared_ptr<Attempt> at, WssAddress addr) {
  error_code ec;
  auto results = co_await at->resolver.async_resolve(addr.host, addr.port,
                                                     asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return err("resolving " + addr.host + ": " + ec.message());

  auto& ws = at->conn->stream();
  co_await asio::async_connect(beast::get_lowest_layer(ws), results,
                               asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return err("connecting to " + addr.authority + ": " + ec.message());

  auto& tls = ws.next_layer();
  if (!is_ip_literal(addr.host) &&
      !SSL_set_tlsext_host_name(tls.native_handle(), addr.host.c_str())) {
    co_return err("TLS: cannot set the server name");
  }
  tls.set_verify_callback(ssl::host_name_verification(addr.host));
  co_await tls.async_handshake(ssl::stream_base::client,
                               asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return err("TLS handshake: " + ec.message());

  // The opening handshake carries only what it needs: no User-Agent, nothing of the user's.
  ws.set_option(websocket::stream_base::decorator(
      [](websocket::request_type& req) { req.erase(http::field::user_agent); }));
  co_await ws.async_handshake(addr.authority, addr.target,
                              asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return err("WebSocket handshake: " + ec.message());
  co_return Status{};
}

}  // namespace

Result<WssAddress> parse_wss_url(std::string_view url) {
  constexpr std::string_view scheme = "wss://";
  if (url.substr(0, scheme.size()) != scheme) return err("unsupported URL: " + std::string(url));
  auto rest = url.substr(scheme.size());
  auto slash = rest.find('/');
  WssAddress a;
  a.authority = std::string(rest.substr(0, slash));
  a.target = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  std::string_view auth = a.authority;
  if (auth.empty()) return err("URL without host: " + std::string(url));
  std::string_view host = auth;
  std::string_view port;
  if (auth.front() == '[') {
    auto close = auth.find(']');
    if (close == std::string_view::npos) return err("invalid host in URL: " + std::string(url));
    host = auth.substr(1, close - 1);
    auto after = auth.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return err("invalid host in URL: " + std::string(url));
      port = after.substr(1);
    }
  } else if (auto colon = auth.rfind(':'); colon != std::string_view::npos) {
    host = auth.substr(0, colon);
    port = auth.substr(colon + 1);
  }
  if (host.empty()) return err("URL without host: " + std::string(url));
  if (!port.empty() && port.find_first_not_of("0123456789") != std::string_view::npos) {
    return err("invalid port in URL: " + std::string(url));
  }
  a.host = std::string(host);
  a.port = port.empty() ? "443" : std::string(port);
  return a;
}

Task<Result<std::shared_ptr<WsConnection>>> connect_websocket(std::string url,
                                                              WsConnectLimits limits,
                                                              std::stop_token stop) {
  auto addr = parse_wss_url(url);
  if (!addr) co_return err(addr.error());
  auto ex = co_await asio::this_coro::executor;
  auto at = std::make_shared<Attempt>(ex);
  at->conn = std::make_shared<BeastConnection>(ex, limits.idle_limit);

  // TCP, TLS and the opening handshake together must fit in the connect limit.
  auto limit = std::make_shared<asio::steady_timer>(ex, limits.connect_limit);
  limit->async_wait([at](error_code ec) {
    if (ec) return;
    at->timed_out = true;
    at->interrupt();
  });
  std::stop_callback on_stop(stop, [ex, at] {
    asio::post(ex, [at] {
      at->stopped = true;
      at->interrupt();
    });
  });

  Status opened = co_await open(at, std::move(addr.value()));
  limit->cancel();
  if (at->stopped || stop.stop_requested()) co_return err("stopped");
  if (at->timed_out) {
    co_return err("timeout: no connection within " + seconds_text(limits.connect_limit));
  }
  if (!opened) co_return err(opened.error());
  co_return std::shared_ptr<WsConnection>(at->conn);
}

}  // namespace vantrel::platform
