// The account records: the page's `loginData` argument, the sign-in answer read typed from its
// text, and the written LoginResponse.
#include "platform/account_records.h"

#include <gtest/gtest.h>

#include "json/json_reader.h"
#include "json/json_writer.h"

namespace vantrel::platform {
namespace {

// A parse failure is recorded as a test failure, but a null value is returned so the case can
// still run.
Json args_of(const std::string& text) {
  auto parsed = parse_json(text);
  EXPECT_TRUE(parsed.ok()) << text;
  return parsed.ok() ? *parsed : Json();
}

// The object form ignores unknown members, even nested ones, and accepts members in any order. The
// array form is positional: username, password, login_method, login_type, terminal. Both ends of
// the i32 range are accepted.
TEST(LoginArgument, ReadsTheObjectAndTheArrayForm) {
  auto r = read_login_argument(
      "login", "loginData",
      args_of(R"({"loginData":{"extra":{"a":[null]},"terminal":-2147483648,"username":"u",)"
              R"("password":"p","login_method":"m","login_type":"t"}})"));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->username, "u");
  EXPECT_EQ(r->password, "p");
  EXPECT_EQ(r->login_method, "m");
  EXPECT_EQ(r->login_type, "t");
  EXPECT_EQ(r->terminal, -2147483648);

  auto a = read_login_argument("login", "loginData",
                               args_of(R"({"loginData":["u","p","m","t",2147483647]})"));
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ(a->password, "p");
  EXPECT_EQ(a->terminal, 2147483647);
}

// Every failure carries the same argument-and-command prefix. The key lookup is case-sensitive, so
// "LoginData" counts as missing. A wrong kind of value is an "invalid type", while an integer out
// of the i32 range, such as 4294967296, is an "invalid value". Missing fields are named in
// declaration order, and with `{"username":null,"terminal":"x"}` the null username is reported
// first.
TEST(LoginArgument, FailuresAreWrappedArgumentErrors) {
  const std::string prefix = "invalid args `loginData` for command `login`: ";
  const std::string full = R"("username":"u","password":"p","login_method":"m","login_type":"t")";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({})", "command login missing required key loginData"},
      {R"({"LoginData":{}})", "command login missing required key loginData"},
      {R"({"loginData":{)" + full + "}}", "missing field `terminal`"},
      {R"({"loginData":{}})", "missing field `username`"},
      {R"({"loginData":{"password":"p"}})", "missing field `username`"},
      {R"({"loginData":{"terminal":1.0,)" + full + "}}",
       "invalid type: floating point `1.0`, expected i32"},
      {R"({"loginData":{)" + full + R"(,"terminal":4294967296}})",
       "invalid value: integer `4294967296`, expected i32"},
      {R"({"loginData":{)" + full + R"(,"terminal":"1"}})",
       "invalid type: string \"1\", expected i32"},
      {R"({"loginData":{"username":null,"terminal":"x"}})",
       "invalid type: null, expected a string"},
      {R"({"loginData":["u","p","m","t"]})",
       "invalid length 4, expected struct LoginRequest with 5 elements"},
      {R"({"loginData":["u","p","m","t",1,2]})",
       "invalid length 6, expected fewer elements in array"},
      {R"({"loginData":["u",5]})", "invalid type: integer `5`, expected a string"},
      {R"({"loginData":null})", "invalid type: null, expected struct LoginRequest"},
      {R"({"loginData":"u"})", "invalid type: string \"u\", expected struct LoginRequest"},
  };
  for (const auto& [args, reason] : cases) {
    SCOPED_TRACE(args);
    auto r = read_login_argument("login", "loginData", args_of(args));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), prefix + reason);
  }
}

// Leading and trailing white space is accepted, and unknown members are skipped at any depth. In
// the array form, the nested record takes token, username and user_id in its first three places.
TEST(ApiResponseText, ReadsBothFormsAndOptionalData) {
  auto r = parse_api_response_text(
      R"( {"x":[{"a":[1,{}]}],"message":"ok","status_code":200,)"
      R"("data":{"rd_id":7,"token":"t","user_id":"1","username":"u","role_id":2,"z":null}} )");
  ASSERT_TRUE(r.ok()) << r.error().to_string();
  EXPECT_EQ(r->status_code, 200);
  EXPECT_EQ(r->message, "ok");
  ASSERT_TRUE(r->data);
  EXPECT_EQ(r->data->token, "t");
  EXPECT_EQ(r->data->user_id, "1");
  EXPECT_EQ(r->data->rd_id, 7);
  EXPECT_EQ(r->data->role_id, 2);

  auto array = parse_api_response_text(R"([200,"ok",["t","u","1",2,7]])");
  ASSERT_TRUE(array.ok()) << array.error().to_string();
  EXPECT_EQ(array->data->username, "u");

  // An absent `data`, a null one and a null array element all read as no data.
  for (const char* none :
       {R"({"status_code":200,"message":"ok"})",
        R"({"status_code":200,"message":"ok","data":null})", R"([200,"ok",null])"}) {
    auto n = parse_api_response_text(none);
    ASSERT_TRUE(n.ok()) << none;
    EXPECT_FALSE(n->data);
  }
}

TEST(ApiResponseText, ErrorsCarryTheReadersPosition) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {R"({"status_code":200,"data":null})", "missing field `message` at line 1 column 30"},
      {R"({"message":"m"})", "missing field `status_code` at line 1 column 14"},
      {R"({"status_code":200,"message":"ok","data":{"token":"t","username":"u","user_id":"1","role_id":1}})",
       "missing field `rd_id` at line 1 column 94"},
      {R"([200,"ok",["t","u","1",1]])",
       "invalid length 4, expected struct LoginData with 5 elements at line 1 column 24"},
      {R"([200])",
       "invalid length 1, expected struct ApiResponse with 3 elements at line 1 column 4"},
      {R"({"status_code":200,"message":"ok","data":5})",
       "invalid type: integer `5`, expected struct LoginData at line 1 column 42"},
      {R"({"status_code":2147483648,"message":"ok"})",
       "invalid value: integer `2147483648`, expected i32 at line 1 column 25"},
      {R"({"status_code":200,"message":"ok","data":{"token":"t","token":"u"}})",
       "duplicate field `token` at line 1 column 61"},
      // A repeated key's error stands right behind its closing quote, before any white space.
      {R"({"status_code":200,"message":"ok","data":{"token":"t","token" :"u"}})",
       "duplicate field `token` at line 1 column 61"},
      {R"({"status_code":null,"status_code":200})",
       "invalid type: null, expected i32 at line 1 column 19"},
      {R"({"status_code":200,"message":"ok"} x)", "trailing characters at line 1 column 36"},
      {R"([200,"ok",null,])", "trailing comma at line 1 column 16"},
      {R"([200,"ok",null)", "EOF while parsing a list at line 1 column 14"},
      {R"({"status_code":200,"message":"ok","data":nul})", "expected ident at line 1 column 45"},
      {R"({"status_code":200,"message":"ok","data":nu)",
       "EOF while parsing a value at line 1 column 43"},
      {"{\"status_code\":200,\n\"message\":[1]}",
       "invalid type: sequence, expected a string at line 2 column 10"},
      {R"("text")",
       "invalid type: string \"text\", expected struct ApiResponse at line 1 column 6"},
      // A member that names no field is passed over whatever its depth.
      {R"({"x":)" + std::string(200, '[') + std::string(200, ']') + "}",
       "missing field `status_code` at line 1 column 405"},
  };
  for (const auto& [text, error] : cases) {
    SCOPED_TRACE(text);
    auto r = parse_api_response_text(text);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().to_string(), error);
  }
}

// Six keys always appear, in a fixed order. Members left unset in a failed answer are written as
// null rather than omitted, and Chinese text is written unescaped.
TEST(LoginResponseWriter, SixKeysInOrderWithNulls) {
  LoginResponse failed;
  failed.message = "登录失败：服务器错误";
  EXPECT_EQ(write_compact(write_login_response(failed)),
            R"({"success":false,"token":null,"message":"登录失败：服务器错误","user_id":null,)"
            R"("username":null,"rd_id":null})");
  LoginResponse ok{true, "t", "登录成功", "u1", "name", -3};
  EXPECT_EQ(write_compact(write_login_response(ok)),
            R"({"success":true,"token":"t","message":"登录成功","user_id":"u1",)"
            R"("username":"name","rd_id":-3})");
}

// The matchers return a field's declaration index. "terminal" is 4, its place in the array form,
// and any name that is not an exact match gives 5, the field count.
TEST(AccountRecords, FieldMatchingIsExact) {
  EXPECT_EQ(match_login_request_field("terminal"), 4u);
  EXPECT_EQ(match_login_request_field("Terminal"), 5u);
  EXPECT_EQ(match_login_request_field(""), 5u);
  EXPECT_EQ(match_login_data_field("user_id"), 2u);
  EXPECT_EQ(match_login_data_field("userId"), 5u);
}

}  // namespace
}  // namespace vantrel::platform
