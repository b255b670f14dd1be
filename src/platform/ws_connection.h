// One open WebSocket connection as the connection task sees it, and the step that opens one.
// The Beast client implements it over TLS; tests script it. Every call runs on the task's strand.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

#include "common/result.h"
#include "runtime/runtime.h"

namespace vantrel::platform {

// What one read of the connection gives: the next data message, or how the reading ended.
struct WsReadResult {
  enum class Kind { text, binary, close, error, end };
  Kind kind = Kind::end;
  std::string data;  // the message for text/binary; the error's description for error
};

// What a read meets while it waits. The connection answers each Ping itself with a Pong of the
// same payload, one send at a time with every other send.
struct WsControlObserver {
  std::function<void(const std::string& payload)> on_ping;
  std::function<void(const std::string& payload)> on_pong;
  // The platform's Close frame, as soon as it arrives; the read then ends with Kind::close once
  // the closing handshake is over or its limit has passed.
  std::function<void()> on_close;
  // Any frame, or any part of one (data, Ping, Pong or Close), has arrived.
  std::function<void()> on_frame;
};

class WsConnection {
 public:
  virtual ~WsConnection() = default;
  // Waits for the next data message.
  virtual runtime::Task<WsReadResult> read(WsControlObserver observer) = 0;
  // Callers send one frame at a time (the task's sending lock sees to that).
  virtual runtime::Task<Status> send_ping(std::string payload) = 0;
  // Drops the connection at once, without a Close frame; pending reads and sends fail.
  virtual void abort() = 0;
  // From now on reads stop waiting for the peer: what has already arrived is still delivered,
  // message by message, and then a read ends with Kind::end.
  virtual void drain() = 0;
};

struct WsConnectLimits {
  std::chrono::milliseconds connect_limit{30'000};  // TCP + TLS + opening handshake
  // After the platform's Close frame: the wait for its close_notify before the socket goes.
  std::chrono::milliseconds close_limit{3'000};
  // While draining: a read that receives nothing for `drain_quiet` ends, and so does every read
  // once `drain_limit` has passed since the drain began (a peer that never pauses).
  std::chrono::milliseconds drain_quiet{500};
  std::chrono::milliseconds drain_limit{10'000};
};

// Opens a connection to `url`; the error is the client's description of the failure. A stop
// request ends a pending attempt with an error.
using WsConnector = std::function<runtime::Task<Result<std::shared_ptr<WsConnection>>>(
    std::string url, WsConnectLimits limits, std::stop_token stop)>;

}  // namespace vantrel::platform
