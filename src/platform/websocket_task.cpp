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
  ConnectionContext context;
  WebSocketTaskDeps deps;
  std::stop_token stop;
};

// What the heartbeat's answer watch knows of the reading. Touched on the task's strand only.
struct Liveness {
  std::uint64_t frames = 0;  // frames, or parts of frames, received so far
  bool reading = false;      // a read is waiting on the connection
  WsClock::time_point reading_since{};
  bool timed_out = false;
};

std::string seconds_text(std::chrono::milliseconds d) {
  if (d.count() % 1000 == 0) return fmt::format("{} s", d.count() / 1000);
  return fmt::format("{} ms", d.count());
}

// Ends the connection as a read error when nothing at all arrives within the limit after a
// heartbeat ping: a frozen platform or a half-open connection otherwise looks alive for ever.
// Time in which the task is not reading (a message being handled, a pushed order printing) does
// not count: what the server sent meanwhile waits unread.
Task<void> watch_answer(std::shared_ptr<Liveness> live, std::uint64_t frames_before,
                        WsClock::time_point sent_at, std::weak_ptr<WsConnection> weak,
                        std::shared_ptr<WsClock> clock, std::chrono::milliseconds limit,
                        std::stop_token stop) {
  while (!stop.stop_requested()) {
    if (live->frames != frames_before || live->timed_out) co_return;
    const auto deadline = std::max(sent_at, live->reading_since) + limit;
    if (live->reading && clock->now() >= deadline) {
      live->timed_out = true;
      if (auto conn = weak.lock()) conn->abort();
      co_return;
    }
    co_await clock->sleep_until(live->reading ? deadline : clock->now() + limit, stop);
  }
}

// Reads until Close, a read error or the end of the stream; each item is handled completely
// before the next one is read. After a stop request the connection is draining: the messages it
// still delivers were received before, and are handled like any other.
Task<void> read_loop(Connection& c, std::shared_ptr<WsConnection> conn,
                     std::shared_ptr<Liveness> live) {
  auto& out = c.deps.messages.console;
  std::stop_token stop = c.stop;
  bool close_reported = false;
  // A Close frame ends the connection for the page at once, whatever the peer does after it.
  auto report_close = [&c, &out, &close_reported, stop] {
    if (close_reported || stop.stop_requested()) return;
    close_reported = true;
    out("WebSocket连接被服务器关闭");
    c.context.websocket_connected->set(false);
    emit_status(c.context.app, "disconnected");
  };
  WsControlObserver observer{[out, stop](const std::string&) {
                               // The connection itself answers with a Pong of the same payload.
                               if (!stop.stop_requested()) out("💓 收到Ping，发送Pong响应");
                             },
                             [out, stop](const std::string&) {
                               if (!stop.stop_requested()) out("💓 收到Pong响应");
                             },
                             [&report_close] { report_close(); }, [live] { ++live->frames; }};
  while (true) {
    live->reading = true;
    live->reading_since = c.deps.clock->now();
    WsReadResult item = co_await conn->read(observer);
    live->reading = false;
    switch (item.kind) {
      case WsReadResult::Kind::text:
        co_await handle_text_message(std::move(item.data), c.context.app, c.context.printer_list,
                                     c.deps.messages);
        break;
      case WsReadResult::Kind::binary:
        break;
      case WsReadResult::Kind::close:
        report_close();
        co_return;
      case WsReadResult::Kind::error:
        if (stop.stop_requested()) co_return;
        if (live->timed_out) {
          item.data = "timeout: nothing received from the server within " +
                      seconds_text(c.deps.answer_limit) + " of a heartbeat ping";
        }
        out("WebSocket错误: " + item.data);
        c.context.websocket_connected->set(false);
        emit_status(c.context.app, "error");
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
  auto live = std::make_shared<Liveness>();
  std::weak_ptr<WsConnection> weak = conn;
  std::stop_source heartbeat_stop;
  PingWatch watch = [ex, live, weak, clock = c.deps.clock,
                     limit = c.deps.answer_limit](std::stop_token watch_stop) {
    // Counted now, not when the watch first runs: a reply arriving in between is an answer.
    asio::co_spawn(
        ex,
        watch_answer(live, live->frames, clock->now(), weak, clock, limit, std::move(watch_stop)),
        asio::detached);
  };
  asio::co_spawn(
      ex,
      run_heartbeat(sender, c.deps.clock, c.deps.heartbeat_period, c.deps.messages.console,
                    heartbeat_stop.get_token(), std::move(watch)),
      asio::detached);
  {
    // Stopping the task (a newer sign-in) stops the pings and lets the connection hand over
    // what it has already received before it ends: no notice already here is dropped.
    std::stop_callback on_stop(c.stop, [ex, weak, heartbeat_stop]() mutable {
      asio::post(ex, [weak, heartbeat_stop]() mutable {
        heartbeat_stop.request_stop();
        if (auto live_conn = weak.lock()) live_conn->drain();
      });
    });
    co_await read_loop(c, conn, live);
  }
  heartbeat_stop.request_stop();
  // Both halves are released now: the connection goes without a Close frame of our own.
  conn->abort();
  if (c.stop.stop_requested()) co_return;
  c.deps.messages.console("WebSocket连接断开，准备重连...");
  c.context.websocket_connected->set(false);
  emit_status(c.context.app, "disconnected");
}

}  // namespace

Task<void> run_heartbeat(std::shared_ptr<WsSender> sender, std::shared_ptr<WsClock> clock,
                         std::chrono::milliseconds period, ConsoleSink console,
                         std::stop_token stop, PingWatch watch) {
  std::stop_source watches;
  std::stop_callback stop_watches(stop, [&watches] { watches.request_stop(); });
  // Ticks fall due at whole periods after the start; overdue ones are delivered one after another.
  const auto start = clock->now();
  for (std::int64_t tick = 0;; ++tick) {
    co_await clock->sleep_until(start + tick * period, stop);
    if (stop.stop_requested()) co_return;
    auto guard = co_await sender->lock.lock();
    if (stop.stop_requested()) co_return;
    // Watched from before the send: a send that never completes is caught too.
    if (watch) watch(watches.get_token());
    Status sent = co_await sender->connection->send_ping("");
    if (stop.stop_requested()) co_return;
    if (!sent) {
      console("❌ 心跳发送失败，连接可能已断开");
      watches.request_stop();
      co_return;
    }
    console("💓 发送心跳包");
  }
}

Task<void> run_websocket_client(ConnectionContext context, WebSocketTaskDeps deps,
                                std::stop_token stop) {
  Connection c{std::move(context), std::move(deps), std::move(stop)};
  auto& out = c.deps.messages.console;
  std::int32_t reconnect_attempts = 0;
  std::uint64_t reconnect_delay = initial_reconnect_delay;
  while (!c.stop.stop_requested()) {
    out(fmt::format("WebSocket连接URL: {} (尝试第 {} 次)", c.context.url, reconnect_attempts + 1));
    auto opened = co_await c.deps.connect(c.context.url, c.deps.limits, c.stop);
    if (c.stop.stop_requested()) co_return;
    if (!opened) {
      out("WebSocket连接失败: " + opened.error());
      c.context.websocket_connected->set(false);
      emit_status(c.context.app, "failed");
    } else {
      out("WebSocket连接成功");
      c.context.websocket_connected->set(true);
      reconnect_attempts = 0;
      reconnect_delay = initial_reconnect_delay;
      emit_status(c.context.app, "connected");
      co_await run_connection(c, std::move(opened.value()));
      if (c.stop.stop_requested()) co_return;
    }
    reconnect_attempts += 1;
    if (reconnect_attempts >= max_reconnect_attempts) {
      out(fmt::format("WebSocket重连次数已达上限 ({}), 停止重连", max_reconnect_attempts));
      emit_status(c.context.app, "failed");
      co_return;
    }
    out(fmt::format("等待 {} 秒后重连...", reconnect_delay));
    co_await c.deps.clock->sleep_until(c.deps.clock->now() + std::chrono::seconds(reconnect_delay),
                                       c.stop);
    reconnect_delay = std::min(reconnect_delay * 2, max_reconnect_delay);
  }
}

}  // namespace vantrel::platform
