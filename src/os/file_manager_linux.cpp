// The desktop's file manager through xdg-open, started with an argument vector (no shell) and
// reaped in the background so it leaves no zombie.
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <system_error>
#include <thread>

#include "os/file_manager.h"

extern char** environ;

namespace vantrel::os {

namespace {

class XdgFileManager final : public FileManager {
 public:
  Status open_folder(const std::filesystem::path& folder) override {
    std::string program = "xdg-open";
    std::string arg = folder.native();
    // A folder named like an option must not be read as one.
    if (!arg.empty() && arg.front() == '-') arg = "./" + arg;
    char* argv[] = {program.data(), arg.data(), nullptr};
    pid_t pid = 0;
    int rc = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    if (rc != 0) return err(std::system_category().message(rc));
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
    return {};
  }
};

}  // namespace

std::shared_ptr<FileManager> make_file_manager() {
  return std::make_shared<XdgFileManager>();
}

}  // namespace vantrel::os
