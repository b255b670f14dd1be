/*
 * Runs protected-store requests in order on a background thread. `submit` appends a job to a deque
 * under the mutex and wakes the thread. `loop` takes jobs one at a time, opens the store on the
 * first job, runs the job, and posts the reply with its `done` callback to the main thread. The
 * destructor sets `stopping_`, drops the jobs still queued, and joins the thread; a dropped job's
 * `done` is never called. Because a single thread runs every job and posts it in turn, replies
 * reach the main thread in the order the jobs were submitted.
 */
#include "shell/store_worker.h"

#include "json/json_writer.h"
#include "logging/logging.h"
#include "shell/main_thread.h"

namespace vantrel::shell {

namespace {

// The system store when it answers, else the memory store for this run; says which one.
std::unique_ptr<os::SecretStore> open_secret_store() {
  // The store that ends up in use is logged, so the log shows whether credentials persist beyond
  // this run.
  auto system = os::open_system_secret_store();
  if (system.ok()) {
    logging::info("🔐 [STORE] 使用系统凭据存储保存登录凭据");
    return std::move(system).value();
  }
  logging::warn(
      "⚠️ [STORE] "
      "系统凭据存储不可用，登录凭据仅在本次运行期间保存在内存中: " +
      system.error());
  return os::make_memory_secret_store();
}

}  // namespace

// `thread_` is declared last, so it starts only after the mutex, condition variable and queue have
// been built.
StoreWorker::StoreWorker(Opener open) : open_(std::move(open)), thread_([this] { loop(); }) {}

StoreWorker::~StoreWorker() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    // Queued jobs are discarded; only the job already running is finished before the join returns.
    jobs_.clear();
  }
  cv_.notify_all();
  thread_.join();
}

void StoreWorker::submit(StoreRequest request, Done done) {
  {
    std::lock_guard lock(mu_);
    jobs_.push_back(Job{std::move(request), std::move(done)});
  }
  cv_.notify_one();
}

std::string StoreWorker::run(os::SecretStore& store, const StoreRequest& request) {
  switch (request.op) {
    case StoreRequest::Op::Get: {
      auto value = store.get(request.key);
      if (!value.ok()) return error_reply_text(value.error());
      // A missing key answers `null`; a present value is sent as a JSON string.
      return reply_text(true, value->has_value() ? write_compact(Json(**value)) : "null");
    }
    case StoreRequest::Op::Set: {
      auto done = store.set(request.key, request.value);
      return done.ok() ? reply_text(true, "null") : error_reply_text(done.error());
    }
    case StoreRequest::Op::Remove: {
      auto done = store.remove(request.key);
      return done.ok() ? reply_text(true, "null") : error_reply_text(done.error());
    }
  }
  // Reached only when `op` holds a value outside the three cases.
  return error_reply_text("无效的存储操作");
}

void StoreWorker::loop() {
  std::unique_ptr<os::SecretStore> store;
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mu_);
      cv_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      // `stopping_` is checked before the queue, so jobs still waiting when shutdown begins are
      // never run.
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // The store is opened once. If the opener returns null, every later job tries again and
    // answers "store unavailable" until one attempt succeeds.
    if (!store) store = open_ ? open_() : open_secret_store();
    std::string reply = store ? run(*store, job.request) : error_reply_text("凭据存储不可用");
    // The callback runs on the main thread, never on this worker thread.
    post_to_main([done = std::move(job.done), reply = std::move(reply)]() { done(reply); });
  }
}

}  // namespace vantrel::shell
