// A WebSocket task clock that runs `factor` times faster than real time for the task's own waits
// (a 5 s reconnection wait takes 5000/factor ms); the connection's limits stay in real time.
#pragma once

#include <boost/asio.hpp>
#include <chrono>
#include <memory>
#include <stop_token>

#include "platform/ws_clock.h"
#include "runtime/runtime.h"

namespace vantrel::test_support {

class ScaledClock final : public platform::WsClock {
 public:
  explicit ScaledClock(int factor) : factor_(factor) {}
  time_point now() override {
    return time_point{} + (std::chrono::steady_clock::now() - start_) * factor_;
  }
  runtime::Task<void> sleep_until(time_point deadline, std::stop_token stop) override {
    namespace asio = boost::asio;
    if (stop.stop_requested()) co_return;
    auto left = deadline - now();
    if (left <= left.zero()) co_return;
    auto ex = co_await asio::this_coro::executor;
    auto timer = std::make_shared<asio::steady_timer>(ex, left / factor_);
    std::stop_callback on_stop(stop, [ex, timer] { asio::post(ex, [timer] { timer->cancel(); }); });
    boost::system::error_code ec;
    co_await timer->async_wait(asio::redirect_error(asio::use_awaitable, ec));
  }

 private:
  int factor_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace vantrel::test_support
