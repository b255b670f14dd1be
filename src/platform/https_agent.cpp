#include "platform/https_agent.h"

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <list>
#include <map>

#include "os/open_files.h"
#include "platform/tls_connect.h"

namespace vantrel::platform {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
using Clock = std::chrono::steady_clock;
constexpr auto kNoThrowWait = asio::as_tuple(asio::use_awaitable);

std::size_t in_flight_limit_for(std::uint64_t open_files_limit) {
  if (open_files_limit == 0) return kMaxRequestsInFlight;
  return static_cast<std::size_t>(
      std::clamp<std::uint64_t>(open_files_limit / 4, 1, kMaxRequestsInFlight));
}

struct HttpsAgent::Gate : std::enable_shared_from_this<Gate> {
  // A call waiting for a place. Its timer is how it sleeps: the deadline wakes it, and so does
  // release(), which makes the timer due at once. The timer is touched only under the gate's lock.
  struct Waiter {
    Waiter(asio::any_io_executor ex, Clock::time_point deadline) : timer(std::move(ex), deadline) {}
    asio::steady_timer timer;
    Permit permit;  // set by release(): a waiter that is never resumed still gives its place back
    std::list<std::weak_ptr<Waiter>>::iterator place;
  };

  explicit Gate(std::size_t places) : capacity(places == 0 ? 1 : places) {}

  void release() {
    std::shared_ptr<Waiter>
        next;  // dropped after the lock: an abandoned waiter passes the place on
    std::lock_guard lock(mu);
    while (!line.empty()) {
      next = line.front().lock();
      line.pop_front();
      if (!next) continue;  // its call is gone (the run time shut down)
      // The place passes straight to the oldest waiter, so no later call can overtake it.
      next->permit = Permit(shared_from_this());
      next->timer.expires_at(Clock::time_point::min());
      return;
    }
    --in_use;
  }

  std::mutex mu;
  const std::size_t capacity;
  std::size_t in_use = 0;
  // Weak: a waiting call's frame owns its waiter, and with it the timer of its run time.
  std::list<std::weak_ptr<Waiter>> line;
};

struct HttpsAgent::SessionCache {
  ~SessionCache() {
    for (auto& [key, session] : sessions) SSL_SESSION_free(session);
  }

  // Takes over `session`.
  void store(const std::string& key, SSL_SESSION* session) {
    std::lock_guard lock(mu);
    auto [it, inserted] = sessions.try_emplace(key, session);
    if (!inserted) {
      SSL_SESSION_free(it->second);
      it->second = session;
    }
  }

  // A reference of the caller's own, or null.
  SSL_SESSION* find(const std::string& key) {
    std::lock_guard lock(mu);
    auto it = sessions.find(key);
    if (it == sessions.end()) return nullptr;
    SSL_SESSION_up_ref(it->second);
    return it->second;
  }

  std::mutex mu;
  std::map<std::string, SSL_SESSION*> sessions;
};

namespace {

// What a connection needs to hand the sessions its host issues to the cache.
struct ConnectionSessions {
  std::shared_ptr<HttpsAgent::SessionCache> cache;
  std::string host_port;
};

void free_connection_sessions(void*, void* data, CRYPTO_EX_DATA*, int, long, void*) {
  delete static_cast<ConnectionSessions*>(data);
}

int connection_slot() {
  static const int slot =
      SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, free_connection_sessions);
  return slot;
}

// Called after a full handshake (TLS 1.2) or when a session ticket arrives (TLS 1.3), in both
// cases only once the peer's certificate and name have been accepted.
int on_new_session(SSL* ssl, SSL_SESSION* session) {
  auto* data = static_cast<ConnectionSessions*>(SSL_get_ex_data(ssl, connection_slot()));
  if (!data || !SSL_SESSION_is_resumable(session)) return 0;
  // A copy: the connection is closed without a close_notify once its answer is read whole, and
  // OpenSSL then marks the connection's own session as not to be resumed.
  if (SSL_SESSION* copy = SSL_SESSION_dup(session)) data->cache->store(data->host_port, copy);
  return 0;  // the connection keeps its reference; the cache holds the copy
}

}  // namespace

HttpsAgent::Permit& HttpsAgent::Permit::operator=(Permit&& other) noexcept {
  if (this != &other) {
    if (gate_) gate_->release();
    gate_ = std::move(other.gate_);
  }
  return *this;
}

HttpsAgent::Permit::~Permit() {
  if (gate_) gate_->release();
}

namespace {

std::size_t in_flight_limit_now() {
  auto limit = os::open_files_limit();
  // Unreadable: assume the usual soft limit of 1,024.
  return in_flight_limit_for(limit ? *limit : 1024);
}

}  // namespace

HttpsAgent::HttpsAgent() : HttpsAgent(in_flight_limit_now()) {}

HttpsAgent::HttpsAgent(std::size_t max_in_flight)
    : gate_(std::make_shared<Gate>(max_in_flight)), sessions_(std::make_shared<SessionCache>()) {}

HttpsAgent::~HttpsAgent() = default;

std::size_t HttpsAgent::in_flight_limit() const {
  return gate_->capacity;
}

runtime::Task<std::optional<HttpsAgent::Permit>> HttpsAgent::admit(Clock::time_point deadline) {
  auto gate = gate_;
  auto executor = co_await asio::this_coro::executor;
  auto waiter = std::make_shared<Gate::Waiter>(std::move(executor), deadline);
  // Taking a free place and joining the line happen under one lock with the start of the wait,
  // so a place freed meanwhile is never missed; a free place resumes the call at once (posted,
  // never inside this call).
  co_await asio::async_initiate<decltype(kNoThrowWait), void(boost::system::error_code)>(
      [&gate, &waiter](auto handler) {
        std::lock_guard lock(gate->mu);
        if (gate->in_use < gate->capacity) {
          ++gate->in_use;
          waiter->permit = Permit(gate);
          waiter->timer.expires_at(Clock::time_point::min());
        } else {
          waiter->place = gate->line.insert(gate->line.end(), waiter);
        }
        waiter->timer.async_wait(std::move(handler));
      },
      kNoThrowWait);
  std::lock_guard lock(gate->mu);
  if (!waiter->permit) {
    gate->line.erase(waiter->place);  // the deadline came first: leave the line
    co_return std::nullopt;
  }
  co_return std::move(waiter->permit);
}

Result<ssl::context*> HttpsAgent::tls_context() {
  std::lock_guard lock(context_mu_);
  if (context_) return context_.get();
  auto made = make_tls_context();
  if (!made) return err(std::move(made).error());
  auto context = std::move(*made);
  // Sessions are kept by host here, not in OpenSSL's cache, which knows no host names.
  SSL_CTX_set_session_cache_mode(context->native_handle(),
                                 SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
  SSL_CTX_sess_set_new_cb(context->native_handle(), on_new_session);
  context_ = std::move(context);
  return context_.get();
}

void HttpsAgent::prepare_connection(SSL* ssl, const std::string& host_port) {
  auto* data = new ConnectionSessions{sessions_, host_port};
  if (!SSL_set_ex_data(ssl, connection_slot(), data)) delete data;  // then nothing is learned
  if (SSL_SESSION* session = sessions_->find(host_port)) {
    SSL_set_session(ssl, session);  // takes a reference of its own
    SSL_SESSION_free(session);
  }
}

}  // namespace vantrel::platform
