/*
 * Starts worker threads that all run the one io_context, reports exceptions from unawaited tasks
 * on stderr, and shuts down the workers before the blocking pool.
 */
#include "runtime/runtime.h"

#include <cstdio>

namespace vantrel::runtime {

Runtime::Runtime(std::size_t workers, std::size_t blocking_threads)
    : work_(asio::make_work_guard(io_)), blocking_(blocking_threads == 0 ? 1 : blocking_threads) {
  // A zero count is raised to one on both pools, so tasks and blocking jobs always have a thread.
  if (workers == 0) workers = 1;
  threads_.reserve(workers);
  for (std::size_t i = 0; i < workers; ++i) threads_.emplace_back([this] { io_.run(); });
}

Runtime::~Runtime() {
  shutdown();
}

void Runtime::spawn(Task<void> task) {
  asio::co_spawn(io_, std::move(task), [](std::exception_ptr e) {
    // A task that throws is a programming error; it ends alone and the run time goes on.
    if (!e) return;
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      std::fprintf(stderr, "task ended with an exception: %s\n", ex.what());
    } catch (...) {
      std::fprintf(stderr, "task ended with an unknown exception\n");
    }
  });
}

void Runtime::shutdown() {
  // Makes a second call, such as the destructor after an explicit shutdown, do nothing.
  if (stopped_) return;
  stopped_ = true;
  // Dropping the guard and stopping io_ lets each run() return, so the joins below finish.
  work_.reset();
  io_.stop();
  for (auto& t : threads_) t.join();
  blocking_.stop();
  blocking_.join();
}

}  // namespace vantrel::runtime
