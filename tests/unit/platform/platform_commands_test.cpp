// The platform commands as the bridge runs them: argument reading first (the body does not run
// on a bad argument), then the body, and the result as the page receives it.
#include "platform/platform_commands.h"

#include <gtest/gtest.h>

#include "json/json_reader.h"
#include "json/json_writer.h"
#include "platform_fixture.h"

namespace vantrel::platform {
namespace {

// Both texts are registered with secret() in SetUp, so the fixture's capture check fails the test
// if either one shows up in the log file or on the console.
constexpr const char* kPassword = "pw-SECRET-cmd-31";
constexpr const char* kToken = "tok-SECRET-cmd-31";

// An order object as the platform sends it in its data field, with 19 keys. The detail test below
// expects 37 keys in the answer, so the keys the platform left out are still written.
const char* kOrder =
    R"({"order_id":"A1","rd_id":42,"user_id":"u-1","order_status":2,"paystyle":1,)"
    R"("delivery_style":1,"delivery_type":0,"recipient_name":"李","recipient_phone":"5",)"
    R"("rd_name":"r","rd_address":"a","rd_phone":"6","dishes_count":0,"dishes_array":[],)"
    R"("sub_total":"1","tax_fee":"0","total":"1","create_time":"t","delivery_time":"d"})";

class PlatformCommandsTest : public testing::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    secret(kPassword);
    secret(kToken);
    // The first host is where API requests go (the sandbox), the second is the message host. The
    // login test expects the second in the wss address; it never has to resolve, because no
    // connection is opened.
    services_.hosts = {sandbox_.host(), "msg.test"};
    // The starter only records the URL it is given, so a test can check which connection login
    // would start without opening one.
    register_platform_commands(
        table_, [this](ConnectionContext context) { started_.push_back(std::move(context.url)); });
  }

  // The command's answer as the page would get it: {"ok":...} or {"err":...} as JSON text.
  std::string call(const std::string& command, const std::string& args_text) {
    // A missing handler fails the test and yields an empty string, which then also fails the
    // caller's comparison.
    const CommandHandler* handler = table_.find(command);
    EXPECT_NE(handler, nullptr) << command;
    if (!handler) return {};
    auto args = parse_json(args_text);
    EXPECT_TRUE(args.ok()) << args_text;
    CommandEnv env{command, state_, AppHandle{}, &services_};
    // The handler's task is driven to completion on the fixture's run time. A success is written
    // as compact JSON after "ok ", a failure as its message after "err ".
    auto r = testing::run_task(rt_, (*handler)(*args, env));
    return r ? "ok " + write_compact(*r) : "err " + r.error();
  }

  CommandTable table_;
  AppServices services_;
  std::shared_ptr<AppState> state_ = std::make_shared<AppState>();
  std::vector<std::string> started_;
};

// Each case expects the first key that fails to be named, whether it is absent, of the wrong JSON
// type, or out of range; 2147483648 is one more than the largest i32, 2147483647.
TEST_F(PlatformCommandsTest, ArgumentErrorsRejectTheCallBeforeAnyRequest) {
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"login", R"({})",
       "invalid args `loginData` for command `login`: command login missing required key "
       "loginData"},
      {"login", R"({"loginData":{"username":"u","password":"pw-SECRET-cmd-31"}})",
       "invalid args `loginData` for command `login`: missing field `login_method`"},
      {"get_order_detail", R"({"orderId":"A1","token":"t"})",
       "invalid args `userId` for command `get_order_detail`: command get_order_detail missing "
       "required key userId"},
      {"get_order_detail", R"({"userId":"u","orderId":7,"token":"t"})",
       "invalid args `orderId` for command `get_order_detail`: invalid type: integer `7`, "
       "expected a string"},
      {"get_order_list", R"({"rdId":"5","token":"t","page":1,"perPage":10})",
       "invalid args `userId` for command `get_order_list`: command get_order_list missing "
       "required key userId"},
      {"get_order_list", R"({"userId":"u","rdId":"5","token":"t","page":1,"perPage":10})",
       "invalid args `rdId` for command `get_order_list`: invalid type: string \"5\", expected "
       "i32"},
      {"get_order_list", R"({"userId":"u","rdId":5,"token":"t","page":1,"perPage":2147483648})",
       "invalid args `perPage` for command `get_order_list`: invalid value: integer "
       "`2147483648`, expected i32"},
  };
  for (const auto& [command, args, error] : cases) {
    SCOPED_TRACE(args);
    EXPECT_EQ(call(command, args), "err " + error);
  }
  // None of these calls may reach the sandbox platform, because argument reading stops them before
  // the body.
  EXPECT_TRUE(sandbox_.requests().empty());
  EXPECT_EQ(finish_capture(), "");  // no body ran, so no progress line either
}

TEST_F(PlatformCommandsTest, LoginAnswersTheResponseObjectAndStartsTheTask) {
  sandbox_.script(
      "/app/v1/login",
      {200, std::string(R"({"status_code":200,"message":"ok","data":{"token":")") + kToken +
                R"(","username":"n","user_id":"u 1","role_id":1,"rd_id":3}})"});
  // The token goes to the page in the answer but must not reach the log or console. The answer's
  // message is the command's own text, not the server's "ok".
  EXPECT_EQ(
      call("login", std::string(R"({"loginData":{"username":"n","password":")") + kPassword +
                        R"(","login_method":"password","login_type":"platform","terminal":1}})"),
      std::string(R"(ok {"success":true,"token":")") + kToken +
          R"(","message":"登录成功","user_id":"u 1","username":"n","rd_id":3})");
  // The user id "u 1" from the response appears percent-encoded as u%201 in the address on the
  // message host.
  EXPECT_EQ(started_, std::vector<std::string>{"wss://msg.test/app/v1/web_socket/7/u%201"});
}

TEST_F(PlatformCommandsTest, OrderResultsAreWrittenWithAllTheirKeys) {
  sandbox_.script(
      "/app/v1/order/get_by_id",
      {200, std::string(R"({"status_code":200,"message":"ok","data":)") + kOrder + "}"});
  std::string detail = call("get_order_detail", R"({"userId":"u","orderId":"A1","token":"t"})");
  // rfind at position 0 matches only at the start, so this checks that order_id and rd_id are
  // written first and in this order; substr(3) then drops the "ok " prefix.
  ASSERT_EQ(detail.rfind("ok {\"order_id\":\"A1\",\"rd_id\":42,", 0), 0u) << detail;
  auto value = parse_json(detail.substr(3));
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(value->size(), 37u);

  sandbox_.script("/app/v1/order/get_by_rd_two",
                  {200, std::string(R"({"status_code":200,"message":"ok","data":{"items":[)") +
                            kOrder + "," + kOrder + "]}}"});
  std::string list =
      call("get_order_list", R"({"userId":"u","rdId":42,"token":"t","page":1,"perPage":10})");
  auto array = parse_json(list.substr(3));
  ASSERT_TRUE(array.ok()) << list;
  ASSERT_TRUE(array->is_array());
  EXPECT_EQ(array->size(), 2u);

  // A data object without items still answers an empty array, not an error.
  sandbox_.script("/app/v1/order/get_by_rd_two", {200, R"({"status_code":200,"data":{}})"});
  EXPECT_EQ(call("get_order_list", R"({"userId":"u","rdId":42,"token":"t","page":1,"perPage":10})"),
            "ok []");
}

TEST_F(PlatformCommandsTest, ConnectionStatusAnswersTheFlag) {
  // A new AppState starts with the flag unset, and extra keys in the arguments are ignored.
  EXPECT_EQ(call("get_connection_status", "{}"), "ok false");
  state_->websocket_connected->set(true);
  EXPECT_EQ(call("get_connection_status", R"({"ignored":1})"), "ok true");
}

}  // namespace
}  // namespace vantrel::platform
