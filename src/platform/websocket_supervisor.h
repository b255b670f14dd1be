// Owner of the one WebSocket connection task of the program. Each successful sign-in hands it a
// new task; the task of the previous sign-in is stopped first (the messages its connection had
// already received are still handled, then the connection is closed and the task writes nothing
// more) and the new one starts only once it has ended. Without this, every extra
// sign-in would print each pushed order once more and tasks would fight over the flag.
#pragma once

#include <memory>
#include <mutex>
#include <stop_token>

#include "platform/connection_context.h"
#include "platform/websocket_task.h"
#include "runtime/async_lock.h"
#include "runtime/runtime.h"

namespace vantrel::platform {

class WebSocketSupervisor {
 public:
  WebSocketSupervisor(boost::asio::any_io_executor executor, WebSocketTaskDeps deps);
  // Stops the current task, so none outlives its owner.
  ~WebSocketSupervisor();
  WebSocketSupervisor(const WebSocketSupervisor&) = delete;
  WebSocketSupervisor& operator=(const WebSocketSupervisor&) = delete;

  // Starts `run_websocket_client` for this sign-in in place of the previous one. Returns at once.
  void replace(ConnectionContext context);

  // Stops the current task without starting another.
  void stop();

 private:
  boost::asio::any_io_executor executor_;
  WebSocketTaskDeps deps_;
  std::mutex mu_;
  std::stop_source current_;
  // Held by a task for its whole run: one task at a time, in the order they were started.
  std::shared_ptr<runtime::AsyncLock> turn_ = std::make_shared<runtime::AsyncLock>();
};

}  // namespace vantrel::platform
