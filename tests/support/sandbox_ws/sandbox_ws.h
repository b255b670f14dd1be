// The sandbox platform's WebSocket channel: a small WSS server on 127.0.0.1 serving
// "/app/v1/web_socket/7/{user}", scripted from tests (and embeddable in the sandbox program).
// It can push text or binary messages, ping, close, drop the TCP connection without a Close
// frame, stall (stop reading and answering), and refuse connections. It records every session,
// the pings and pongs it received and the handshake headers. Beast stays in the .cpp.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::sandbox {

struct WsSessionRecord {
  std::string user;    // the percent-decoded last path segment
  std::string target;  // the request target as received
  std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased, in order
  std::vector<std::string> pings;  // payloads of the Pings the client sent
  std::vector<std::string> pongs;  // payloads of the Pongs the client sent
  bool ended = false;              // the connection is gone
};

class SandboxWebSocket {
 public:
  SandboxWebSocket(std::filesystem::path certificate_chain, std::filesystem::path private_key);
  ~SandboxWebSocket();
  SandboxWebSocket(const SandboxWebSocket&) = delete;
  SandboxWebSocket& operator=(const SandboxWebSocket&) = delete;

  // Listens on 127.0.0.1 (port 0: any free port). Gives a description of a failure, else none.
  std::optional<std::string> start(std::uint16_t port = 0);
  void stop();
  std::uint16_t port() const;
  std::string host() const;  // "127.0.0.1:{port}"
  std::string url(
      const std::string& user) const;  // "wss://127.0.0.1:{port}/app/v1/web_socket/7/{user}"

  // Refused connections: while on, the port is closed (the client's TCP connect fails).
  void refuse_connections(bool on);
  // The next `count` sessions stall right after the opening handshake.
  void stall_next_sessions(int count);

  // Scripting of the newest session (the one most recently opened). False when there is none.
  bool send_text(std::string text);
  bool send_binary(std::string bytes);
  bool ping(std::string payload);
  bool close(std::uint16_t code = 1000, std::string reason = {});
  // A Close frame, and once the client answers, the TCP connection reset (no closing handshake).
  bool close_then_reset(std::uint16_t code = 1000);
  // A Close frame, and then nothing: nothing read or answered, the connection left open.
  bool close_then_hold(std::uint16_t code = 1000);
  // Bytes written as they are on the TLS stream, for frames a WebSocket library would refuse
  // to send (server frames: unmasked). The session stops reading first (so that no Pong of its
  // own shares the stream): the client's answer is neither read nor answered.
  bool send_raw(std::string bytes);
  bool drop();   // closes the TCP connection without a Close frame
  bool stall();  // stops reading and answering; the connection stays open

  // Opened sessions (completed opening handshakes) so far, oldest first.
  std::vector<WsSessionRecord> sessions() const;
  std::size_t session_count() const;
  std::size_t tcp_accepts() const;     // TCP connections accepted, whatever became of them
  std::size_t frames_written() const;  // frames whose write completed, all sessions together

  // Waits until the predicate on the recorded sessions holds, or the time is up.
  bool wait_for_sessions(std::size_t count, std::chrono::milliseconds limit) const;
  bool wait_for_pongs(std::size_t count, std::chrono::milliseconds limit) const;  // newest session
  bool wait_for_pings(std::size_t count, std::chrono::milliseconds limit) const;  // newest session
  bool wait_for_end(std::chrono::milliseconds limit) const;  // newest session ended
  bool wait_for_written(std::size_t count, std::chrono::milliseconds limit) const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace vantrel::sandbox
