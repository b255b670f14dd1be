/*
 * Keeps secrets in a mutex-guarded map for the life of the process, and defines the key rule that
 * every store checks first. Each call validates the key before taking the lock; get returns a
 * copy, set overwrites, and removing an absent key still succeeds.
 */
#include <map>
#include <mutex>

#include "os/secret_store.h"

namespace vantrel::os {

namespace {

class MemorySecretStore final : public SecretStore {
 public:
  Result<std::optional<std::string>> get(const std::string& key) override {
    if (!is_valid_secret_key(key)) return err("读取凭据失败: 无效的键");
    std::lock_guard lock(mu_);
    auto it = values_.find(key);
    if (it == values_.end()) return std::optional<std::string>{};
    return std::optional<std::string>{it->second};
  }
  Status set(const std::string& key, const std::string& value) override {
    if (!is_valid_secret_key(key)) return err("保存凭据失败: 无效的键");
    std::lock_guard lock(mu_);
    values_[key] = value;
    return {};
  }
  Status remove(const std::string& key) override {
    if (!is_valid_secret_key(key)) return err("删除凭据失败: 无效的键");
    std::lock_guard lock(mu_);
    values_.erase(key);
    return {};
  }

 private:
  std::mutex mu_;
  std::map<std::string, std::string> values_;
};

}  // namespace

bool is_valid_secret_key(std::string_view key) {
  // Keys are 1 to 64 ASCII letters, digits, "_" or "-"; "a.b" fails on the dot, so no key can
  // carry a path separator.
  if (key.empty() || key.size() > 64) return false;
  for (char c : key) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::unique_ptr<SecretStore> make_memory_secret_store() {
  return std::make_unique<MemorySecretStore>();
}

}  // namespace vantrel::os
