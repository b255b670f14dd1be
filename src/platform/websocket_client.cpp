#include "platform/websocket_client.h"

#include <openssl/ssl.h>

#include <algorithm>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>

#include "platform/tls_connect.h"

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

// Bytes asked for per read, so that a long message arriving shows as activity.
constexpr std::size_t kReadChunk = 64 * 1024;

// The TLS stream under the WebSocket, with a closing step of its own. Beast's waits without limit
// for the peer's close_notify (a platform that sends Close and keeps the TCP connection open held
// the connection for ever), and when that wait fails it reports the wait's failure in place of why
// the connection closed: a Close frame became a read error, and every protocol error Beast
// answered with a Close showed as the peer's reply to our close_notify.
class TlsLayer {
 public:
  using executor_type = asio::any_io_executor;
  using next_layer_type = ssl::stream<tcp::socket>;

  TlsLayer(asio::any_io_executor ex, ssl::context& ctx, std::chrono::milliseconds close_limit)
      : tls_(ex, ctx), close_timer_(ex), close_limit_(close_limit) {}

  executor_type get_executor() noexcept { return tls_.get_executor(); }
  next_layer_type& next_layer() { return tls_; }

  template <class Buffers, class Token>
  auto async_read_some(const Buffers& buffers, Token&& token) {
    return tls_.async_read_some(buffers, std::forward<Token>(token));
  }
  template <class Buffers, class Token>
  auto async_write_some(const Buffers& buffers, Token&& token) {
    return tls_.async_write_some(buffers, std::forward<Token>(token));
  }

  void close_socket() {
    error_code ignored;
    tls_.next_layer().shutdown(tcp::socket::shutdown_both, ignored);
    tls_.next_layer().close(ignored);
  }

  // Our close_notify, and the peer's within the close limit; then the socket is closed. The
  // teardown itself never fails, so the read reports why the connection was closed.
  template <class Handler>
  friend auto async_teardown(beast::role_type, TlsLayer& layer, Handler&& handler) {
    return asio::async_compose<Handler, void(error_code)>(TeardownOp{&layer}, handler, layer);
  }
  friend void teardown(beast::role_type, TlsLayer& layer, error_code& ec) {
    layer.close_socket();
    ec = {};
  }

 private:
  struct TeardownOp {
    TlsLayer* layer;
    bool shutting_down = false;

    template <class Self>
    void operator()(Self& self, error_code = {}) {
      if (!shutting_down) {
        shutting_down = true;
        layer->close_timer_.expires_after(layer->close_limit_);
        layer->close_timer_.async_wait([layer = layer](error_code ec) {
          if (!ec) layer->close_socket();  // the peer keeps us waiting: its answer is not needed
        });
        layer->tls_.async_shutdown(std::move(self));
        return;
      }
      layer->close_timer_.cancel();
      layer->close_socket();
      self.complete(error_code{});
    }
  };

  ssl::stream<tcp::socket> tls_;
  asio::steady_timer close_timer_;
  std::chrono::milliseconds close_limit_;
};

class BeastConnection final : public WsConnection,
                              public std::enable_shared_from_this<BeastConnection> {
 public:
  BeastConnection(asio::any_io_executor ex, std::unique_ptr<ssl::context> ctx,
                  WsConnectLimits limits)
      : ctx_(std::move(ctx)), ws_(ex, *ctx_, limits.close_limit), watchdog_(ex), limits_(limits) {
    ws_.control_callback([this](websocket::frame_type kind, beast::string_view payload) {
      arrived();
      std::string p(payload.data(), payload.size());
      switch (kind) {
        case websocket::frame_type::ping:
          if (observer_.on_ping) observer_.on_ping(p);
          break;
        case websocket::frame_type::pong:
          if (observer_.on_pong) observer_.on_pong(p);
          break;
        case websocket::frame_type::close:
          // Beast goes on with its reply and the teardown; the platform has closed already.
          close_received_ = true;
          if (observer_.on_close) observer_.on_close();
          break;
      }
    });
  }

  using Stream = websocket::stream<TlsLayer>;
  Stream& stream() { return ws_; }

  void close_socket() { ws_.next_layer().close_socket(); }

  Task<WsReadResult> read(WsControlObserver observer) override {
    auto self = shared_from_this();
    observer_ = std::move(observer);
    buffer_.clear();
    reading_ = true;
    if (draining_) {
      last_arrival_ = steady::now();  // the quiet time counts from when the read waits
      arm_watchdog();
    }
    error_code ec;
    do {
      co_await ws_.async_read_some(buffer_, kReadChunk,
                                   asio::redirect_error(asio::use_awaitable, ec));
      if (!ec) arrived();
    } while (!ec && !ws_.is_message_done());
    reading_ = false;
    watchdog_.cancel();
    observer_ = {};
    // Once the Close frame came, whatever ends the closing handshake (the peer's clean shutdown,
    // a reset, our limit) is still that close.
    if (close_received_ || ec == websocket::error::closed) {
      co_return WsReadResult{WsReadResult::Kind::close, {}};
    }
    if (drained_) co_return WsReadResult{WsReadResult::Kind::end, {}};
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

  void drain() override {
    if (draining_) return;
    draining_ = true;
    drain_until_ = steady::now() + limits_.drain_limit;
    last_arrival_ = steady::now();
    if (reading_) arm_watchdog();
  }

 private:
  void arrived() {
    last_arrival_ = steady::now();
    if (observer_.on_frame) observer_.on_frame();
  }

  steady::time_point drain_deadline() const {
    return std::min(last_arrival_ + limits_.drain_quiet, drain_until_);
  }

  // While draining, a read that has waited the quiet time without anything arriving (or that is
  // still going when the drain's limit is up) ends: what had arrived is then all delivered.
  void arm_watchdog() {
    watchdog_.expires_at(drain_deadline());
    std::weak_ptr<BeastConnection> weak = shared_from_this();
    watchdog_.async_wait([weak](error_code ec) {
      if (ec) return;
      auto self = weak.lock();
      if (!self || !self->reading_) return;
      if (steady::now() < self->drain_deadline()) {
        self->arm_watchdog();
        return;
      }
      self->drained_ = true;
      self->close_socket();
    });
  }

  std::unique_ptr<ssl::context> ctx_;  // before the stream, which uses it
  Stream ws_;
  asio::steady_timer watchdog_;
  WsConnectLimits limits_;
  steady::time_point last_arrival_{};
  steady::time_point drain_until_{};
  beast::flat_buffer buffer_;
  WsControlObserver observer_;
  bool reading_ = false;
  bool close_received_ = false;
  bool draining_ = false;
  bool drained_ = false;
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

Task<Status> open(std::shared_ptr<Attempt> at, WssAddress addr) {
  // The attempt's limit timer interrupts every step: none needs a deadline of its own.
  auto [rec, endpoints] =
      co_await resolve_peer(at->resolver, addr.host, addr.port, steady::time_point::max());
  if (rec) co_return err("resolving " + addr.host + ": " + describe_failure(rec));

  auto& ws = at->conn->stream();
  auto& socket = beast::get_lowest_layer(ws);
  // Named, not a temporary of the co_await: g++ 12 destroys those twice.
  const ConnectOne connect_one = [&socket](const tcp::endpoint& endpoint) -> Task<error_code> {
    auto [ec] = co_await socket.async_connect(endpoint, asio::as_tuple(asio::use_awaitable));
    co_return ec;
  };
  error_code ec = co_await connect_each(socket, endpoints, connect_one);
  if (ec) co_return err("connecting to " + addr.authority + ": " + describe_failure(ec));

  auto& tls = ws.next_layer().next_layer();
  if (auto named = set_server_name(tls.native_handle(), addr.host); !named)
    co_return err("TLS: " + named.error());
  tls.set_verify_callback(check_peer_name(addr.host));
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
  auto peer = split_host_port(a.authority);
  if (!peer) {
    switch (peer.error()) {
      case TlsPeerFault::no_host:
        return err("URL without host: " + std::string(url));
      case TlsPeerFault::bad_host:
        return err("invalid host in URL: " + std::string(url));
      case TlsPeerFault::bad_port:
        return err("invalid port in URL: " + std::string(url));
    }
  }
  a.host = std::move(peer->host);
  a.port = std::move(peer->port);
  return a;
}

Task<Result<std::shared_ptr<WsConnection>>> connect_websocket(std::string url,
                                                              WsConnectLimits limits,
                                                              std::stop_token stop) {
  auto addr = parse_wss_url(url);
  if (!addr) co_return err(addr.error());
  auto ex = co_await asio::this_coro::executor;
  auto context = make_tls_context();
  if (!context) co_return err(std::move(context).error());
  auto at = std::make_shared<Attempt>(ex);
  at->conn = std::make_shared<BeastConnection>(ex, std::move(*context), limits);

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
    co_return err("timeout: no connection within " + describe_limit(limits.connect_limit));
  }
  if (!opened) co_return err(opened.error());
  co_return std::shared_ptr<WsConnection>(at->conn);
}

}  // namespace vantrel::platform
