#include "platform/ws_clock.h"

namespace vantrel::platform {
namespace {

namespace asio = boost::asio;

class SteadyClock final : public WsClock {
 public:
  time_point now() override { return std::chrono::steady_clock::now(); }

  runtime::Task<void> sleep_until(time_point deadline, std::stop_token stop) override {
    if (stop.stop_requested()) co_return;
    auto ex = co_await asio::this_coro::executor;
    // Shared so that a stop arriving from another thread never touches a destroyed timer; the
    // cancel is posted to the sleeper's own executor (a strand), as the timer requires.
    auto timer = std::make_shared<asio::steady_timer>(ex, deadline);
    std::stop_callback on_stop(stop, [ex, timer] { asio::post(ex, [timer] { timer->cancel(); }); });
    boost::system::error_code ec;
    co_await timer->async_wait(asio::redirect_error(asio::use_awaitable, ec));
  }
};

}  // namespace

std::shared_ptr<WsClock> make_steady_clock() {
  return std::make_shared<SteadyClock>();
}

}  // namespace vantrel::platform
