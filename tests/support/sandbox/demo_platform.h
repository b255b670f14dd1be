// The sandbox's demo account and orders, for trying the program by hand: sign in as "demo" with
// the password "demo" (the page sends it Base64-encoded), then list and fetch the demo orders.
#pragma once

#include <optional>
#include <string>

#include "sandbox/sandbox_platform.h"

namespace vantrel::sandbox {

inline constexpr const char* kDemoUsername = "demo";
inline constexpr const char* kDemoPasswordBase64 = "ZGVtbw==";  // "demo"
inline constexpr const char* kDemoUserId = "10001";
inline constexpr int kDemoRestaurantId = 7;

class DemoPlatform {
 public:
  DemoPlatform();
  // The demo answer for a request to one of the three endpoints; none for any other path.
  std::optional<ScriptedReply> answer(const RecordedRequest& request) const;
  const std::string& token() const { return token_; }

 private:
  std::string token_;  // made afresh for every sandbox, never printed
};

}  // namespace vantrel::sandbox
