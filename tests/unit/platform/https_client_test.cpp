#include "platform/https_client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <thread>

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
  bool resumed = false;  // the TLS session of an earlier call was resumed
};

runtime::Task<Exchange> exchange(HttpRequest request, std::chrono::milliseconds limit,
                                 std::shared_ptr<HttpsAgent> agent = nullptr,
                                 std::chrono::milliseconds connect_limit = kConnectTimeLimit) {
  HttpsClient client(limit, std::move(agent), connect_limit);
  Exchange out;
  auto head = co_await client.send(std::move(request));
  if (!head) {
    out.send_error = head.error();
    co_return out;
  }
  out.status = head->status;
  out.resumed = client.resumed_session();
  auto text = co_await client.read_text();
  if (text)
    out.text = *text;
  else
    out.body_error = text.error();
  co_return out;
}

class HttpsClientTest : public testing::PlatformTest {
 protected:
  Exchange get(std::string path, std::chrono::milliseconds limit = 5s,
               std::shared_ptr<HttpsAgent> agent = nullptr, std::string host = {}) {
    return testing::run_task(
        rt_, exchange({"GET", host.empty() ? sandbox_.host() : host, path, {}, {}}, limit,
                      std::move(agent)));
  }

  // Starts a GET without waiting for it.
  std::future<std::optional<Exchange>> start(std::string path, std::chrono::milliseconds limit,
                                             std::shared_ptr<HttpsAgent> agent) {
    return boost::asio::co_spawn(
        rt_.executor(),
        testing::as_optional(
            exchange({"GET", sandbox_.host(), std::move(path), {}, {}}, limit, std::move(agent))),
        boost::asio::use_future);
  }

  // Waits until the sandbox has received `n` requests in all.
  bool received(std::size_t n) {
    for (int i = 0; i < 6000 && sandbox_.requests().size() < n; ++i)
      std::this_thread::sleep_for(10ms);
    return sandbox_.requests().size() == n;
  }
};

// Long enough that a call still waiting on it is a fault the test reports, not a slow machine.
constexpr auto kNoLimitInSight = 10min;
constexpr auto kGuard = 120s;

// A listening socket on 127.0.0.1 that never accepts: the system completes the TCP handshake,
// and nothing ever answers the TLS one.
class SilentListener {
 public:
  SilentListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      return;
    port_ = ntohs(address.sin_port);
  }
  ~SilentListener() {
    if (fd_ >= 0) ::close(fd_);
  }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// The soft open-files limit, set for a test and put back after.
class SoftOpenFilesLimit {
 public:
  explicit SoftOpenFilesLimit(rlim_t soft) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = soft;
    ok_ = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
  }
  ~SoftOpenFilesLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  bool ok() const { return ok_; }

 private:
  rlimit saved_{};
  bool ok_ = false;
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

TEST_F(HttpsClientTest, ABodyOverTheLimitIsRefusedUnread) {
  sandbox_.script("/big", ScriptedReply{200, std::string(kMaxBodyBytes, 'x'), "text/plain"});
  sandbox_.script("/big", ScriptedReply{200, std::string(kMaxBodyBytes + 1, 'x'), "text/plain"});
  auto at_limit = get("/big", 60s);
  EXPECT_EQ(at_limit.body_error, "");
  EXPECT_EQ(at_limit.text.size(), kMaxBodyBytes);
  auto over = get("/big", 60s);
  EXPECT_EQ(over.status, 200);
  EXPECT_EQ(over.body_error, "read response body: the body is larger than the limit of 32 MiB");
  EXPECT_EQ(over.text.size(), 0u);
}

TEST_F(HttpsClientTest, CallsSharingAnAgentResumeTheirHostsTlsSession) {
  auto agent = std::make_shared<HttpsAgent>();
  std::vector<bool> resumed;
  for (int i = 0; i < 3; ++i) {
    sandbox_.script("/r", ScriptedReply{200, "{}"});
    auto r = get("/r", 5s, agent);
    EXPECT_EQ(r.text, "{}") << r.send_error << r.body_error;
    resumed.push_back(r.resumed);
  }
  EXPECT_EQ(resumed, (std::vector<bool>{false, true, true}));
  // A session belongs to the host it came from: another name for the same server starts afresh.
  sandbox_.script("/r", ScriptedReply{200, "{}"});
  auto other_name = get("/r", 5s, agent, "localhost:" + std::to_string(sandbox_.port()));
  EXPECT_EQ(other_name.text, "{}") << other_name.send_error;
  EXPECT_FALSE(other_name.resumed);
  // Calls that share nothing never resume.
  sandbox_.script("/r", ScriptedReply{200, "{}"});
  sandbox_.script("/r", ScriptedReply{200, "{}"});
  EXPECT_FALSE(get("/r").resumed);
  EXPECT_FALSE(get("/r").resumed);
}

TEST_F(HttpsClientTest, RunningOutOfOpenFilesIsNamedAsSuch) {
  auto agent = std::make_shared<HttpsAgent>();
  ASSERT_TRUE(agent->tls_context().ok());  // the trust store is read while files can be opened
  EXPECT_NE(get("/", 5s, agent, "127.0.0.1:1").send_error, "");  // and the resolver is running
  {
    // The lowest free descriptor as the limit: no socket can be opened.
    int lowest_free = ::dup(0);
    ASSERT_GE(lowest_free, 0);
    ::close(lowest_free);
    SoftOpenFilesLimit limit(static_cast<rlim_t>(lowest_free));
    ASSERT_TRUE(limit.ok());
    EXPECT_EQ(get("/", 5s, agent, "127.0.0.1:1").send_error,
              "connect to 127.0.0.1:1: the open-files limit was reached (Too many open files)");
  }
  sandbox_.script("/after", ScriptedReply{200, "{}"});
  EXPECT_EQ(get("/after", 5s, agent).text, "{}");
}

// The fault this guards against: a call queued behind calls the platform leaves hanging waited
// without limit, because its time started only once it was let in.
TEST_F(HttpsClientTest, AQueuedCallsTimeLimitCountsFromTheCall) {
  auto agent = std::make_shared<HttpsAgent>(1);
  sandbox_.script("/stall", ScriptedReply{.stall = true});
  auto hanging = start("/stall", kNoLimitInSight, agent);
  // Only once the stalled call holds the one place does the next call queue behind it.
  ASSERT_TRUE(received(1));
  auto queued = start("/quick", 1s, agent);
  ASSERT_EQ(queued.wait_for(kGuard), std::future_status::ready);
  EXPECT_EQ((*queued.get()).send_error,
            "wait for a free connection: none came free within the time limit of 1 s "
            "(1 in flight)");
  EXPECT_EQ(sandbox_.requests().size(), 1u);  // the queued call never went out

  // The call that gave up took no place with it: once the hanging call ends, the next goes in.
  sandbox_.end_stalls();
  ASSERT_EQ(hanging.wait_for(kGuard), std::future_status::ready);
  EXPECT_NE((*hanging.get()).send_error, "");
  sandbox_.script("/after", ScriptedReply{200, "{}"});
  EXPECT_EQ(get("/after", 5s, agent).text, "{}");
}

// A platform that takes the connection and never answers the handshake is given up at the
// connect limit, or at the whole call's limit when that comes first.
TEST_F(HttpsClientTest, ReachingThePlatformHasItsOwnShorterLimit) {
  SilentListener silent;
  ASSERT_NE(silent.port(), 0);
  const std::string host = "127.0.0.1:" + std::to_string(silent.port());
  struct Case {
    std::chrono::milliseconds limit, connect_limit;
    std::string error;
  };
  const Case cases[] = {
      {kNoLimitInSight, 1s,
       "TLS handshake with 127.0.0.1: no answer within the connect time limit of 1 s"},
      {1500ms, kNoLimitInSight,
       "TLS handshake with 127.0.0.1: no answer within the time limit of 1500 ms"},
  };
  for (const auto& c : cases) {
    auto call =
        boost::asio::co_spawn(rt_.executor(),
                              testing::as_optional(exchange({"GET", host, "/", {}, {}}, c.limit,
                                                            nullptr, c.connect_limit)),
                              boost::asio::use_future);
    ASSERT_EQ(call.wait_for(kGuard), std::future_status::ready);
    EXPECT_EQ((*call.get()).send_error, c.error);
  }
}

TEST(HttpsAgentGate, ItsSizeFollowsTheOpenFilesLimit) {
  EXPECT_EQ(in_flight_limit_for(1024), 256u);
  EXPECT_EQ(in_flight_limit_for(400), 100u);
  EXPECT_EQ(in_flight_limit_for(3), 1u);  // never shut
  EXPECT_EQ(in_flight_limit_for(1'048'576), kMaxRequestsInFlight);
  EXPECT_EQ(in_flight_limit_for(std::numeric_limits<std::uint64_t>::max()), kMaxRequestsInFlight);
  EXPECT_EQ(in_flight_limit_for(0), kMaxRequestsInFlight);  // a system without such a limit
}

TEST(HttpsAgentGate, AWaiterWhoseDeadlinePassesLeavesTheLineAndTakesNoPlace) {
  runtime::Runtime rt(2, 1);
  HttpsAgent agent(1);
  auto admit = [&](std::chrono::steady_clock::time_point deadline) {
    return boost::asio::co_spawn(rt.executor(), testing::as_optional(agent.admit(deadline)),
                                 boost::asio::use_future);
  };
  const auto never = std::chrono::steady_clock::time_point::max();
  auto holder = admit(never).get();
  ASSERT_TRUE(holder && *holder);
  auto gave_up = admit(std::chrono::steady_clock::now() + 50ms);
  ASSERT_EQ(gave_up.wait_for(kGuard), std::future_status::ready);
  EXPECT_FALSE(*gave_up.get());
  auto next = admit(never);
  *holder = {};  // the place goes to the waiter still in line
  ASSERT_EQ(next.wait_for(kGuard), std::future_status::ready);
  auto second = next.get();
  ASSERT_TRUE(second && *second);
  // One place, held: a waiter with no time left gets none; given back, it is free again.
  EXPECT_FALSE(*admit(std::chrono::steady_clock::now()).get());
  *second = {};
  auto again = admit(std::chrono::steady_clock::now()).get();
  EXPECT_TRUE(again && *again);
}

TEST(HttpsAgentGate, LetsInAFixedNumberAndTheRestInTheOrderTheyCame) {
  runtime::Runtime rt(1, 1);  // one worker: the waiters line up in the order they were started
  HttpsAgent agent(2);
  std::mutex mu;
  std::condition_variable changed;
  std::vector<int> admitted;
  std::map<int, HttpsAgent::Permit> held;
  for (int i = 0; i < 5; ++i)
    boost::asio::co_spawn(
        rt.executor(),
        [&, i]() -> runtime::Task<void> {
          auto permit = co_await agent.admit();
          std::lock_guard lock(mu);
          admitted.push_back(i);
          held[i] = std::move(*permit);
          changed.notify_all();
        },
        boost::asio::detached);
  auto wait_for = [&](std::size_t n) {
    std::unique_lock lock(mu);
    return changed.wait_for(lock, 30s, [&] { return admitted.size() >= n; });
  };
  auto release = [&](int i) {
    std::lock_guard lock(mu);
    held.erase(i);
  };
  ASSERT_TRUE(wait_for(2));
  // By now all five have asked (one worker runs them in turn); the last three stay out.
  {
    std::lock_guard lock(mu);
    EXPECT_EQ(admitted, (std::vector<int>{0, 1}));
  }
  for (int next = 2; next < 5; ++next) {
    release(next - 2);
    ASSERT_TRUE(wait_for(static_cast<std::size_t>(next) + 1));
    std::lock_guard lock(mu);
    EXPECT_EQ(held.size(), 2u);
  }
  EXPECT_EQ(admitted, (std::vector<int>{0, 1, 2, 3, 4}));
  std::lock_guard lock(mu);
  held.clear();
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

TEST(HttpsClientResumption, ALearnedSessionLetsNoOtherCertificateThrough) {
  auto certs = sandbox::test_certificates();
  ::setenv("SSL_CERT_FILE", (certs / "ca.pem").c_str(), 1);
  runtime::Runtime rt(1, 1);
  auto agent = std::make_shared<HttpsAgent>();
  std::uint16_t port = 0;
  {
    sandbox::SandboxPlatform good({certs / "server.pem", certs / "server.key"});
    ASSERT_FALSE(good.start());
    port = good.port();
    good.script("/", ScriptedReply{200, "{}"});
    auto r = testing::run_task(rt, exchange({"GET", good.host(), "/", {}, {}}, 5s, agent));
    ASSERT_EQ(r.text, "{}") << r.send_error;
  }
  // Another server on the same address, with a certificate for another name: the session
  // offered there must not stand in for the checks.
  sandbox::SandboxPlatform other({certs / "wrong-host.pem", certs / "wrong-host.key"});
  ASSERT_FALSE(other.start(port));
  auto r = testing::run_task(rt, exchange({"GET", other.host(), "/", {}, {}}, 5s, agent));
  EXPECT_EQ(r.send_error.rfind("TLS handshake with 127.0.0.1: ", 0), 0u) << r.send_error;
  EXPECT_FALSE(r.resumed);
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
  EXPECT_EQ(decode_body_text("\xC0\xAF", "application/json"), "\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(decode_body_text("\xED\xA0\x80", "application/json"),
            "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(decode_body_text("\xF0\x9F\x98", "application/json"), "\xEF\xBF\xBD");
  EXPECT_EQ(decode_body_text("\xF0\x9F\x98\x80", "application/json"), "\xF0\x9F\x98\x80");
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
