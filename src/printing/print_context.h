// What printing needs of the run time and the operating system: the blocking pool, the spooler
// and the command-line print tool. Cheap to copy; every copy reaches the same objects.
#pragma once

#include <memory>

#include "commands/services.h"
#include "os/print_tool.h"
#include "os/spooler.h"
#include "runtime/runtime.h"

namespace vantrel {

struct PrintContext {
  runtime::Runtime* runtime = nullptr;
  std::shared_ptr<os::Spooler> spooler;
  std::shared_ptr<os::PrintTool> print_tool;

  static PrintContext from(const AppServices& services) {
    return {services.runtime, services.spooler, services.print_tool};
  }
};

}  // namespace vantrel
