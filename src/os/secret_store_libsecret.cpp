// The Secret Service through libsecret: one item per key in the default collection.
#include <libsecret/secret.h>

#include "os/secret_store.h"

namespace vantrel::os {

namespace {

// Each item is found by its one string attribute, "key"; the schema is built once, and its address
// stays valid for the whole run.
const SecretSchema* schema() {
  static const SecretSchema s = {
      "com.vantrel.client.Secret",
      SECRET_SCHEMA_NONE,
      {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}}};
  return &s;
}

// Takes ownership of the GError and frees it; a null error or message gives a fixed "unknown
// error" text.
std::string take_error(GError* error) {
  std::string text = error && error->message ? error->message : "未知错误";
  if (error) g_error_free(error);
  return text;
}

class LibsecretStore final : public SecretStore {
 public:
  Result<std::optional<std::string>> get(const std::string& key) override {
    if (!is_valid_secret_key(key)) return err("读取凭据失败: 无效的键");
    GError* error = nullptr;
    // The lookup matches on the key attribute; a key that was never stored gives null without an
    // error, which is answered as nothing.
    gchar* value =
        secret_password_lookup_sync(schema(), nullptr, &error, "key", key.c_str(), nullptr);
    if (error) return err("读取凭据失败: " + take_error(error));
    if (!value) return std::optional<std::string>{};
    std::optional<std::string> out{std::string(value)};
    secret_password_free(value);  // wipes the secret's memory
    return out;
  }

  Status set(const std::string& key, const std::string& value) override {
    if (!is_valid_secret_key(key)) return err("保存凭据失败: 无效的键");
    GError* error = nullptr;
    // The label is the name the Secret Service shows for the item, e.g. "Vantrel abc" for the key
    // abc.
    const std::string label = "Vantrel " + key;
    // Storing with the same schema and attributes updates an existing item instead of adding a
    // second one.
    secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(),
                               nullptr, &error, "key", key.c_str(), nullptr);
    if (error) return err("保存凭据失败: " + take_error(error));
    return {};
  }

  Status remove(const std::string& key) override {
    if (!is_valid_secret_key(key)) return err("删除凭据失败: 无效的键");
    GError* error = nullptr;
    // Clearing a key that holds nothing sets no error, so it succeeds as the interface requires.
    secret_password_clear_sync(schema(), nullptr, &error, "key", key.c_str(), nullptr);
    if (error) return err("删除凭据失败: " + take_error(error));
    return {};
  }
};

}  // namespace

Result<std::unique_ptr<SecretStore>> open_system_secret_store() {
  // One real lookup: a missing bus or a bus without a Secret Service fails here, not later.
  auto store = std::make_unique<LibsecretStore>();
  // "probe" is a valid key, so only the service's answer decides; whether it holds a value is
  // ignored.
  auto probe = store->get("probe");
  if (!probe.ok()) return err(probe.error());
  return std::unique_ptr<SecretStore>(std::move(store));
}

}  // namespace vantrel::os
