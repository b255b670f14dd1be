#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "runtime/async_lock.h"
#include "runtime/runtime.h"

namespace vantrel::runtime {
namespace {

// Coroutines take what they use as parameters: a lambda's captures die with the lambda.
Task<void> blocking_job(Runtime& rt, std::promise<std::pair<int, bool>>& done) {
  auto caller = std::this_thread::get_id();
  std::thread::id job_thread;
  int v = co_await rt.run_blocking([&] {
    job_thread = std::this_thread::get_id();
    return 41 + 1;
  });
  done.set_value({v, job_thread != caller});
}

TEST(Runtime, RunBlockingRunsOnThePoolAndReturnsTheResult) {
  Runtime rt(2, 2);
  std::promise<std::pair<int, bool>> done;
  rt.spawn(blocking_job(rt, done));
  auto [value, other_thread] = done.get_future().get();
  EXPECT_EQ(value, 42);
  EXPECT_TRUE(other_thread);
}

struct LockProbe {
  std::mutex mu;
  std::vector<int> order;
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  std::atomic<int> remaining{0};
  std::promise<void> all_done;
};

Task<void> holder(Runtime& rt, AsyncLock& lock, std::promise<void>& held,
                  std::shared_future<void> release) {
  auto g = co_await lock.lock();
  held.set_value();
  co_await rt.run_blocking([release] { release.wait(); });
}

Task<void> waiter(AsyncLock& lock, LockProbe& p, int i) {
  auto g = co_await lock.lock();
  if (++p.inside > 1) p.overlapped = true;
  {
    std::lock_guard l(p.mu);
    p.order.push_back(i);
  }
  --p.inside;
  if (--p.remaining == 0) p.all_done.set_value();
}

TEST(AsyncLock, ServesWaitersInArrivalOrderOneAtATime) {
  Runtime rt(4, 1);
  AsyncLock lock;
  LockProbe probe;
  constexpr int kWaiters = 20;
  probe.remaining = kWaiters;

  std::promise<void> held, release;
  rt.spawn(holder(rt, lock, held, release.get_future().share()));
  held.get_future().wait();

  // Start each waiter on the one strand of a single-threaded io so they queue in order.
  asio::io_context one;
  for (int i = 0; i < kWaiters; ++i) asio::co_spawn(one, waiter(lock, probe, i), asio::detached);
  one.poll();  // every waiter is now queued behind the holder
  release.set_value();
  one.run();  // the waiters resume here, one by one
  probe.all_done.get_future().wait();

  std::vector<int> expected(kWaiters);
  for (int i = 0; i < kWaiters; ++i) expected[i] = i;
  EXPECT_FALSE(probe.overlapped.load());
  EXPECT_EQ(probe.order, expected);
}

}  // namespace
}  // namespace vantrel::runtime
