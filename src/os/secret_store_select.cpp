/*
 * Picks the system secret store when it opens, otherwise logs why and falls back to memory, so the
 * caller always gets a store.
 */
#include "logging/logging.h"
#include "os/secret_store.h"

namespace vantrel::os {

std::unique_ptr<SecretStore> open_secret_store() {
  auto system = open_system_secret_store();
  if (system.ok()) {
    logging::info("🔐 [STORE] 使用系统凭据存储保存登录凭据");
    return std::move(system).value();
  }
  logging::warn(
      "⚠️ [STORE] "
      "系统凭据存储不可用，登录凭据仅在本次运行期间保存在内存中: " +
      system.error());
  return make_memory_secret_store();
}

}  // namespace vantrel::os
