#include "platform/https_client.h"

#include <gtest/gtest.h>

#include "platform/body_text.h"
#include "platform/percent_encoding.h"
#include "platform_fixture.h"

namespace vantrel::platform {
namespace {

using sandbox::ScriptedReply;
using namespace std::chrono_literals;

struct Exchange {
  std::string send_error;  // empty when the head arrived
  int status = 0;
  std::string body_error;
  std::string text;
};

runtime::Task<Exchange> exchange(HttpRequest request, std::chrono::milliseconds limit) {
  HttpsClient client(limit);
  Exchange out;
  auto head = co_await client.send(std::move(request));
  if (!head) {
    out.send_error = head.error();
    co_return out;
  }
  out.status = head->status;
  auto text = co_await client.read_text();
  if (text)
    out.text = *text;
  else
    out.body_error = text.error();
  co_return out;
}

class HttpsClientTest : public testing::PlatformTest {
 protected:
  Exchange get(std::string path, std::chrono::milliseconds limit = 5s) {
    return testing::run_task(rt_, exchange({"GET", sandbox_.host(), path, {}, {}}, limit));
  }
};

TEST_F(HttpsClientTest, GetsStatusAndBodyAndSendsOnlyTheGivenHeaders) {
  sandbox_.script("/a", ScriptedReply{201, "{\"x\":\"中文\"}"});
  auto r = testing::run_task(
      rt_,
      exchange(
          {"POST", sandbox_.host(), "/a?k=v", {{"content-type", "application/json"}}, "{\"b\":1}"},
          5s));
  EXPECT_EQ(r.send_error, "");
  EXPECT_EQ(r.status, 201);
  EXPECT_EQ(r.text, "{\"x\":\"中文\"}");
  auto reqs = sandbox_.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[0].path, "/a");
  EXPECT_EQ(reqs[0].query, "k=v");
  EXPECT_EQ(reqs[0].body, "{\"b\":1}");
  EXPECT_EQ(reqs[0].header("content-type"), "application/json");
  EXPECT_EQ(reqs[0].header("host"), sandbox_.host());
  EXPECT_FALSE(reqs[0].header("authorization"));
}

TEST_F(HttpsClientTest, DecodesTheBodyByItsCharset) {
  sandbox_.script("/gbk", ScriptedReply{200, "\xD6\xD0\xCE\xC4", "text/plain; charset=GBK"});
  sandbox_.script("/bad", ScriptedReply{200,
                                        "a\xFF"
                                        "b\xE4\xB8",
                                        "application/json"});
  EXPECT_EQ(get("/gbk").text, "中文");
  EXPECT_EQ(get("/bad").text,
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
}

TEST_F(HttpsClientTest, AStalledServerEndsInATimeout) {
  sandbox_.script("/stall", ScriptedReply{.stall = true});
  auto started = std::chrono::steady_clock::now();
  // The limit leaves a busy machine time to connect, so the time runs out while reading.
  auto r = get("/stall", 2500ms);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
  EXPECT_EQ(r.send_error, "read response: no answer within the time limit of 2500 ms");
}

TEST_F(HttpsClientTest, TheLimitCoversTheWholeExchange) {
  sandbox_.script("/slow", ScriptedReply{.body = "{}", .delay = 100ms});
  sandbox_.script("/slow", ScriptedReply{.body = "{}", .delay = 3500ms});
  auto in_time = get("/slow", 2500ms);
  EXPECT_EQ(in_time.send_error, "");
  EXPECT_EQ(in_time.text, "{}");
  EXPECT_EQ(get("/slow", 2500ms).send_error,
            "read response: no answer within the time limit of 2500 ms");
}

TEST_F(HttpsClientTest, ADroppedBodyIsABodyError) {
  sandbox_.script("/drop", ScriptedReply{200, std::string(400, 'x'), "", 0ms, false, true});
  auto r = get("/drop");
  EXPECT_EQ(r.send_error, "");
  EXPECT_EQ(r.status, 200);
  EXPECT_NE(r.body_error, "");
}

TEST_F(HttpsClientTest, RefusesAHeaderValueThatCouldSmuggleHeaders) {
  auto r = testing::run_task(
      rt_, exchange({"GET", sandbox_.host(), "/x", {{"authorization", "t\r\nx-evil: 1"}}, {}}, 5s));
  EXPECT_EQ(r.send_error, "invalid value for header `authorization`");
  EXPECT_TRUE(sandbox_.requests().empty());
}

TEST_F(HttpsClientTest, ConnectionRefusedIsASendError) {
  auto r = testing::run_task(rt_, exchange({"GET", "127.0.0.1:1", "/", {}, {}}, 5s));
  EXPECT_EQ(r.send_error.rfind("connect to 127.0.0.1:1: ", 0), 0u) << r.send_error;
}

TEST(HttpsClientWrongHost, ACertificateForAnotherNameIsRefused) {
  auto certs = sandbox::test_certificates();
  ::setenv("SSL_CERT_FILE", (certs / "ca.pem").c_str(), 1);
  sandbox::SandboxPlatform other({certs / "wrong-host.pem", certs / "wrong-host.key"});
  ASSERT_FALSE(other.start());
  runtime::Runtime rt(1, 1);
  auto r = testing::run_task(rt, exchange({"GET", other.host(), "/", {}, {}}, 5s));
  EXPECT_EQ(r.send_error.rfind("TLS handshake with 127.0.0.1: ", 0), 0u) << r.send_error;
  EXPECT_TRUE(other.requests().empty());
}

TEST(HttpStatus, StandardPhraseOrUnknown) {
  EXPECT_EQ(status_text(404), "404 Not Found");
  EXPECT_EQ(status_text(500), "500 Internal Server Error");
  EXPECT_EQ(status_text(299), "299 <unknown status code>");
}

TEST(BodyText, CharsetParameterAndLossyUtf8) {
  EXPECT_EQ(content_type_charset("application/json"), "");
  EXPECT_EQ(content_type_charset("text/html; Charset=\"GB18030\""), "gb18030");
  EXPECT_EQ(decode_body_text("\xEF\xBB\xBF{}", "application/json"), "{}");
  // Overlong forms and surrogates are malformed; a cut sequence is one replacement.
  EXPECT_EQ(utf8_lossy("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(utf8_lossy("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(utf8_lossy("\xF0\x9F\x98"), "\xEF\xBF\xBD");
  EXPECT_EQ(utf8_lossy("\xF0\x9F\x98\x80"), "\xF0\x9F\x98\x80");
  // An unknown charset falls back to UTF-8.
  EXPECT_EQ(decode_body_text("ok", "text/plain; charset=no-such-charset"), "ok");
}

TEST(PercentEncoding, KeepsOnlyUnreservedCharacters) {
  EXPECT_EQ(percent_encode("aZ09-._~"), "aZ09-._~");
  EXPECT_EQ(percent_encode("a b&c=d#e/f?g+h%"), "a%20b%26c%3Dd%23e%2Ff%3Fg%2Bh%25");
  EXPECT_EQ(percent_encode("中"), "%E4%B8%AD");
}

}  // namespace
}  // namespace vantrel::platform
