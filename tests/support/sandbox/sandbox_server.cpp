// The sandbox's HTTPS server (the only file of the sandbox that includes Beast).
#include <fcntl.h>
#include <sys/socket.h>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "sandbox/demo_platform.h"
#include "sandbox/sandbox_platform.h"

namespace vantrel::sandbox {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
constexpr auto kNoThrow = asio::as_tuple(asio::use_awaitable);

struct SandboxPlatform::Impl {
  explicit Impl(TlsFiles f) : files(std::move(f)) {}

  // Declared so that the io_context (and the connections it still holds) goes before the
  // state those connections use.
  TlsFiles files;
  std::optional<ssl::context> ctx;
  mutable std::mutex mu;
  std::map<std::string, std::deque<ScriptedReply>, std::less<>> scripts;
  std::map<std::string, Responder, std::less<>> responders;
  std::vector<RecordedRequest> recorded;
  bool demo = false;
  DemoPlatform demo_platform;
  std::uint16_t port = 0;
  std::vector<std::shared_ptr<asio::steady_timer>> stalls;  // only on the server's thread
  std::set<tcp::socket*> connections;  // io thread only: the open ones, for halt()
  asio::io_context io;
  // Keeps the server's thread running while halt() leaves it nothing to do, for resume().
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
  std::shared_ptr<tcp::acceptor> acceptor;  // io thread only, once started
  std::thread thread;

  ScriptedReply reply_for(const RecordedRequest& request) {
    Responder responder;
    {
      std::lock_guard lock(mu);
      recorded.push_back(request);
      auto it = scripts.find(request.path);
      if (it != scripts.end() && !it->second.empty()) {
        ScriptedReply reply = std::move(it->second.front());
        it->second.pop_front();
        return reply;
      }
      if (auto r = responders.find(request.path); r != responders.end()) responder = r->second;
    }
    // Outside the lock, so that a responder may read the recorded requests.
    if (responder) {
      if (auto reply = responder(request)) return *reply;
    }
    std::lock_guard lock(mu);
    if (demo) {
      if (auto answer = demo_platform.answer(request)) return *answer;
    }
    return ScriptedReply{404, R"({"status_code":404,"message":"not found"})"};
  }

  std::optional<std::string> listen(std::uint16_t on_port);
};

namespace {

std::string head_text(const ScriptedReply& reply, std::size_t content_length) {
  std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " Sandbox\r\n";
  if (!reply.content_type.empty()) head += "Content-Type: " + reply.content_type + "\r\n";
  head += "Content-Length: " + std::to_string(content_length) + "\r\n";
  head += "Connection: close\r\n\r\n";
  return head;
}

RecordedRequest record(const http::request<http::string_body>& message) {
  RecordedRequest r;
  r.method = std::string(message.method_string());
  std::string target(message.target());
  auto q = target.find('?');
  r.path = target.substr(0, q);
  if (q != std::string::npos) r.query = target.substr(q + 1);
  for (const auto& field : message) {
    std::string name(field.name_string());
    for (auto& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    r.headers.emplace_back(std::move(name), std::string(field.value()));
  }
  r.body = message.body();
  return r;
}

// Keeps an open connection known to halt() while its coroutine runs.
class OpenConnection {
 public:
  OpenConnection(SandboxPlatform::Impl* impl, tcp::socket* socket) : impl_(impl), socket_(socket) {
    impl_->connections.insert(socket_);
  }
  ~OpenConnection() { impl_->connections.erase(socket_); }
  OpenConnection(const OpenConnection&) = delete;
  OpenConnection& operator=(const OpenConnection&) = delete;

 private:
  SandboxPlatform::Impl* impl_;
  tcp::socket* socket_;
};

// Programs the test starts (a web view's helpers, a print server) must not keep the platform's
// sockets for their whole life.
void close_on_exec(int fd) {
  ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
}

// A close ends a socket only with the last descriptor of it, and close-on-exec is no promise
// that the last one is ours: a program started just before drops its copies only as its exec
// finishes, which may be well after posix_spawn has returned. Until then a closed listener still
// takes connections (and resets them when the copy goes) and a cut connection stays open. A
// shutdown acts on the socket itself, whoever holds it.
template <class Socket>
void cut(Socket& socket) {
  if (!socket.is_open()) return;
  ::shutdown(socket.native_handle(), SHUT_RDWR);
  boost::system::error_code ignored;
  socket.close(ignored);
}

asio::awaitable<void> serve(SandboxPlatform::Impl* impl, tcp::socket socket,
                            std::shared_ptr<tcp::acceptor> accepted_by) {
  // Accepted just before a halt() that ran before this coroutine did, so halt() could not see it.
  if (!accepted_by->is_open()) {
    cut(socket);
    co_return;
  }
  close_on_exec(socket.native_handle());
  beast::ssl_stream<beast::tcp_stream> stream(std::move(socket), *impl->ctx);
  OpenConnection open(impl, &beast::get_lowest_layer(stream).socket());
  auto [hec] = co_await stream.async_handshake(ssl::stream_base::server, kNoThrow);
  if (hec) co_return;  // e.g. the client refused our certificate
  beast::flat_buffer buffer;
  http::request_parser<http::string_body> parser;
  parser.body_limit(boost::none);
  auto [rec, n] = co_await http::async_read(stream, buffer, parser, kNoThrow);
  if (rec) co_return;
  ScriptedReply reply = impl->reply_for(record(parser.get()));

  asio::steady_timer timer(co_await asio::this_coro::executor);
  if (reply.stall) {
    auto stall = std::make_shared<asio::steady_timer>(impl->io);
    stall->expires_at(asio::steady_timer::time_point::max());
    impl->stalls.push_back(stall);
    co_await stall->async_wait(kNoThrow);  // ends with end_stalls() or when the server stops
    co_return;                             // no TLS close: the peer sees a cut connection
  }
  if (reply.delay.count() > 0) {
    timer.expires_after(reply.delay);
    co_await timer.async_wait(kNoThrow);
  }
  std::string bytes = head_text(reply, reply.body.size());
  if (reply.drop_mid_body) {
    bytes += reply.body.substr(0, reply.body.size() / 2);
    co_await asio::async_write(stream, asio::buffer(bytes), kNoThrow);
    beast::get_lowest_layer(stream).close();  // no TLS close: the peer sees a cut connection
    co_return;
  }
  bytes += reply.body;
  co_await asio::async_write(stream, asio::buffer(bytes), kNoThrow);
  co_await stream.async_shutdown(kNoThrow);
}

// Owns its acceptor: after halt() a new one may listen while this loop is still unwinding.
asio::awaitable<void> accept_loop(SandboxPlatform::Impl* impl,
                                  std::shared_ptr<tcp::acceptor> acceptor) {
  while (true) {
    auto [ec, socket] = co_await acceptor->async_accept(kNoThrow);
    if (ec) co_return;
    asio::co_spawn(impl->io, serve(impl, std::move(socket), acceptor), asio::detached);
  }
}

// Runs `f` on the server's thread and waits for its result.
template <class F>
auto on_server_thread(SandboxPlatform::Impl& impl, F f) {
  std::packaged_task<decltype(f())()> task(std::move(f));
  auto result = task.get_future();
  asio::post(impl.io, [&task] { task(); });
  return result.get();
}

}  // namespace

std::optional<std::string> SandboxPlatform::Impl::listen(std::uint16_t on_port) {
  boost::system::error_code ec;
  auto a = std::make_shared<tcp::acceptor>(io);
  tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), on_port);
  a->open(endpoint.protocol(), ec);
  if (!ec) close_on_exec(a->native_handle());
  if (!ec) a->set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) a->bind(endpoint, ec);
  if (!ec) a->listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return "listen on 127.0.0.1:" + std::to_string(on_port) + ": " + ec.message();
  port = a->local_endpoint().port();
  acceptor = a;
  asio::co_spawn(io, accept_loop(this, std::move(a)), asio::detached);
  return std::nullopt;
}

SandboxPlatform::SandboxPlatform(TlsFiles files)
    : impl_(std::make_unique<Impl>(std::move(files))) {}

SandboxPlatform::~SandboxPlatform() {
  stop();
}

std::optional<std::string> SandboxPlatform::start(std::uint16_t port) {
  boost::system::error_code ec;
  impl_->ctx.emplace(ssl::context::tls_server);
  impl_->ctx->use_certificate_chain_file(impl_->files.certificate_chain.string(), ec);
  if (ec) return "load certificate: " + ec.message();
  impl_->ctx->use_private_key_file(impl_->files.private_key.string(), ssl::context::pem, ec);
  if (ec) return "load private key: " + ec.message();
  if (auto failure = impl_->listen(port)) return failure;
  impl_->work.emplace(impl_->io.get_executor());
  impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
  return std::nullopt;
}

void SandboxPlatform::stop() {
  if (!impl_->thread.joinable()) return;
  impl_->io.stop();
  impl_->thread.join();
}

std::uint16_t SandboxPlatform::port() const {
  return impl_->port;
}
std::string SandboxPlatform::host() const {
  return "127.0.0.1:" + std::to_string(impl_->port);
}

void SandboxPlatform::script(std::string path, ScriptedReply reply) {
  std::lock_guard lock(impl_->mu);
  impl_->scripts[std::move(path)].push_back(std::move(reply));
}

void SandboxPlatform::enable_demo(bool on) {
  std::lock_guard lock(impl_->mu);
  impl_->demo = on;
}

void SandboxPlatform::end_stalls() {
  asio::post(impl_->io, [impl = impl_.get()] {
    for (auto& stall : impl->stalls) stall->cancel();
    impl->stalls.clear();
  });
}

void SandboxPlatform::respond(std::string path, Responder responder) {
  std::lock_guard lock(impl_->mu);
  if (responder)
    impl_->responders[std::move(path)] = std::move(responder);
  else
    impl_->responders.erase(path);
}

void SandboxPlatform::halt() {
  if (!impl_->thread.joinable()) return;
  on_server_thread(*impl_, [impl = impl_.get()] {
    if (impl->acceptor) cut(*impl->acceptor);
    // No TLS close_notify: the peer gets neither the rest of an answer nor a clean end.
    for (tcp::socket* socket : impl->connections) cut(*socket);
    return 0;
  });
}

std::optional<std::string> SandboxPlatform::resume() {
  if (!impl_->thread.joinable()) return "the sandbox platform was never started";
  return on_server_thread(*impl_, [impl = impl_.get()] {
    if (impl->acceptor && impl->acceptor->is_open()) return std::optional<std::string>();
    return impl->listen(impl->port);
  });
}

std::vector<RecordedRequest> SandboxPlatform::requests() const {
  std::lock_guard lock(impl_->mu);
  return impl_->recorded;
}

void SandboxPlatform::clear_requests() {
  std::lock_guard lock(impl_->mu);
  impl_->recorded.clear();
}

}  // namespace vantrel::sandbox
