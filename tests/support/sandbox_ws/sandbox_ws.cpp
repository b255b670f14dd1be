#include "sandbox_ws/sandbox_ws.h"

#include "common/percent_decode.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace vantrel::sandbox {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

// A session opens only for this prefix followed by one non-empty segment that holds no '/'.
constexpr std::string_view kChannelPrefix = "/app/v1/web_socket/7/";

struct Frame {
  // data is the message, the Ping payload, the Close reason or the raw bytes, by kind; code is
  // read only by the three close kinds.
  enum class Kind { text, binary, ping, close, close_reset, close_hold, raw, drop } kind;
  std::string data;
  std::uint16_t code = 1000;
};

// Shared by its read loop, write_out and stop_reading through shared_ptr; every field is used only
// on the io thread.
struct Session {
  Session(tcp::socket socket, ssl::context& ctx) : ws(std::move(socket), ctx) {}
  websocket::stream<ssl::stream<tcp::socket>> ws;
  // Index of this session's entry in Impl::records, set once the WebSocket handshake has
  // completed.
  std::size_t record = 0;
  std::deque<Frame> out;
  // True while a write_out coroutine is draining out, so at most one coroutine writes a session's
  // frames.
  bool writing = false;
  // Once set, the read loop ends at its next completion and the record is never marked ended.
  bool stalled = false;
  bool reading = false;  // the session's read loop is running

  // The shutdown ends the connection whatever other descriptors of the socket exist; errors are
  // ignored, so a repeated call just fails quietly.
  void close_socket() {
    error_code ignored;
    beast::get_lowest_layer(ws).shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws).close(ignored);
  }
};

}  // namespace

// Owned through shared_ptr, so a session's control callback can keep a weak_ptr and do nothing
// once the Impl is gone.
struct SandboxWebSocket::Impl : std::enable_shared_from_this<SandboxWebSocket::Impl> {
  Impl(std::filesystem::path chain, std::filesystem::path key)
      : chain_file(std::move(chain)), key_file(std::move(key)) {}

  std::filesystem::path chain_file, key_file;
  asio::io_context io;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
  std::thread thread;
  // Loaded in start() and shared by every session.
  ssl::context ctx{ssl::context::tls_server};
  std::shared_ptr<tcp::acceptor> acceptor;     // io thread only
  std::vector<std::shared_ptr<Session>> live;  // io thread only
  std::uint16_t bound_port = 0;
  // Set by start() and cleared by stop() on the caller's thread, and read by queue() and stall()
  // without mu.
  bool running = false;

  mutable std::mutex mu;
  mutable std::condition_variable cv;
  std::vector<WsSessionRecord> records;
  // Counts every accepted TCP connection, including those that later fail or are rejected.
  std::size_t accepts = 0;
  std::size_t written = 0;
  // How many upcoming sessions still stall right after the handshake; each stalled session takes
  // one.
  int stall_next = 0;

  // Runs f under mu and returns its result; callers return the changed value only so the lambda
  // has one.
  template <class F>
  auto locked(F f) const {
    std::lock_guard lock(mu);
    return f();
  }
  // Called after every change to records or counters, so a blocked wait() checks its predicate
  // again.
  void changed() { cv.notify_all(); }

  // Port 0 lets the system pick; bound_port keeps the real one so refuse_connections(false)
  // reopens the same port. On failure acceptor and bound_port stay as they were.
  std::optional<std::string> open_acceptor(std::uint16_t port) {
    error_code ec;
    auto a = std::make_shared<tcp::acceptor>(io);
    tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), port);
    a->open(ep.protocol(), ec);
    if (!ec) a->set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) a->bind(ep, ec);
    if (!ec) a->listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return "listening on 127.0.0.1:" + std::to_string(port) + ": " + ec.message();
    bound_port = a->local_endpoint().port();
    acceptor = a;
    asio::co_spawn(io, accept_loop(this, a), asio::detached);
    return std::nullopt;
  }

  // Each loop holds its own acceptor: closing it makes async_accept fail and this loop end, while
  // a reopened acceptor gets a loop of its own.
  static asio::awaitable<void> accept_loop(Impl* self, std::shared_ptr<tcp::acceptor> a) {
    while (true) {
      error_code ec;
      tcp::socket socket = co_await a->async_accept(asio::redirect_error(asio::use_awaitable, ec));
      if (ec) co_return;
      self->locked([&] { return ++self->accepts; });
      self->changed();
      asio::co_spawn(self->io, run_session(self, std::move(socket)), asio::detached);
    }
  }

  // A plain HTTP/1.1 response (the 11) written on the TLS layer, bypassing the WebSocket; the
  // socket is then closed without a TLS shutdown, and a write error is ignored.
  static asio::awaitable<void> reject(std::shared_ptr<Session> s, http::status status) {
    http::response<http::string_body> res{status, 11};
    res.set(http::field::content_type, "text/plain");
    res.body() = "not a WebSocket channel of this platform\n";
    res.prepare_payload();
    error_code ec;
    co_await http::async_write(s->ws.next_layer(), res,
                               asio::redirect_error(asio::use_awaitable, ec));
    s->close_socket();
  }

  // Any failure before the WebSocket accept just returns: no record is made and the stream goes
  // with s.
  static asio::awaitable<void> run_session(Impl* self, tcp::socket socket) {
    auto s = std::make_shared<Session>(std::move(socket), self->ctx);
    error_code ec;
    co_await s->ws.next_layer().async_handshake(ssl::stream_base::server,
                                                asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return;
    beast::flat_buffer buffer;
    http::request<http::string_body> req;
    co_await http::async_read(s->ws.next_layer(), buffer, req,
                              asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return;
    std::string target(req.target());
    std::string_view path = target;
    // The query is cut off only for matching; record.target keeps the whole target.
    path = path.substr(0, path.find('?'));
    if (!websocket::is_upgrade(req)) {
      co_await reject(s, http::status::bad_request);
      co_return;
    }
    // E.g. "/app/v1/web_socket/7/alice" opens with user "alice"; ".../7/" (empty segment) and
    // ".../7/a/b" get 404.
    if (path.substr(0, kChannelPrefix.size()) != kChannelPrefix ||
        path.size() == kChannelPrefix.size() ||
        path.substr(kChannelPrefix.size()).find('/') != std::string_view::npos) {
      co_await reject(s, http::status::not_found);
      co_return;
    }
    WsSessionRecord record;
    record.target = target;
    record.user = percent_decode(path.substr(kChannelPrefix.size()));
    for (const auto& field : req) {
      std::string name(field.name_string());
      // Names lower-cased so header lookups match whatever case the client sent.
      for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      record.headers.emplace_back(std::move(name), std::string(field.value()));
    }
    co_await s->ws.async_accept(req, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return;

    bool stall_now = false;
    {
      // Index and push happen under one lock, so s->record always names this session's entry;
      // stall_next is taken in the same step.
      std::lock_guard lock(self->mu);
      s->record = self->records.size();
      self->records.push_back(std::move(record));
      if (self->stall_next > 0) {
        --self->stall_next;
        stall_now = true;
      }
    }
    // Sessions stay in live after they end; only stop() clears it, so the newest entry may be one
    // that has already ended.
    self->live.push_back(s);
    std::weak_ptr<Impl> weak_self = self->weak_from_this();
    std::size_t index = s->record;
    // Runs on the io thread during reads, when Beast sees a control frame from the client; it uses
    // the captured index rather than the Session.
    s->ws.control_callback([weak_self, index](websocket::frame_type kind, beast::string_view p) {
      auto impl = weak_self.lock();
      if (!impl) return;
      {
        std::lock_guard lock(impl->mu);
        auto& r = impl->records[index];
        if (kind == websocket::frame_type::ping) r.pings.emplace_back(p.data(), p.size());
        if (kind == websocket::frame_type::pong) r.pongs.emplace_back(p.data(), p.size());
      }
      impl->changed();
    });
    self->changed();
    if (stall_now) {
      // Nothing is ever read: no Pong, no Close, the connection just stays open.
      s->stalled = true;
      // The stalled session returns with s still in live, which keeps its stream open until
      // stop().
      co_return;
    }
    s->reading = true;
    // Messages are discarded; the loop exists so Beast answers Pings and Closes. It ends on any
    // error, including the cancel from stop_reading.
    while (!s->stalled) {
      beast::flat_buffer message;
      co_await s->ws.async_read(message, asio::redirect_error(asio::use_awaitable, ec));
      if (ec) break;
    }
    s->reading = false;
    // A stalled session ends without being marked ended.
    if (s->stalled) co_return;
    self->locked([&] { return self->records[index].ended = true; });
    self->changed();
  }

  // Ends the session's reading for good. A cancel reaches only a read that is waiting on the
  // socket: Beast's read also writes (the Pong to a Ping) and then reads again, and a cancel that
  // falls in between is lost while the session goes on reading and answering. So the cancel is
  // repeated until the read loop has seen `stalled` and ended.
  static asio::awaitable<void> stop_reading(std::shared_ptr<Session> s) {
    // Set before the first cancel, so a read that completes from the cancel finds the loop already
    // told to stop.
    s->stalled = true;
    error_code ignored;
    while (true) {
      beast::get_lowest_layer(s->ws).cancel(ignored);
      if (!s->reading) co_return;
      // Polls every millisecond until the read loop has cleared reading.
      asio::steady_timer poll(s->ws.get_executor(), std::chrono::milliseconds(1));
      co_await poll.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
    }
  }

  // A frame queued while this loop runs is taken up by it; writing is cleared only once out is
  // empty, and both happen on the io thread, so queue() never starts a second writer.
  static asio::awaitable<void> write_out(Impl* self, std::shared_ptr<Session> s) {
    while (!s->out.empty()) {
      Frame f = std::move(s->out.front());
      s->out.pop_front();
      error_code ec;
      switch (f.kind) {
        case Frame::Kind::text:
        case Frame::Kind::binary:
          // Sets the frame type used by the next async_write.
          s->ws.text(f.kind == Frame::Kind::text);
          co_await s->ws.async_write(asio::buffer(f.data),
                                     asio::redirect_error(asio::use_awaitable, ec));
          break;
        case Frame::Kind::ping:
          co_await s->ws.async_ping(websocket::ping_data(f.data.data(), f.data.size()),
                                    asio::redirect_error(asio::use_awaitable, ec));
          break;
        case Frame::Kind::close:
          co_await s->ws.async_close(
              websocket::close_reason(static_cast<websocket::close_code>(f.code), f.data),
              asio::redirect_error(asio::use_awaitable, ec));
          break;
        case Frame::Kind::raw:
          // The TLS stream takes one write at a time, and Beast's read may still be writing its
          // Pong to the client's Ping (the client can have read it before that write's completion
          // has run here). A second write then waits for the first, and completes as if done
          // with its record still unsent in the TLS engine: the client waits for it for ever.
          // Once the read has ended, nothing of Beast's writes any more.
          co_await stop_reading(s);
          co_await asio::async_write(s->ws.next_layer(), asio::buffer(f.data),
                                     asio::redirect_error(asio::use_awaitable, ec));
          break;
        case Frame::Kind::close_reset:
        case Frame::Kind::close_hold: {
          // The session reads nothing more (neither the client's Close nor its close_notify);
          // its read has ended before the Close goes out, so the two never share the stream.
          auto& socket = beast::get_lowest_layer(s->ws);
          error_code ignored;
          co_await stop_reading(s);
          // A server Close frame, unmasked, with a two-byte payload holding the code high byte
          // first; e.g. code 1000 gives payload bytes 0x03 0xE8.
          std::string frame{'\x88', '\x02', static_cast<char>(f.code >> 8),
                            static_cast<char>(f.code & 0xff)};
          co_await asio::async_write(s->ws.next_layer(), asio::buffer(frame),
                                     asio::redirect_error(asio::use_awaitable, ec));
          if (f.kind == Frame::Kind::close_reset && !ec) {
            // Once the client has answered (so it has read the Close), a reset in place of the
            // closing handshake.
            co_await socket.async_wait(tcp::socket::wait_read,
                                       asio::redirect_error(asio::use_awaitable, ignored));
            // Linger on with a zero timeout makes close send a TCP reset instead of a normal FIN.
            socket.set_option(asio::socket_base::linger(true, 0), ignored);
            socket.close(ignored);
          }
          break;
        }
        case Frame::Kind::drop:
          s->close_socket();
          break;
      }
      // Only frames whose write (or drop) gave no error are counted; a drop and a held Close count
      // too.
      if (!ec) {
        self->locked([&] { return ++self->written; });
        self->changed();
      }
    }
    s->writing = false;
  }

  // Queues a frame on the newest session, in order with the frames queued before it.
  bool queue(Frame f) {
    // Returns true once the frame is posted, even if it then finds no live session and is dropped.
    if (!running) return false;
    bool has = locked([&] { return !records.empty(); });
    if (!has) return false;
    asio::post(io, [self = this, f = std::move(f)]() mutable {
      if (self->live.empty()) return;
      auto s = self->live.back();
      s->out.push_back(std::move(f));
      // A writer already running will pick the frame up from out.
      if (s->writing) return;
      s->writing = true;
      asio::co_spawn(self->io, write_out(self, s), asio::detached);
    });
    return true;
  }

  // The predicate runs under mu and its final value is returned: false only when the time ran out
  // with it still false.
  bool wait(std::chrono::milliseconds limit, const std::function<bool()>& done) const {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, limit, done);
  }
};

SandboxWebSocket::SandboxWebSocket(std::filesystem::path certificate_chain,
                                   std::filesystem::path private_key)
    : impl_(std::make_shared<Impl>(std::move(certificate_chain), std::move(private_key))) {}

SandboxWebSocket::~SandboxWebSocket() {
  stop();
}

// Loads the certificate, listens, then starts the io thread; running is set last, so a failure
// leaves stop() a no-op.
std::optional<std::string> SandboxWebSocket::start(std::uint16_t port) {
  if (impl_->running) return "already started";
  error_code ec;
  impl_->ctx.use_certificate_chain_file(impl_->chain_file.string(), ec);
  if (!ec) impl_->ctx.use_private_key_file(impl_->key_file.string(), ssl::context::pem, ec);
  if (ec) return "loading the certificate: " + ec.message();
  if (auto failure = impl_->open_acceptor(port)) return failure;
  // Keeps io.run() from returning while there is nothing to do, e.g. while refuse_connections has
  // closed the acceptor.
  impl_->work.emplace(asio::make_work_guard(impl_->io));
  impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
  impl_->running = true;
  return std::nullopt;
}

void SandboxWebSocket::stop() {
  if (!impl_->running) return;
  impl_->running = false;
  // Handlers posted to the single io thread run in order, so the closing below happens before the
  // io.stop() posted after it.
  asio::post(impl_->io, [impl = impl_.get()] {
    if (impl->acceptor) impl->acceptor->close();
    for (auto& s : impl->live) s->close_socket();
    impl->live.clear();
  });
  impl_->work.reset();
  // Sessions end once their sockets are closed; then the io_context runs out of work.
  asio::post(impl_->io, [impl = impl_.get()] { impl->io.stop(); });
  impl_->thread.join();
}

std::uint16_t SandboxWebSocket::port() const {
  return impl_->bound_port;
}
std::string SandboxWebSocket::host() const {
  return "127.0.0.1:" + std::to_string(port());
}
std::string SandboxWebSocket::url(const std::string& user) const {
  return "wss://" + host() + std::string(kChannelPrefix) + user;
}

// Blocks until the io thread has applied the change, so it needs start() to have run; repeating
// the same setting does nothing, and a failed reopen is ignored, leaving no acceptor.
void SandboxWebSocket::refuse_connections(bool on) {
  std::promise<void> done;
  asio::post(impl_->io, [impl = impl_.get(), on, &done] {
    if (on && impl->acceptor) {
      impl->acceptor->close();
      impl->acceptor.reset();
    } else if (!on && !impl->acceptor) {
      (void)impl->open_acceptor(impl->bound_port);
    }
    done.set_value();
  });
  done.get_future().wait();
}

void SandboxWebSocket::stall_next_sessions(int count) {
  // Replaces the remaining count rather than adding to it; zero or less stalls none.
  impl_->locked([&] { return impl_->stall_next = count; });
}

bool SandboxWebSocket::send_text(std::string text) {
  return impl_->queue({Frame::Kind::text, std::move(text)});
}
bool SandboxWebSocket::send_binary(std::string bytes) {
  return impl_->queue({Frame::Kind::binary, std::move(bytes)});
}
bool SandboxWebSocket::ping(std::string payload) {
  return impl_->queue({Frame::Kind::ping, std::move(payload)});
}
bool SandboxWebSocket::close(std::uint16_t code, std::string reason) {
  return impl_->queue({Frame::Kind::close, std::move(reason), code});
}
bool SandboxWebSocket::close_then_reset(std::uint16_t code) {
  return impl_->queue({Frame::Kind::close_reset, {}, code});
}
bool SandboxWebSocket::close_then_hold(std::uint16_t code) {
  return impl_->queue({Frame::Kind::close_hold, {}, code});
}
bool SandboxWebSocket::send_raw(std::string bytes) {
  return impl_->queue({Frame::Kind::raw, std::move(bytes)});
}
bool SandboxWebSocket::drop() {
  return impl_->queue({Frame::Kind::drop, {}});
}

// Returns once stop_reading has been spawned on the newest session, not once its reading has
// ended.
bool SandboxWebSocket::stall() {
  if (!impl_->running) return false;
  std::promise<bool> done;
  asio::post(impl_->io, [impl = impl_.get(), &done] {
    // set_value returns void, so this both answers and leaves the handler.
    if (impl->live.empty()) return done.set_value(false);
    // From now on nothing is read or answered.
    asio::co_spawn(impl->io, Impl::stop_reading(impl->live.back()), asio::detached);
    done.set_value(true);
  });
  return done.get_future().get();
}

std::vector<WsSessionRecord> SandboxWebSocket::sessions() const {
  // A copy taken under mu, so the caller can read it while sessions go on.
  return impl_->locked([&] { return impl_->records; });
}
std::size_t SandboxWebSocket::session_count() const {
  return impl_->locked([&] { return impl_->records.size(); });
}
std::size_t SandboxWebSocket::tcp_accepts() const {
  return impl_->locked([&] { return impl_->accepts; });
}
std::size_t SandboxWebSocket::frames_written() const {
  return impl_->locked([&] { return impl_->written; });
}

bool SandboxWebSocket::wait_for_sessions(std::size_t count, std::chrono::milliseconds limit) const {
  return impl_->wait(limit, [&] { return impl_->records.size() >= count; });
}
bool SandboxWebSocket::wait_for_pongs(std::size_t count, std::chrono::milliseconds limit) const {
  // Looks only at the newest session; false until one has opened.
  return impl_->wait(limit, [&] {
    return !impl_->records.empty() && impl_->records.back().pongs.size() >= count;
  });
}
bool SandboxWebSocket::wait_for_pings(std::size_t count, std::chrono::milliseconds limit) const {
  return impl_->wait(limit, [&] {
    return !impl_->records.empty() && impl_->records.back().pings.size() >= count;
  });
}
bool SandboxWebSocket::wait_for_written(std::size_t count, std::chrono::milliseconds limit) const {
  return impl_->wait(limit, [&] { return impl_->written >= count; });
}
bool SandboxWebSocket::wait_for_end(std::chrono::milliseconds limit) const {
  // Only the newest session counts; a stalled one never ends here.
  return impl_->wait(limit, [&] { return !impl_->records.empty() && impl_->records.back().ended; });
}

}  // namespace vantrel::sandbox
