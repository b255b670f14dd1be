// Drives the dispatcher the way the window does: a command name and JSON argument text in, the
// answer's JSON text out, with a real run time.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "app/dispatcher.h"
#include "json/json_reader.h"
#include "runtime/runtime.h"

namespace vantrel::testing {

struct Answer {
  bool ok = false;
  std::string json;
  bool operator==(const Answer&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Answer& a) {
  return os << (a.ok ? "ok " : "failed ") << a.json;
}

class BridgeHarness {
 public:
  explicit BridgeHarness(CommandTable table,
                         std::shared_ptr<AppState> state = std::make_shared<AppState>())
      : rt_(4, 2) {
    services_.runtime = &rt_;
    dispatcher_ = std::make_unique<Dispatcher>(std::move(table), std::move(state), services_);
  }
  ~BridgeHarness() { rt_.shutdown(); }

  AppServices& services() { return services_; }
  Dispatcher& dispatcher() { return *dispatcher_; }

  // One call, waited for (at most 10 s: a call that is never answered fails the test).
  Answer call(const std::string& command, const std::string& args_json) {
    auto args = parse_json(args_json);
    EXPECT_TRUE(args.ok()) << args_json;
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    dispatcher_->invoke_handler(Invocation{command, args.ok() ? *args : Json(),
                                           [promise](bool ok, std::string json) {
                                             promise->set_value(Answer{ok, std::move(json)});
                                           }},
                                AppHandle{});
    if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << command << " was never answered";
      return Answer{false, "<no answer>"};
    }
    return future.get();
  }

 private:
  runtime::Runtime rt_;
  AppServices services_;
  std::unique_ptr<Dispatcher> dispatcher_;
};

}  // namespace vantrel::testing
