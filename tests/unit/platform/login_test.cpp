// Sign-in against the sandbox platform: every outcome row, the request as sent, the state it
// writes, the WebSocket address it hands on, and the time limit.
#include "platform/login.h"

#include <gtest/gtest.h>

#include "json/json_writer.h"
#include "platform_fixture.h"

namespace vantrel::platform {
namespace {

using sandbox::ScriptedReply;
using namespace std::chrono_literals;

// The request body must carry this value byte for byte, so the login code passes the password
// through without encoding it again.
constexpr const char* kPassword = "cGFzcy1TRUNSRVQtOTQy";  // what the page sends (Base64)
constexpr const char* kToken = "tok-SECRET-5b7e";

// The user id is spliced into the JSON unescaped, so callers pass ids without quotes or
// backslashes; the id with slash, question mark, hash and space is still valid JSON.
std::string success_answer(const std::string& user_id = "u-1") {
  return R"({"status_code":200,"message":"ok","data":{"token":")" + std::string(kToken) +
         R"(","username":"店主","user_id":")" + user_id + R"(","role_id":3,"rd_id":42}})";
}

// Counts callback runs and keeps the last URL, so tests can check the connection task starts once,
// and only after a success.
struct Started {
  int count = 0;
  std::string url;
};

class LoginTest : public testing::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    secret(kPassword);
    secret(kToken);
  }

  // Each call sends the same request and waits for the task through run_task; an empty api_host
  // falls back to the sandbox, so a test can point at a closed port or another server instead.
  Result<LoginResponse> sign_in(std::chrono::milliseconds limit = 5s, std::string api_host = {}) {
    // The last three fields differ from the fixed login_method, login_type and terminal in the
    // sent body, which shows the login code ignores them.
    LoginRequest request{"owner", kPassword, "other", "kind", 9};
    LoginOptions options{{api_host.empty() ? sandbox_.host() : api_host, "msg.test:9443"},
                         limit,
                         [this](ConnectionContext context) {
                           ++started_.count;
                           started_.url = std::move(context.url);
                           // The context must carry the same connection flag and printer list as
                           // state_, so the connection task sees what sign-in stored.
                           EXPECT_EQ(context.websocket_connected, state_->websocket_connected);
                           EXPECT_EQ(context.printer_list, state_->printer_list);
                         }};
    return testing::run_task(rt_, login(request, state_, AppHandle{}, options));
  }

  // A refusal: a LoginResponse with success false, its message, and nulls.
  void expect_refusal(const Result<LoginResponse>& r, const std::string& message) {
    // A failed ASSERT returns only from this helper, and the calling test then goes on.
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(write_compact(write_login_response(*r)),
              R"({"success":false,"token":null,"message":")" + message +
                  R"(","user_id":null,"username":null,"rd_id":null})");
  }

  // One state object lives for the whole test, so later sign-ins see what earlier ones stored.
  std::shared_ptr<AppState> state_ = std::make_shared<AppState>();
  Started started_;
};

TEST_F(LoginTest, SuccessStoresTokenAndUserAndStartsTheConnectionTask) {
  sandbox_.script("/app/v1/login", {200, success_answer()});
  auto r = sign_in();
  ASSERT_TRUE(r.ok()) << r.error();
  // The server's "ok" message is not passed on; user_id, username and rd_id come from data, and
  // role_id is dropped.
  EXPECT_EQ(write_compact(write_login_response(*r)),
            std::string(R"({"success":true,"token":")") + kToken +
                R"(","message":"登录成功","user_id":"u-1","username":"店主","rd_id":42})");
  EXPECT_EQ(state_->auth_token->get(), kToken);
  EXPECT_EQ(state_->current_user_id->get(), "u-1");
  EXPECT_EQ(started_.count, 1);
  EXPECT_EQ(started_.url, "wss://msg.test:9443/app/v1/web_socket/7/u-1");
  // Sign-in writes nothing to the console.
  EXPECT_EQ(finish_capture(), "");
}

TEST_F(LoginTest, SendsTheFiveKeysCompactWithTheFixedValues) {
  sandbox_.script("/app/v1/login", {200, success_answer()});
  ASSERT_TRUE(sign_in().ok());
  auto reqs = sandbox_.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[0].path, "/app/v1/login");
  EXPECT_EQ(reqs[0].query, "");
  EXPECT_EQ(reqs[0].body,
            std::string(R"({"username":"owner","password":")") + kPassword +
                R"(","login_method":"password","login_type":"platform","terminal":1})");
  EXPECT_EQ(reqs[0].header("content-type"), "application/json");
  // No token exists before sign-in, so no authorization header may be sent.
  EXPECT_FALSE(reqs[0].header("authorization"));
}

TEST_F(LoginTest, TheUserIdIsOnePathSegmentOfTheWebSocketAddress) {
  sandbox_.script("/app/v1/login", {200, success_answer("a/b?c#d e")});
  ASSERT_TRUE(sign_in().ok());
  // Each of slash, question mark, hash and space is percent-encoded, so the id stays a single path
  // segment.
  EXPECT_EQ(started_.url, "wss://msg.test:9443/app/v1/web_socket/7/a%2Fb%3Fc%23d%20e");
}

struct RefusalCase {
  int http_status;
  std::string body;
  std::string message;
};

// Any HTTP status other than 200 gives the server-error message whatever the body; a status_code
// that is not a JSON integer, or is past the signed 64-bit range, shows as 0; a missing or
// non-string message gives the unknown-error text; status 200 with null or missing data gives the
// empty-data message.
TEST_F(LoginTest, RefusalsAreResultsAndChangeNothing) {
  const std::vector<RefusalCase> cases = {
      {500, R"({"status_code":200,"message":"ok","data":{}})", "登录失败：服务器错误"},
      {404, "", "登录失败：服务器错误"},
      {200, R"({"status_code":401,"message":"密码错误"})", "登录失败 (401): 密码错误"},
      {200, R"({"status_code":-7,"message":"x"})", "登录失败 (-7): x"},
      {200, R"({"status_code":200.0,"message":"m"})", "登录失败 (0): m"},
      {200, R"({"status_code":"200","message":"m"})", "登录失败 (0): m"},
      {200, R"({"status_code":null,"message":"m"})", "登录失败 (0): m"},
      {200, R"({"message":"m"})", "登录失败 (0): m"},
      {200, R"({"status_code":18446744073709551615,"message":"m"})", "登录失败 (0): m"},
      {200, R"({"status_code":401})", "登录失败 (401): 未知错误"},
      {200, R"({"status_code":401,"message":5})", "登录失败 (401): 未知错误"},
      {200, R"([200,"ok",null])", "登录失败 (0): 未知错误"},
      {200, R"("text")", "登录失败 (0): 未知错误"},
      {200, R"({"status_code":200,"message":"ok","data":null})", "登录失败：服务器返回数据为空"},
      {200, R"({"status_code":200,"message":"ok"})", "登录失败：服务器返回数据为空"},
  };
  // Every case reuses the same state, so it also checks that no earlier case stored anything.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    sandbox_.script("/app/v1/login", {c.http_status, c.body});
    expect_refusal(sign_in(), c.message);
    EXPECT_FALSE(state_->auth_token->get());
    EXPECT_FALSE(state_->current_user_id->get());
    EXPECT_EQ(started_.count, 0);
  }
}

// These are errors, not refusals: one prefix for text that is not JSON, another for JSON the typed
// response rejects (missing message, integer user_id, duplicate status_code), with the parser's
// position in each.
TEST_F(LoginTest, FormatFailuresAreErrors) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"<html><body>502</body></html>", "解析JSON失败: expected value at line 1 column 1"},
      {"", "解析JSON失败: EOF while parsing a value at line 1 column 0"},
      {R"({"status_code":200} {})", "解析JSON失败: trailing characters at line 1 column 21"},
      {R"({"status_code":200,"data":{"token":"tok-1","username":"u","user_id":"1","role_id":1,"rd_id":2}})",
       "解析登录响应失败: missing field `message` at line 1 column 94"},
      {R"({"status_code":200,"message":"ok","data":{"token":"tok-1","username":"u","user_id":5,"role_id":1,"rd_id":2}})",
       "解析登录响应失败: invalid type: integer `5`, expected a string at line 1 column 84"},
      {R"({"status_code":500,"message":"m","status_code":200})",
       "解析登录响应失败: duplicate field `status_code` at line 1 column 46"},
  };
  for (const auto& [body, error] : cases) {
    SCOPED_TRACE(body);
    sandbox_.script("/app/v1/login", {200, body});
    auto r = sign_in();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), error);
    EXPECT_FALSE(state_->auth_token->get());
    EXPECT_EQ(started_.count, 0);
  }
}

// The three scripted replies are consumed in order, one per sign-in; later failures must not clear
// the token, the user id or the started count.
TEST_F(LoginTest, AFailureAfterASuccessKeepsTheEarlierSignIn) {
  sandbox_.script("/app/v1/login", {200, success_answer()});
  sandbox_.script("/app/v1/login", {200, R"({"status_code":401,"message":"no"})"});
  sandbox_.script("/app/v1/login", {500, ""});
  ASSERT_TRUE(sign_in().ok());
  expect_refusal(sign_in(), "登录失败 (401): no");
  expect_refusal(sign_in(), "登录失败：服务器错误");
  EXPECT_EQ(state_->auth_token->get(), kToken);
  EXPECT_EQ(state_->current_user_id->get(), "u-1");
  EXPECT_EQ(started_.count, 1);
}

TEST_F(LoginTest, TransportFailuresNameTheStep) {
  sandbox_.script("/app/v1/login", ScriptedReply{.stall = true});
  // The time-limit error reports the limit it was given, 2500 ms here.
  auto stalled = sign_in(2500ms);  // time enough to connect on a busy machine
  ASSERT_FALSE(stalled.ok());
  EXPECT_EQ(stalled.error(),
            "登录请求失败: read response: no answer within the time limit of 2500 ms");

  sandbox_.script("/app/v1/login",
                  ScriptedReply{200, success_answer(), "application/json", 0ms, false, true});
  auto dropped = sign_in();
  ASSERT_FALSE(dropped.ok());
  EXPECT_EQ(dropped.error().rfind("读取响应文本失败: read response body: ", 0), 0u)
      << dropped.error();

  // Nothing listens on port 1, so only the error prefix is checked.
  auto refused = sign_in(5s, "127.0.0.1:1");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().rfind("登录请求失败: connect to 127.0.0.1:1: ", 0), 0u)
      << refused.error();
  EXPECT_FALSE(state_->auth_token->get());
}

TEST_F(LoginTest, ACertificateForAnotherHostIsRefused) {
  sandbox::SandboxPlatform other({certs_ / "wrong-host.pem", certs_ / "wrong-host.key"});
  ASSERT_FALSE(other.start());
  other.script("/app/v1/login", {200, success_answer()});
  auto r = sign_in(5s, other.host());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(),
            "登录请求失败: TLS handshake with 127.0.0.1: certificate verify failed (SSL routines): "
            "the certificate is not valid for 127.0.0.1");
  // Verification fails during the TLS handshake, before any request is written.
  EXPECT_TRUE(other.requests().empty());  // the password never left the program
  EXPECT_FALSE(state_->auth_token->get());
}

}  // namespace
}  // namespace vantrel::platform
