// An asynchronous lock that serves waiters strictly in the order they came: the one sending half
// of a WebSocket is shared by the read loop and the heartbeat through it.
#pragma once

#include <boost/asio.hpp>
#include <deque>
#include <functional>
#include <mutex>

#include "runtime/runtime.h"

namespace vantrel::runtime {

class AsyncLock {
 public:
  class Guard {
   public:
    explicit Guard(AsyncLock* lock) : lock_(lock) {}
    Guard(Guard&& o) noexcept : lock_(o.lock_) { o.lock_ = nullptr; }
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (lock_) lock_->unlock();
    }

   private:
    AsyncLock* lock_;
  };

  Task<Guard> lock();

 private:
  void unlock();

  std::mutex mu_;
  bool locked_ = false;
  std::deque<std::function<void()>> waiters_;
};

}  // namespace vantrel::runtime
