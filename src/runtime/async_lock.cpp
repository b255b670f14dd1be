#include "runtime/async_lock.h"

namespace vantrel::runtime {

Task<AsyncLock::Guard> AsyncLock::lock() {
  co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(
      [this](auto handler) {
        // Resumes the waiting task on its own executor, never inside unlock().
        auto h = std::make_shared<std::decay_t<decltype(handler)>>(std::move(handler));
        auto resume = [h] {
          auto ex = asio::get_associated_executor(*h);
          asio::post(ex, [h] { (*h)(); });
        };
        std::unique_lock lk(mu_);
        if (!locked_) {
          locked_ = true;
          lk.unlock();
          resume();
          return;
        }
        waiters_.emplace_back(std::move(resume));
      },
      asio::use_awaitable);
  co_return Guard(this);
}

void AsyncLock::unlock() {
  std::unique_lock lk(mu_);
  if (waiters_.empty()) {
    locked_ = false;
    return;
  }
  // Ownership passes straight to the oldest waiter, so nobody can overtake it.
  auto next = std::move(waiters_.front());
  waiters_.pop_front();
  lk.unlock();
  next();
}

}  // namespace vantrel::runtime
