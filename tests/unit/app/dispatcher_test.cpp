/*
 * Tests the dispatcher through BridgeHarness. A table of command bodies that read their arguments
 * with the bridge readers is registered next to the log commands. Each case sends a command name
 * with JSON argument text and compares the ok flag and the answer's JSON text. The cases pin exact
 * name matching, which key a missing or mistyped argument is reported under, the i32 and usize
 * bounds, sequence reading, and how body errors and thrown exceptions come back. Further tests
 * check that an unknown name is answered synchronously, that a missing state ends a call with no
 * answer, and that 2000 overlapping calls are each answered exactly once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/steady_timer.hpp>
#include <stdexcept>
#include <thread>
#include <vector>

#include "app/log_commands.h"
#include "commands/command_args.h"
#include "unit/app/bridge_fixture.h"

namespace vantrel {
namespace {

using testing::Answer;
using testing::BridgeHarness;
using Task = runtime::Task<Result<Json>>;

// Stand-ins for bodies built elsewhere, with the argument shapes of their commands: each reads
// its arguments with the bridge readers and echoes what it received.
Task toggle_printer(const Json& args, const CommandEnv& env) {
  // printerName is read before enabled, so reading order, not member order in the JSON, picks the
  // reported key. With {"enabled":"x","printerName":"A\"\n"} the name is read fine and the error
  // names enabled.
  auto name = read_text_arg(env.command, "printerName", args);
  if (!name) co_return err(name.error());
  auto enabled = read_bool_arg(env.command, "enabled", args);
  if (!enabled) co_return err(enabled.error());
  co_return Json(nullptr);
}

// Only the i32 reader runs here, so every non-integer or out-of-range fontSize in the cases
// reaches its error text.
Task set_global_font_size(const Json& args, const CommandEnv& env) {
  auto size = read_i32_arg(env.command, "fontSize", args);
  if (!size) co_return err(size.error());
  co_return Json(nullptr);
}

// The keys are read in this fixed order and pushed in reading order, so
// {"perPage":10,"page":-1,"token":"t","rdId":7,"userId":"u"} answers ["u",7,"t",-1,10]. The first
// key that fails ends the loop: rdId "12" is reported before token or page are looked at.
Task get_order_list(const Json& args, const CommandEnv& env) {
  Json got = Json::array();
  for (const char* key : {"userId", "rdId", "token", "page", "perPage"}) {
    // Only userId and token are read as text; rdId, page and perPage go through the i32 reader.
    bool text = std::string_view(key) == "userId" || std::string_view(key) == "token";
    if (text) {
      auto v = read_text_arg(env.command, key, args);
      if (!v) co_return err(v.error());
      got.push_back(*v);
    } else {
      auto v = read_i32_arg(env.command, key, args);
      if (!v) co_return err(v.error());
      got.push_back(*v);
    }
  }
  co_return got;
}

Task set_printer_config(const Json& args, const CommandEnv& env) {
  // Each element is converted with i32_from_value. An empty list answers [], and in [1,"x",null]
  // the error names the string "x", not the later null.
  auto list = read_sequence_arg<std::int32_t>(env.command, "printers", args, i32_from_value);
  if (!list) co_return err(list.error());
  co_return Json(*list);
}

Task echo_printer_name(const Json& args, const CommandEnv& env) {
  auto name = read_text_arg(env.command, "printerName", args);
  if (!name) co_return err(name.error());
  co_return Json("reached:" + *name);
}

// The arguments are ignored, so {"x":1} still answers [].
Task get_printers(const Json&, const CommandEnv&) {
  co_return Json::array();
}

// The dispatcher passes this error text through as the failed answer's JSON string, unchanged.
Task failing_body(const Json&, const CommandEnv&) {
  co_return err(std::string("读取日志文件失败: Is a directory (os error 21)"));
}

// The "throwing" case expects the exception's message, boom, to come back as a failed answer.
Task throwing_body(const Json&, const CommandEnv&) {
  throw std::runtime_error("boom");
  // Never reached, but a co_return is what makes this function a coroutine returning Task; without
  // it the body would not compile as one.
  co_return Json(nullptr);
}

// With the default AppState the font size reads 0, as the get_global_font_size case expects. With
// a null state, require_state ends the call, which MissingStateStopsTheTaskWithoutAnAnswer checks.
Task needs_state(const Json&, const CommandEnv& env) {
  auto state = require_state(env);
  co_return Json(state->global_font_size->get());
}

// register_log_commands supplies get_log_content and test_frontend_call for the cases. test_print
// and debug_printer share one body, so both names reach it.
CommandTable test_table() {
  CommandTable t;
  register_log_commands(t);
  t.add("toggle_printer", toggle_printer);
  t.add("set_global_font_size", set_global_font_size);
  t.add("get_order_list", get_order_list);
  t.add("set_printer_config", set_printer_config);
  t.add("test_print", echo_printer_name);
  t.add("debug_printer", echo_printer_name);
  t.add("get_printers", get_printers);
  t.add("failing", failing_body);
  t.add("throwing", throwing_body);
  t.add("get_global_font_size", needs_state);
  return t;
}

// A failed answer's text is the message dumped as a JSON string, quotes and escapes included:
// failure("boom") is "\"boom\"". The ok test_frontend_call case reuses it because its answer is
// also a dumped string.
std::string failure(std::string text) {
  return Json(text).dump();
}

std::string arg_failure(const char* key, const char* command, const std::string& reason) {
  // The expected text goes through the same arg_error the readers use, so the cases pin the key,
  // the command and the reason, not the wrapper's wording.
  return failure(arg_error(key, command, reason));
}

// Each case runs in order through one harness. Notable rows: a whole float such as 2.0 is still
// refused as floating point, and 1e2 is reported as `100.0`. The i32 extremes 2147483647 and
// -2147483648 pass, while one past either fails with "invalid value" rather than "invalid type".
TEST(DispatcherTest, EdgeCasesOfTheBridge) {
  const char* T = "toggle_printer";
  const char* F = "set_global_font_size";
  const char* L = "get_log_content";
  // These bind the key and command for the two commands with the most cases.
  auto fs = [&](const std::string& reason) { return arg_failure("fontSize", F, reason); };
  auto lines = [&](const std::string& reason) { return arg_failure("lines", L, reason); };
  struct Case {
    std::string command, args;
    Answer answer;
  };
  // get_log_content's lines is read as usize, so -1 is an invalid value while 2.5, "3" and false
  // are invalid types. The missing-key row for test_frontend_call shows its message argument is
  // required.
  const std::vector<Case> cases = {
      // names match exactly or not at all
      {"Login", "{}", {false, failure("command Login not found")}},
      {"login ", "{}", {false, failure("command login  not found")}},
      {"get-printers", "{}", {false, failure("command get-printers not found")}},
      {"", "{}", {false, failure("command  not found")}},
      // missing keys: the first argument in reading order, keys case-sensitive
      {T, "{}", {false, arg_failure("printerName", T, missing_key_reason(T, "printerName"))}},
      {T,
       R"({"printername":"A","enabled":true})",
       {false, arg_failure("printerName", T, missing_key_reason(T, "printerName"))}},
      {T,
       R"({"printerName":"A"})",
       {false, arg_failure("enabled", T, missing_key_reason(T, "enabled"))}},
      {T, "null", {false, arg_failure("printerName", T, missing_key_reason(T, "printerName"))}},
      // wrong kinds, every {found} form
      {T,
       R"({"printerName":"A","enabled":1})",
       {false, arg_failure("enabled", T, "invalid type: integer `1`, expected a boolean")}},
      {T,
       R"({"printerName":"A","enabled":"true"})",
       {false, arg_failure("enabled", T, "invalid type: string \"true\", expected a boolean")}},
      {T,
       R"({"printerName":"A","enabled":null})",
       {false, arg_failure("enabled", T, "invalid type: null, expected a boolean")}},
      {T,
       R"({"printerName":5})",
       {false, arg_failure("printerName", T, "invalid type: integer `5`, expected a string")}},
      {T,
       R"({"enabled":"x","printerName":"A\"\n"})",
       {false, arg_failure("enabled", T, "invalid type: string \"x\", expected a boolean")}},
      {T, R"({"printerName":"A","enabled":false,"other":[1]})", {true, "null"}},
      {F, R"({"fontSize":true})", {false, fs("invalid type: boolean `true`, expected i32")}},
      {F, R"({"fontSize":[]})", {false, fs("invalid type: sequence, expected i32")}},
      {F, R"({"fontSize":{}})", {false, fs("invalid type: map, expected i32")}},
      {F, R"({"fontSize":"5"})", {false, fs("invalid type: string \"5\", expected i32")}},
      {F, R"({"fontSize":null})", {false, fs("invalid type: null, expected i32")}},
      {F, R"({"fontSize":1.5})", {false, fs("invalid type: floating point `1.5`, expected i32")}},
      {F, R"({"fontSize":2.0})", {false, fs("invalid type: floating point `2.0`, expected i32")}},
      {F, R"({"fontSize":1e2})", {false, fs("invalid type: floating point `100.0`, expected i32")}},
      // i32 bounds
      {F, R"({"fontSize":2147483647})", {true, "null"}},
      {F, R"({"fontSize":-2147483648})", {true, "null"}},
      {F,
       R"({"fontSize":2147483648})",
       {false, fs("invalid value: integer `2147483648`, expected i32")}},
      {F,
       R"({"fontSize":-2147483649})",
       {false, fs("invalid value: integer `-2147483649`, expected i32")}},
      {F,
       R"({"fontSize":18446744073709551615})",
       {false, fs("invalid value: integer `18446744073709551615`, expected i32")}},
      {"get_order_list",
       R"({"userId":"u","rdId":"12","token":"t","page":1,"perPage":10})",
       {false, arg_failure("rdId", "get_order_list", "invalid type: string \"12\", expected i32")}},
      {"get_order_list",
       R"({"perPage":10,"page":-1,"token":"t","rdId":7,"userId":"u"})",
       {true, R"(["u",7,"t",-1,10])"}},
      // the optional count
      {L, R"({"lines":-1})", {false, lines("invalid value: integer `-1`, expected usize")}},
      {L, R"({"lines":2.5})", {false, lines("invalid type: floating point `2.5`, expected usize")}},
      {L, R"({"lines":"3"})", {false, lines("invalid type: string \"3\", expected usize")}},
      {L, R"({"lines":false})", {false, lines("invalid type: boolean `false`, expected usize")}},
      // a list: empty is fine, an object is not a sequence, the first bad element wins
      {"set_printer_config", R"({"printers":[]})", {true, "[]"}},
      {"set_printer_config", R"({"printers":[1,2]})", {true, "[1,2]"}},
      {"set_printer_config",
       R"({"printers":{}})",
       {false,
        arg_failure("printers", "set_printer_config", "invalid type: map, expected a sequence")}},
      {"set_printer_config",
       R"({"printers":[1,"x",null]})",
       {false,
        arg_failure("printers", "set_printer_config", "invalid type: string \"x\", expected i32")}},
      // unknown members ignored, empty text valid, body errors unchanged
      {"test_print", R"({"printerName":"P","extra":{"a":1}})", {true, "\"reached:P\""}},
      {"get_printers", R"({"x":1})", {true, "[]"}},
      {"debug_printer", R"({"printerName":""})", {true, "\"reached:\""}},
      {"failing", "{}", {false, failure("读取日志文件失败: Is a directory (os error 21)")}},
      {"test_frontend_call", R"({"message":""})", {true, failure("后端成功接收到: ")}},
      {"test_frontend_call", R"({"message":"a\"b"})", {true, R"("后端成功接收到: a\"b")"}},
      {"test_frontend_call",
       "{}",
       {false, arg_failure("message", "test_frontend_call",
                           missing_key_reason("test_frontend_call", "message"))}},
      {"get_global_font_size", "{}", {true, "0"}},
      {"throwing", "{}", {false, failure("boom")}},
  };
  // One harness serves every case in turn; each call waits at most 10 s for its answer.
  BridgeHarness bridge(test_table());
  for (const auto& c : cases) {
    // The command and argument text are streamed so a failing row can be found.
    EXPECT_EQ(bridge.call(c.command, c.args), c.answer) << c.command << " " << c.args;
  }
}

TEST(DispatcherTest, UnknownNameIsAnsweredBeforeInvokeReturns) {
  // got is checked straight after invoke_handler returns, with no wait, so an unknown name must be
  // answered on the calling thread before it returns.
  BridgeHarness bridge(test_table());
  std::optional<Answer> got;
  bridge.dispatcher().invoke_handler(Invocation{"nope", Json::object(),
                                                [&](bool ok, std::string json) {
                                                  got = Answer{ok, std::move(json)};
                                                }},
                                     AppHandle{});
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, (Answer{false, failure("command nope not found")}));
}

TEST(DispatcherTest, MissingStateStopsTheTaskWithoutAnAnswer) {
  // A null state makes require_state in needs_state end the call; no responder runs within the 300
  // ms window.
  BridgeHarness bridge(test_table(), nullptr);
  std::promise<void> answered;
  auto future = answered.get_future();
  bridge.dispatcher().invoke_handler(Invocation{"get_global_font_size", Json::object(),
                                                [&](bool, std::string) { answered.set_value(); }},
                                     AppHandle{});
  EXPECT_EQ(future.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  // Other calls go on being served.
  EXPECT_EQ(bridge.call("get_printers", "{}"), (Answer{true, "[]"}));
}

// Overlapping calls: each waits on a timer so that many are in flight at once.
Task slow_echo(const Json& args, const CommandEnv& env) {
  // Each call waits n % 7 ms (0 to 6) and fails when n is a multiple of 3. n = 9 waits 2 ms and
  // answers err "odd 9"; n = 10 waits 3 ms and answers 10.
  auto n = read_i32_arg(env.command, "n", args);
  if (!n) co_return err(n.error());
  // The timer suspends the body so that many calls are in flight on the runtime's threads at once.
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor,
                                  std::chrono::milliseconds(*n % 7));
  co_await timer.async_wait(boost::asio::use_awaitable);
  if (*n % 3 == 0) co_return err("odd " + std::to_string(*n));
  co_return Json(*n);
}

// Four threads send 2000 calls; thread t takes every index i with i % 4 == t, so each index is
// sent exactly once.
TEST(DispatcherTest, ManyConcurrentCallsAreEachAnsweredExactlyOnce) {
  CommandTable table;
  table.add("slow", slow_echo);
  BridgeHarness bridge(std::move(table));
  constexpr int kCalls = 2000;
  // answers[i] counts how often index i's responder ran. texts[i] is written only by that
  // responder, so no two calls share a slot.
  std::vector<std::atomic<int>> answers(kCalls);
  std::vector<std::string> texts(kCalls);
  std::atomic<int> done{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < 4; ++t) {
    callers.emplace_back([&, t] {
      for (int i = t; i < kCalls; i += 4) {
        bridge.dispatcher().invoke_handler(Invocation{"slow", Json{{"n", i}},
                                                      [&, i](bool ok, std::string json) {
                                                        texts[i] = (ok ? "ok " : "err ") + json;
                                                        answers[i].fetch_add(1);
                                                        done.fetch_add(1);
                                                      }},
                                           AppHandle{});
      }
    });
  }
  for (auto& c : callers) c.join();
  // The loop polls every 5 ms and stops once every call has answered or after 20 s.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (done.load() < kCalls && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // any late second answer
  for (int i = 0; i < kCalls; ++i) {
    // ASSERT stops at the first wrong index. Index 0 expects err with failure("odd 0"), index 1
    // expects "ok 1".
    ASSERT_EQ(answers[i].load(), 1) << "call " << i;
    std::string want =
        i % 3 == 0 ? "err " + failure("odd " + std::to_string(i)) : "ok " + std::to_string(i);
    ASSERT_EQ(texts[i], want);
  }
}

}  // namespace
}  // namespace vantrel
