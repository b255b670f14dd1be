// The protected store for the page's two remembered secrets (the sign-in token and the
// remembered password). On Linux the Secret Service (libsecret); when none answers, the secrets
// live in memory for this run only. On Windows, files protected with DPAPI for the current user.
// Calls block (D-Bus, disk): run them off the window's thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace vantrel::os {

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // A value that was never set, or was removed, is nothing.
  virtual Result<std::optional<std::string>> get(const std::string& key) = 0;
  virtual Status set(const std::string& key, const std::string& value) = 0;
  // Removing a key that holds nothing succeeds.
  virtual Status remove(const std::string& key) = 0;
};

// Keys are short names of letters, digits, "_" and "-" (they may name files).
bool is_valid_secret_key(std::string_view key);

std::unique_ptr<SecretStore> make_memory_secret_store();

// The operating system's store, or the reason it cannot be used (checked with one real call).
Result<std::unique_ptr<SecretStore>> open_system_secret_store();

}  // namespace vantrel::os
