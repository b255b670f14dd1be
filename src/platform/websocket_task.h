// The long-running WebSocket connection task: connects to the platform's message endpoint,
// keeps `websocket_connected` and the `websocket-status` event up to date, pings every heartbeat
// period from a second task, hands text messages to the message handling, and reconnects with a
// doubling wait until 999 unsuccessful ends in a row.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "commands/app_handle.h"
#include "model/app_state.h"
#include "platform/connection_context.h"
#include "platform/message_handling.h"
#include "platform/ws_clock.h"
#include "platform/ws_connection.h"
#include "runtime/async_lock.h"
#include "runtime/runtime.h"

namespace vantrel::platform {

inline constexpr std::int32_t max_reconnect_attempts = 999;
inline constexpr std::uint64_t initial_reconnect_delay = 5;  // seconds
inline constexpr std::uint64_t max_reconnect_delay = 60;     // seconds
inline constexpr std::chrono::milliseconds heartbeat_interval{30'000};
// After a heartbeat ping, the time in which something (anything) must arrive from the server.
inline constexpr std::chrono::milliseconds heartbeat_answer_limit{10'000};

// Everything the task uses besides its inputs; tests replace the connector and the clock and
// shorten the limits.
struct WebSocketTaskDeps {
  WsConnector connect;
  std::shared_ptr<WsClock> clock;
  MessageDeps messages;
  WsConnectLimits limits;
  std::chrono::milliseconds heartbeat_period = heartbeat_interval;
  std::chrono::milliseconds answer_limit = heartbeat_answer_limit;
};

// The sending half of one connection, shared by the read loop and the heartbeat; the lock lets
// one frame through at a time, in the order the senders came.
struct WsSender {
  explicit WsSender(std::shared_ptr<WsConnection> c) : connection(std::move(c)) {}
  std::shared_ptr<WsConnection> connection;
  runtime::AsyncLock lock;
};

// Runs until the reconnection limit is reached or `stop` is requested. After a stop request the
// connection hands over what it has already received: those messages are still handled (lines,
// events, a pushed order printed), and then the connection is closed; the task itself writes no
// line, no event and no flag any more. Must run on a strand.
runtime::Task<void> run_websocket_client(ConnectionContext context, WebSocketTaskDeps deps,
                                         std::stop_token stop);

// Called as each heartbeat ping is about to be sent, with a token that is stopped when the
// heartbeat ends or that send fails.
using PingWatch = std::function<void(std::stop_token)>;

// One ping per period, the first at once; ends after a failed send or when stopped.
runtime::Task<void> run_heartbeat(std::shared_ptr<WsSender> sender, std::shared_ptr<WsClock> clock,
                                  std::chrono::milliseconds period, ConsoleSink console,
                                  std::stop_token stop, PingWatch watch = {});

}  // namespace vantrel::platform
