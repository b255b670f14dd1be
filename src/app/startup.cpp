#include "app/startup.h"

#include <cstdio>
#include <thread>

#include "app/settings.h"
#include "app/version_gate.h"
#include "logging/logging.h"
#include "os/file_manager.h"
#include "os/open_files.h"
#include "os/system_info.h"
#include "runtime/runtime.h"

namespace vantrel {

namespace {

constexpr std::size_t kBlockingThreads = 4;

int cannot_run(const std::string& why) {
  std::fprintf(stderr, "❌ 运行应用失败: %s\n", why.c_str());
  std::fflush(stderr);
  return kExitCannotRun;
}

}  // namespace

int start_application(StartupOptions options) {
  if (auto st = logging::setup_logging(); !st) {
    std::fprintf(stderr, "❌ 初始化日志系统失败: %s\n", st.error().c_str());
    std::fflush(stderr);
  }
  logging::info("🚀 正在启动 GTK/WebKitGTK 桌面应用框架");
  // A burst of orders must not run out of sockets at the usual soft limit of 1,024.
  if (auto raised = os::raise_open_files_limit(); !raised)
    logging::warn("⚠️ " + raised.error());

  auto system_info = options.system_info ? options.system_info : os::make_system_info();
  if (auto st = check_windows_compatibility(*system_info); !st) {
    logging::error("❌ Windows兼容性检查失败: " + st.error());
    return kExitRefused;
  }
  logging::info("✅ 系统兼容性检查通过");

  auto state = std::make_shared<AppState>();

  if (!options.run_window) {
    return cannot_run("主窗口尚未构建 (the window layer is not part of this build yet)");
  }

  unsigned workers = std::thread::hardware_concurrency();
  runtime::Runtime rt(workers == 0 ? 1 : workers, kBlockingThreads);
  AppServices services;
  services.runtime = &rt;
  services.file_manager = options.file_manager ? options.file_manager : os::make_file_manager();
  services.system_info = system_info;
  services.hosts = load_platform_hosts();
  if (options.add_services) options.add_services(services);
  CommandTable commands =
      options.build_commands ? options.build_commands(services) : CommandTable{};

  Dispatcher dispatcher(std::move(commands), state, services);
  AppContext context{dispatcher, state, services};
  Result<int> ended = options.run_window(context);
  rt.shutdown();
  if (!ended) return cannot_run(ended.error());
  return *ended;
}

}  // namespace vantrel
