// A print-run fixture: a run time, the fake spooler and print tool, the shared state and a
// recorder of the events sent to the windows.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "commands/app_handle.h"
#include "commands/command_table.h"
#include "commands/services.h"
#include "fake_print_tool.h"
#include "fake_spooler.h"
#include "model/app_state.h"
#include "printing/print_context.h"
#include "runtime/runtime.h"
#include "support/temp_folder.h"

namespace vantrel::test {

using Event = std::pair<std::string, std::string>;  // name, payload JSON text

// Keeps every delivered event in arrival order as a name and payload pair, so tests can compare
// the whole sequence at once.
class RecordingTarget : public EventTarget {
 public:
  Status deliver(std::string_view event, const std::string& payload_json) override {
    std::lock_guard lock(mu_);
    events_.emplace_back(std::string(event), payload_json);
    return {};
  }
  // Returns a copy taken under the lock, so callers can inspect it while deliveries go on.
  std::vector<Event> events() const {
    std::lock_guard lock(mu_);
    return events_;
  }

 private:
  // Mutable so that the const events() can lock it.
  mutable std::mutex mu_;
  std::vector<Event> events_;
};

template <class T>
runtime::Task<void> drive(runtime::Task<T> task, std::promise<T>& done) {
  done.set_value(co_await std::move(task));
}

class PrintFixture : public testing::Test {
 protected:
  // Services get the runtime's address and share the fake spooler and print tool, and the fake
  // tool works inside the scratch folder.
  PrintFixture()
      : rt(2, 2),
        spooler(std::make_shared<FakeSpooler>()),
        folder("vantrel-print-test"),
        tool(std::make_shared<FakePrintTool>(folder.path())),
        state(std::make_shared<AppState>()),
        target(std::make_shared<RecordingTarget>()),
        handle(target) {
    services.runtime = &rt;
    services.spooler = spooler;
    services.print_tool = tool;
  }
  // Shutting the runtime down in the destructor body stops its work before the other members are
  // destroyed; rt is declared first, so it is destroyed last.
  ~PrintFixture() override { rt.shutdown(); }

  PrintContext context() { return PrintContext::from(services); }

  // Spawns the task on the runtime and blocks the test thread on the future until drive sets it.
  template <class T>
  T run(runtime::Task<T> task) {
    std::promise<T> done;
    auto result = done.get_future();
    rt.spawn(drive(std::move(task), done));
    return result.get();
  }

  // Runs a registered command with its argument object, as the dispatcher would.
  Result<Json> invoke(const CommandTable& table, const std::string& name, const Json& args) {
    // An unknown name returns an error at once, without spawning anything.
    const CommandHandler* h = table.find(name);
    if (!h) return err("command " + name + " not found");
    // The environment gets the command name, the shared state, the handle and the services.
    CommandEnv env{name, state, handle, &services};
    return run((*h)(args, env));
  }

  // Replaces the whole stored printer list.
  void set_printers(std::vector<PrinterConfig> printers) { state->printer_list->set(printers); }

  runtime::Runtime rt;
  std::shared_ptr<FakeSpooler> spooler;
  test_support::TempFolder folder;
  std::shared_ptr<FakePrintTool> tool;
  std::shared_ptr<AppState> state;
  std::shared_ptr<RecordingTarget> target;
  AppHandle handle;
  AppServices services;
};

}  // namespace vantrel::test
