/*
 * Runs one WebSocket task at a time. replace stops the previous stop source under the mutex and
 * spawns the new task on its own strand. There the task first waits for the shared turn lock, so
 * it starts only after the previous task releases it.
 */
#include "platform/websocket_supervisor.h"

namespace vantrel::platform {
namespace {

namespace asio = boost::asio;

runtime::Task<void> run_in_turn(std::shared_ptr<runtime::AsyncLock> turn, ConnectionContext context,
                                WebSocketTaskDeps deps, std::stop_token stop) {
  auto guard = co_await turn->lock();
  // A task stopped while it was still waiting for its turn never connects.
  if (stop.stop_requested()) co_return;
  co_await run_websocket_client(std::move(context), std::move(deps), stop);
}

}  // namespace

WebSocketSupervisor::WebSocketSupervisor(asio::any_io_executor executor, WebSocketTaskDeps deps)
    : executor_(std::move(executor)), deps_(std::move(deps)) {}

WebSocketSupervisor::~WebSocketSupervisor() {
  stop();
}

void WebSocketSupervisor::replace(ConnectionContext context) {
  std::stop_source next;
  {
    std::lock_guard lock(mu_);
    current_.request_stop();
    current_ = next;
  }
  // Each task on its own strand: its reads, sends, heartbeat and timers never run at once.
  asio::co_spawn(asio::make_strand(executor_),
                 run_in_turn(turn_, std::move(context), deps_, next.get_token()), asio::detached);
}

void WebSocketSupervisor::stop() {
  std::lock_guard lock(mu_);
  current_.request_stop();
}

}  // namespace vantrel::platform
