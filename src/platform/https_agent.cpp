#include "platform/https_agent.h"

#include <boost/asio/ssl/context.hpp>
#include <deque>
#include <functional>
#include <map>

#include "platform/tls_connect.h"

namespace vantrel::platform {

namespace asio = boost::asio;
namespace ssl = asio::ssl;

struct HttpsAgent::Gate {
  explicit Gate(std::size_t places) : capacity(places == 0 ? 1 : places) {}

  void release() {
    std::unique_lock lock(mu);
    if (waiters.empty()) {
      --in_use;
      return;
    }
    // The place passes straight to the oldest waiter, so no later call can overtake it.
    auto next = std::move(waiters.front());
    waiters.pop_front();
    lock.unlock();
    next();
  }

  std::mutex mu;
  const std::size_t capacity;
  std::size_t in_use = 0;
  std::deque<std::function<void()>> waiters;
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

HttpsAgent::HttpsAgent(std::size_t max_in_flight)
    : gate_(std::make_shared<Gate>(max_in_flight)), sessions_(std::make_shared<SessionCache>()) {}

HttpsAgent::~HttpsAgent() = default;

runtime::Task<HttpsAgent::Permit> HttpsAgent::admit() {
  auto gate = gate_;
  co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(
      [&gate](auto handler) {
        // Resumes the waiting call on its own executor, never inside release().
        auto h = std::make_shared<std::decay_t<decltype(handler)>>(std::move(handler));
        auto resume = [h] {
          auto ex = asio::get_associated_executor(*h);
          asio::post(ex, [h] { (*h)(); });
        };
        std::unique_lock lock(gate->mu);
        if (gate->in_use < gate->capacity) {
          ++gate->in_use;
          lock.unlock();
          resume();
          return;
        }
        gate->waiters.emplace_back(std::move(resume));
      },
      asio::use_awaitable);
  co_return Permit(std::move(gate));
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
