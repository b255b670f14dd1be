// Test doubles for the WebSocket task: a clock in virtual time, a scripted connection and
// connector, and recorders for events and console lines.
#pragma once

#include <boost/asio.hpp>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "commands/app_handle.h"
#include "model/order_model.h"
#include "platform/ws_clock.h"
#include "platform/ws_connection.h"

namespace vantrel::platform::testing {

namespace asio = boost::asio;
using runtime::Task;

// A complete order as the platform pushes it to be printed: the 37 fields by position.
inline std::string order_array_text(const std::string& order_id) {
  OrderData order;
  order.order_id = order_id;
  Json array = Json::array();
  for (auto& member : order_to_value(order)) array.push_back(member);
  return array.dump();
}

// Resumes a coroutine suspended through async_initiate on its own executor.
using Resume = std::function<void()>;

// Every callable with captures is named first and moved in: see the g++ 12 note in runtime.h.
template <class Init>
Task<void> suspend(Init init) {
  auto initiation = [init = std::move(init)](auto handler) mutable {
    auto h = std::make_shared<std::decay_t<decltype(handler)>>(std::move(handler));
    auto ex = asio::get_associated_executor(*h);
    init(Resume([h, ex] { asio::post(ex, [h] { (*h)(); }); }));
  };
  co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(std::move(initiation),
                                                                       asio::use_awaitable);
}

// Virtual time: sleepers wait until the test advances the clock to their deadline.
class ManualClock final : public WsClock {
 public:
  time_point now() override {
    std::lock_guard l(mu_);
    return now_;
  }
  std::chrono::seconds elapsed() {
    return std::chrono::duration_cast<std::chrono::seconds>(now() - time_point{});
  }

  Task<void> sleep_until(time_point deadline, std::stop_token stop) override {
    if (stop.stop_requested() || deadline <= now()) co_return;
    auto w = std::make_shared<Waiter>();
    w->deadline = deadline;
    std::stop_callback on_stop(stop, [this, w] { wake(w); });
    auto park = [this, w](Resume resume) {
      std::unique_lock l(mu_);
      if (w->done) {
        l.unlock();
        resume();
        return;
      }
      w->resume = std::move(resume);
      waiters_.push_back(w);
    };
    co_await suspend(std::move(park));
  }

  // Sets the time and wakes every sleeper whose deadline has come.
  void jump_to(std::chrono::steady_clock::duration since_start) {
    std::vector<std::shared_ptr<Waiter>> due;
    {
      std::lock_guard l(mu_);
      now_ = time_point{} + since_start;
      for (auto& w : waiters_)
        if (w->deadline <= now_) due.push_back(w);
    }
    for (auto& w : due) wake(w);
  }

  // Moves time to the earliest pending deadline and wakes that sleeper; false when none sleeps.
  bool advance() {
    std::shared_ptr<Waiter> next;
    {
      std::lock_guard l(mu_);
      for (auto& w : waiters_)
        if (!w->done && (!next || w->deadline < next->deadline)) next = w;
      if (!next) return false;
      if (next->deadline > now_) now_ = next->deadline;
    }
    wake(next);
    return true;
  }

 private:
  struct Waiter {
    time_point deadline;
    Resume resume;
    bool done = false;
  };
  void wake(const std::shared_ptr<Waiter>& w) {
    Resume r;
    {
      std::lock_guard l(mu_);
      if (w->done) return;
      w->done = true;
      std::erase(waiters_, w);
      r = std::move(w->resume);
    }
    if (r) r();
  }

  std::mutex mu_;
  time_point now_{};
  std::vector<std::shared_ptr<Waiter>> waiters_;
};

// A connection whose items the test scripts; a read waits while nothing is scripted.
class FakeConnection final : public WsConnection {
 public:
  struct Step {
    enum class Kind { item, ping, pong } kind = Kind::item;
    WsReadResult item;
    std::string payload;
  };
  static Step text(std::string t) {
    return {Step::Kind::item, {WsReadResult::Kind::text, std::move(t)}, {}};
  }
  static Step binary(std::string b) {
    return {Step::Kind::item, {WsReadResult::Kind::binary, std::move(b)}, {}};
  }
  static Step close() { return {Step::Kind::item, {WsReadResult::Kind::close, {}}, {}}; }
  static Step error(std::string e) {
    return {Step::Kind::item, {WsReadResult::Kind::error, std::move(e)}, {}};
  }
  static Step end() { return {Step::Kind::item, {WsReadResult::Kind::end, {}}, {}}; }
  static Step ping(std::string p) { return {Step::Kind::ping, {}, std::move(p)}; }
  static Step pong(std::string p) { return {Step::Kind::pong, {}, std::move(p)}; }

  explicit FakeConnection(std::vector<Step> steps = {}) : steps_(steps.begin(), steps.end()) {}

  void push(Step s) {
    Resume r;
    {
      std::lock_guard l(mu_);
      steps_.push_back(std::move(s));
      r = std::exchange(waiting_, nullptr);
    }
    if (r) r();
  }

  Task<WsReadResult> read(WsControlObserver observer) override {
    while (true) {
      std::optional<Step> step;
      {
        std::lock_guard l(mu_);
        if (aborted_) co_return WsReadResult{WsReadResult::Kind::error, "connection aborted"};
        if (!steps_.empty()) {
          step = std::move(steps_.front());
          steps_.pop_front();
        }
      }
      if (!step) {
        {
          std::lock_guard l(mu_);
          if (draining_) co_return WsReadResult{WsReadResult::Kind::end, {}};
        }
        auto park = [this](Resume resume) {
          std::unique_lock l(mu_);
          if (aborted_ || draining_ || !steps_.empty()) {
            l.unlock();
            resume();
            return;
          }
          waiting_ = std::move(resume);
        };
        co_await suspend(std::move(park));
        continue;
      }
      if (observer.on_frame) observer.on_frame();
      if (step->kind == Step::Kind::ping) {
        observer.on_ping(step->payload);
        std::lock_guard l(mu_);
        pongs_.push_back(step->payload);  // as the real connection answers by itself
        continue;
      }
      if (step->kind == Step::Kind::pong) {
        observer.on_pong(step->payload);
        continue;
      }
      if (step->item.kind == WsReadResult::Kind::close && observer.on_close) observer.on_close();
      co_return step->item;
    }
  }

  Task<Status> send_ping(std::string payload) override {
    Resume r;
    {
      std::lock_guard l(mu_);
      pings_.push_back(payload);
      if (fail_pings_ || aborted_) co_return err("broken pipe");
      if (answer_pings_) {
        steps_.push_back(pong(payload));
        r = std::exchange(waiting_, nullptr);
      }
    }
    if (r) r();
    co_return Status{};
  }

  void abort() override {
    Resume r;
    {
      std::lock_guard l(mu_);
      aborted_ = true;
      r = std::exchange(waiting_, nullptr);
    }
    if (r) r();
  }

  void drain() override {
    Resume r;
    {
      std::lock_guard l(mu_);
      draining_ = true;
      r = std::exchange(waiting_, nullptr);
    }
    if (r) r();
  }

  void fail_pings() {
    std::lock_guard l(mu_);
    fail_pings_ = true;
  }
  // Every ping sent is answered by a Pong, as a live server does.
  void answer_pings(bool on = true) {
    std::lock_guard l(mu_);
    answer_pings_ = on;
  }
  std::vector<std::string> pings() {
    std::lock_guard l(mu_);
    return pings_;
  }
  std::vector<std::string> pongs() {
    std::lock_guard l(mu_);
    return pongs_;
  }
  bool aborted() {
    std::lock_guard l(mu_);
    return aborted_;
  }

 private:
  std::mutex mu_;
  std::deque<Step> steps_;
  Resume waiting_;
  std::vector<std::string> pings_, pongs_;
  bool aborted_ = false;
  bool draining_ = false;
  bool fail_pings_ = false;
  bool answer_pings_ = false;
};

// Gives the scripted outcomes in order (a connection, or a failure text); when they have run out
// every attempt fails with "refused", or stops the task when `stop_when_done` is set.
class FakeConnector {
 public:
  struct Outcome {
    std::shared_ptr<FakeConnection> connection;
    std::string failure;
  };
  std::vector<Outcome> outcomes;
  std::stop_source* stop_when_done = nullptr;
  std::shared_ptr<WsClock> clock;
  struct Call {
    std::string url;
    std::chrono::steady_clock::time_point at;
  };
  std::vector<Call> calls;

  WsConnector connector() {
    return [this](std::string url, WsConnectLimits, std::stop_token) { return attempt(url); };
  }

 private:
  Task<Result<std::shared_ptr<WsConnection>>> attempt(std::string url) {
    calls.push_back({url, clock ? clock->now() : std::chrono::steady_clock::time_point{}});
    std::size_t i = calls.size() - 1;
    if (i < outcomes.size()) {
      if (outcomes[i].connection) co_return std::shared_ptr<WsConnection>(outcomes[i].connection);
      co_return err(outcomes[i].failure);
    }
    if (stop_when_done) stop_when_done->request_stop();
    co_return err("refused");
  }
};

// Records every event delivered to the windows; can be told to fail deliveries.
class RecordingTarget final : public EventTarget {
 public:
  Status deliver(std::string_view event, const std::string& payload_json) override {
    std::lock_guard l(mu_);
    events_.emplace_back(std::string(event), payload_json);
    if (fail_) return err("window gone");
    return {};
  }
  std::vector<std::pair<std::string, std::string>> events() {
    std::lock_guard l(mu_);
    return events_;
  }
  // Payloads of one event name, in order.
  std::vector<std::string> payloads(std::string_view name) {
    std::vector<std::string> out;
    for (auto& [e, p] : events())
      if (e == name) out.push_back(p);
    return out;
  }
  void fail(bool on) {
    std::lock_guard l(mu_);
    fail_ = on;
  }

 private:
  std::mutex mu_;
  std::vector<std::pair<std::string, std::string>> events_;
  bool fail_ = false;
};

class LineRecorder {
 public:
  std::function<void(std::string_view)> sink() {
    return [this](std::string_view line) {
      std::lock_guard l(mu_);
      lines_.emplace_back(line);
    };
  }
  std::vector<std::string> lines() {
    std::lock_guard l(mu_);
    return lines_;
  }
  std::size_t count(std::string_view line) {
    std::size_t n = 0;
    for (auto& l : lines())
      if (l == line) ++n;
    return n;
  }
  std::size_t count_prefix(std::string_view prefix) {
    std::size_t n = 0;
    for (auto& l : lines())
      if (l.rfind(prefix, 0) == 0) ++n;
    return n;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> lines_;
};

}  // namespace vantrel::platform::testing
