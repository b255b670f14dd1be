// The asynchronous run time: worker threads running an io_context for every task, a separate
// pool for blocking jobs (spooler, print tool, files), and an in-order async lock.
#pragma once

#include <boost/asio.hpp>
#include <cstddef>
#include <exception>
#include <functional>
#include <thread>
#include <type_traits>
#include <vector>

namespace vantrel::runtime {

namespace asio = boost::asio;

// g++ 12, the compiler of the supported build, destroys some temporaries of a co_await
// expression twice: a braced value among the arguments of a co_awaited call, or a callable with
// captures handed to what is awaited. That is harmless for trivially destructible values and a
// double free for anything that owns memory. So inside a coroutine such a value is named first
// and moved in, and a callable the awaited work runs stays in the awaiting frame and is reached
// through a pointer (as `run_blocking` does). The places that rely on this refer here.
template <class T = void>
using Task = asio::awaitable<T>;

class Runtime {
 public:
  Runtime(std::size_t workers, std::size_t blocking_threads);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  asio::any_io_executor executor() { return io_.get_executor(); }
  asio::io_context& io_context() { return io_; }

  // Starts a task nobody awaits; it may outlive whoever started it.
  void spawn(Task<void> task);

  // Runs `fn` on the blocking pool and resumes the awaiting task on its own executor.
  template <class F>
  Task<std::invoke_result_t<F&>> run_blocking(F fn) {
    using R = std::invoke_result_t<F&>;
    // `fn` stays in this coroutine's frame until the job is done and the job only points at it:
    // see the g++ 12 note above.
    F* job = &fn;
    co_return co_await asio::co_spawn(
        blocking_.get_executor(), [job]() -> Task<R> { co_return (*job)(); }, asio::use_awaitable);
  }

  // Stops the workers and the blocking pool and joins them (also done by the destructor).
  void shutdown();

 private:
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  asio::thread_pool blocking_;
  std::vector<std::thread> threads_;
  bool stopped_ = false;
};

}  // namespace vantrel::runtime
