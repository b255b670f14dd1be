// Windows: each secret is a file under %APPDATA%\Vantrel\secrets, its bytes protected with DPAPI
// for the signed-in user (CryptProtectData), so another account cannot read it.
#include <windows.h>
// dpapi.h needs the definitions of windows.h first.
#include <dpapi.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "os/secret_store.h"

namespace vantrel::os {

namespace {

// Without APPDATA the folder is Vantrel\secrets under the current directory.
std::filesystem::path secrets_dir() {
  const wchar_t* appdata = _wgetenv(L"APPDATA");
  std::filesystem::path base =
      appdata ? std::filesystem::path(appdata) : std::filesystem::path(".");
  return base / "Vantrel" / "secrets";
}

// Must be called right after the failing call, before anything else can change GetLastError.
std::string last_error_text(const char* step) {
  return std::string(step) + ": " +
         std::system_category().message(static_cast<int>(GetLastError()));
}

class DpapiSecretStore final : public SecretStore {
 public:
  Result<std::optional<std::string>> get(const std::string& key) override {
    if (!is_valid_secret_key(key)) return err("读取凭据失败: 无效的键");
    // A file that is missing or cannot be opened is answered as nothing, not as an error.
    std::ifstream in(secrets_dir() / (key + ".bin"), std::ios::binary);
    if (!in) return std::optional<std::string>{};
    std::vector<char> sealed((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    DATA_BLOB input{static_cast<DWORD>(sealed.size()), reinterpret_cast<BYTE*>(sealed.data())};
    DATA_BLOB output{};
    // CRYPTPROTECT_UI_FORBIDDEN makes the call fail instead of prompting; a file that cannot be
    // unsealed for this user becomes an error.
    if (!CryptUnprotectData(&input, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &output)) {
      return err(last_error_text("读取凭据失败"));
    }
    std::optional<std::string> value{
        std::string(reinterpret_cast<char*>(output.pbData), output.cbData)};
    // The decrypted bytes are wiped before the system's buffer is freed; the returned string holds
    // its own copy.
    SecureZeroMemory(output.pbData, output.cbData);
    LocalFree(output.pbData);
    return value;
  }

  Status set(const std::string& key, const std::string& value) override {
    if (!is_valid_secret_key(key)) return err("保存凭据失败: 无效的键");
    std::error_code ec;
    // create_directories also succeeds when the folder already exists.
    std::filesystem::create_directories(secrets_dir(), ec);
    if (ec) return err("保存凭据失败: " + ec.message());
    DATA_BLOB input{static_cast<DWORD>(value.size()),
                    reinterpret_cast<BYTE*>(const_cast<char*>(value.data()))};
    DATA_BLOB output{};
    // "Vantrel" is stored as the blob's description; with no machine flag the protection is bound
    // to the current user.
    if (!CryptProtectData(&input, L"Vantrel", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                          &output)) {
      return err(last_error_text("保存凭据失败"));
    }
    // The file is opened only after encryption succeeded, so a failed CryptProtectData leaves any
    // earlier value in place; trunc makes a shorter blob fully replace a longer one.
    std::ofstream out(secrets_dir() / (key + ".bin"), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(output.pbData), output.cbData);
    LocalFree(output.pbData);
    if (!out) return err("保存凭据失败: 无法写入文件");
    return {};
  }

  Status remove(const std::string& key) override {
    if (!is_valid_secret_key(key)) return err("删除凭据失败: 无效的键");
    std::error_code ec;
    // With an error code, filesystem::remove of an absent file reports no error, so removing an
    // unset key succeeds.
    std::filesystem::remove(secrets_dir() / (key + ".bin"), ec);
    if (ec) return err("删除凭据失败: " + ec.message());
    return {};
  }
};

}  // namespace

// Opening makes no system call and cannot fail; problems surface at the first get or set.
Result<std::unique_ptr<SecretStore>> open_system_secret_store() {
  return std::unique_ptr<SecretStore>(std::make_unique<DpapiSecretStore>());
}

}  // namespace vantrel::os
