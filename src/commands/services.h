// What the command bodies use beyond AppState: the run time and the operating-system layer. Made
// once at start-up (or by a test with fakes) and handed to every command; not global.
#pragma once

#include <memory>
#include <string>

namespace vantrel {

namespace runtime {
class Runtime;
}
namespace os {
class Spooler;
class PrintTool;
class FileManager;
class SystemInfo;
}  // namespace os

struct PlatformHosts {
  std::string api_host;      // may carry a port: "127.0.0.1:8443"
  std::string message_host;  // likewise
};

struct AppServices {
  runtime::Runtime* runtime = nullptr;
  std::shared_ptr<os::Spooler> spooler;
  std::shared_ptr<os::PrintTool> print_tool;
  std::shared_ptr<os::FileManager> file_manager;
  std::shared_ptr<os::SystemInfo> system_info;
  PlatformHosts hosts;
};

}  // namespace vantrel
