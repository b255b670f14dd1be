#include "platform/websocket_task.h"

#include <fmt/format.h>

#include <algorithm>

namespace vantrel::platform {
namespace {

namespace asio = boost::asio;
using runtime::Task;

void emit_status(const AppHandle& app, const char* status) {
  // A failed emit changes nothing for the connection.
  (void)app.emit_to_all_windows("websocket-status", Json(status));
}

struct Connection {
  std::string url;
  AppHandle app;
  Cell<bool> websocket_connected;
  Cell<std::vector<PrinterConfig>> printer_list;
  WebSocketTaskDeps deps;
  std::stop_token stop;
};

// Reads until Close, a read error or the end of the stream; each item is handled completely
// before the next one is read.
Task<void> read_loop(Connection& c, std::shared_ptr<WsConnection> conn) {
  auto& out = c.deps.messages.console;
  std::stop_token stop = c.stop;
  WsControlObserver observer{[out, stop](const std::string&) {
                               // The connection itself answers with a Pong of the same payload.
                               if (!stop.stop_requested()) out("💓 收到Ping，发送Pong响应");
                             },
                             [out, stop](const std::string&) {
                               if (!stop.stop_requested()) out("💓 收到Pong响应");
                             }};
  while (true) {
    WsReadResult item = co_await conn->read(observer);
    if (stop.stop_requested()) co_return;
    switch (item.kind) {
      case WsReadResult::Kind::text:
        co_await handle_text_message(std::move(item.data), c.app, c.printer_list, c.deps.messages);
        break;
      case WsReadResult::Kind::binary:
        break;
      case WsReadResult::Kind::close:
        out("WebSocket连接被服务器关闭");
        c.websocket_connected->set(false);
        emit_status(c.app, "disconnected");
        co_return;
      case WsReadResult::Kind::error:
        out("WebSocket错误: " + item.data);
        c.websocket_connected->set(false);
        emit_status(c.app, "error");
        co_return;
      case WsReadResult::Kind::end:
        co_return;
    }
  }
}

// From a successful attempt to the end of the connection (heartbeat, read loop, tear-down).
Task<void> run_connection(Connection& c, std::shared_ptr<WsConnection> conn) {
  auto ex = co_await asio::this_coro::executor;
  auto sender = std::make_shared<WsSender>(conn);
  std::stop_source heartbeat_stop;
  asio::co_spawn(ex,
                 run_heartbeat(sender, c.deps.clock, c.deps.heartbeat_period,
                               c.deps.messages.console, heartbeat_stop.get_token()),
                 asio::detached);
  {
    // Stopping the task drops the connection, which ends a read that is waiting.
    std::weak_ptr<WsConnection> weak = conn;
    std::stop_callback on_stop(c.stop, [ex, weak] {
      asio::post(ex, [weak] {
        if (auto live = weak.lock()) live->abort();
      });
    });
    co_await read_loop(c, conn);
  }
  heartbeat_stop.request_stop();
  // Both halves are released now: the connection goes without a Close frame of our own.
  conn->abort();
  if (c.stop.stop_requested()) co_return;
  c.deps.messages.console("WebSocket连接断开，准备重连...");
  c.websocket_connected->set(false);
  emit_status(c.app, "disconnected");
}

}  // namespace

Task<void> run_heartbeat(std::shared_ptr<WsSender> sender, std::shared_ptr<WsClock> clock,
                         std::chrono::milliseconds period, ConsoleSink console,
                         std::stop_token stop) {
  // Ticks fall due at whole periods after the start; overdue ones are delivered one after another.
  const auto start = clock->now();
  for (std::int64_t tick = 0;; ++tick) {
    co_await clock->sleep_until(start + tick * period, stop);
    if (stop.stop_requested()) co_return;
    auto guard = co_await sender->lock.lock();
    if (stop.stop_requested()) co_return;
    Status sent = co_await sender->connection->send_ping("");
    if (stop.stop_requested()) co_return;
    if (!sent) {
      console("❌ 心跳发送失败，连接可能已断开");
      co_return;
    }
    console("💓 发送心跳包");
  }
}

Task<void> run_websocket_client(std::string url, AppHandle app, Cell<bool> websocket_connected,
                                Cell<std::vector<PrinterConfig>> printer_list,
                                WebSocketTaskDeps deps, std::stop_token stop) {
  Connection c{std::move(url),          std::move(app),  std::move(websocket_connected),
               std::move(printer_list), std::move(deps), std::move(stop)};
  auto& out = c.deps.messages.console;
  std::int32_t reconnect_attempts = 0;
  std::uint64_t reconnect_delay = initial_reconnect_delay;
  while (!c.stop.stop_requested()) {
    out(fmt::format("WebSocket连接URL: {} (尝试第 {} 次)", c.url, reconnect_attempts + 1));
    auto opened = co_await c.deps.connect(c.url, c.deps.limits, c.stop);
    if (c.stop.stop_requested()) co_return;
    if (!opened) {
      out("WebSocket连接失败: " + opened.error());
      c.websocket_connected->set(false);
      emit_status(c.app, "failed");
    } else {
      out("WebSocket连接成功");
      c.websocket_connected->set(true);
      reconnect_attempts = 0;
      reconnect_delay = initial_reconnect_delay;
      emit_status(c.app, "connected");
      co_await run_connection(c, std::move(opened.value()));
      if (c.stop.stop_requested()) co_return;
    }
    reconnect_attempts += 1;
    if (reconnect_attempts >= max_reconnect_attempts) {
      out(fmt::format("WebSocket重连次数已达上限 ({}), 停止重连", max_reconnect_attempts));
      emit_status(c.app, "failed");
      co_return;
    }
    out(fmt::format("等待 {} 秒后重连...", reconnect_delay));
    co_await c.deps.clock->sleep_until(c.deps.clock->now() + std::chrono::seconds(reconnect_delay),
                                       c.stop);
    reconnect_delay = std::min(reconnect_delay * 2, max_reconnect_delay);
  }
}

}  // namespace vantrel::platform
