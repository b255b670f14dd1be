// The sandbox's demo account and orders, for trying the program by hand: sign in as "demo" with
// the password "demo" (the page sends it Base64-encoded), then list and fetch the demo orders.
// The orders look like a restaurant's: amounts that add up, distances in miles, times around
// the moment the sandbox started.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "sandbox/sandbox_platform.h"

namespace vantrel::sandbox {

inline constexpr const char* kDemoUsername = "demo";
inline constexpr const char* kDemoPasswordBase64 = "ZGVtbw==";  // "demo"
inline constexpr const char* kDemoUserId = "10001";
inline constexpr int kDemoRestaurantId = 7;

// One message of the demo's schedule and what it is, for the terminal.
struct DemoMessage {
  std::string text;         // the WebSocket text message
  std::string description;  // e.g. "a new-order notice for DEMO1001 (...)"
};

class DemoPlatform {
 public:
  // The listed orders were placed a few minutes before `now`.
  explicit DemoPlatform(
      std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
  // The demo answer for a request to one of the three endpoints; none for any other path.
  std::optional<ScriptedReply> answer(const RecordedRequest& request) const;
  const std::string& token() const { return token_; }
  const nlohmann::ordered_json& orders() const { return orders_; }

  // The n-th message of the demo (n from 1): first a notice for each listed order (the page
  // fetches and prints it), then whole new orders placed at `now`, in the array form (the
  // program prints them itself).
  DemoMessage message(int n, std::chrono::system_clock::time_point now) const;

 private:
  std::string token_;  // made afresh for every sandbox, never printed
  nlohmann::ordered_json orders_;
};

}  // namespace vantrel::sandbox
