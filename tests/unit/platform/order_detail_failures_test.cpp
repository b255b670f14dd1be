// The texts a failed order-detail fetch ends with, made for real against the sandbox platform,
// held against the fixture of failure texts the page also reads to decide which fetches it tries
// again. A reworded failure here, or a fixture line no failure writes any more, fails this test;
// the page's own test fails when its judgement of a fixture line changes.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "platform/order_queries.h"
#include "platform_fixture.h"
#include "support/scoped_env.h"

namespace vantrel::platform {
namespace {

using sandbox::ScriptedReply;
using namespace std::chrono_literals;

constexpr const char* kToken = "tok-SECRET-failures-31";
constexpr const char* kDetailPath = "/app/v1/order/get_by_id";

// The verdict each class must carry: a failure that may pass is fetched again.
const std::map<std::string, std::string> kVerdicts = {
    {"no-connection", "retry"},   {"time-limit", "retry"},   {"cut-short", "retry"},
    {"server-error", "retry"},    {"client-error", "final"}, {"platform-refusal", "final"},
    {"over-size-limit", "final"}, {"certificate", "final"},
};

struct FixtureLine {
  int number = 0;
  std::string klass;
  std::string verdict;
  std::string text;
};

// The fixture text as a pattern: {host} is the host the failing call was given, {n} any decimal
// integer, everything else literal. Another brace is a placeholder the page would not know.
std::optional<std::regex> pattern_of(const std::string& text, const std::string& host) {
  static const std::string kSpecial = R"(\^$.|?*+()[]{})";
  auto literal = [](std::string_view s) {
    std::string out;
    for (char ch : s) {
      if (kSpecial.find(ch) != std::string::npos) out += '\\';
      out += ch;
    }
    return out;
  };
  std::string pattern;
  for (std::size_t i = 0; i < text.size();) {
    if (text.compare(i, 6, "{host}") == 0) {
      pattern += literal(host);
      i += 6;
    } else if (text.compare(i, 3, "{n}") == 0) {
      pattern += "[0-9]+";
      i += 3;
    } else if (text[i] == '{' || text[i] == '}') {
      return std::nullopt;
    } else {
      pattern += literal(std::string_view(text).substr(i, 1));
      ++i;
    }
  }
  return std::regex(pattern);
}

// Reads the fixture; every line it cannot read is a test failure.
std::vector<FixtureLine> read_fixture() {
  std::ifstream in(VANTREL_ORDER_DETAIL_FAILURES, std::ios::binary);
  EXPECT_TRUE(in) << "cannot open " << VANTREL_ORDER_DETAIL_FAILURES;
  std::vector<FixtureLine> lines;
  std::string raw;
  for (int number = 1; std::getline(in, raw); ++number) {
    if (raw.empty() || raw[0] == '#') continue;
    FixtureLine line{number, {}, {}, {}};
    std::istringstream fields(raw);
    if (!std::getline(fields, line.klass, '\t') || !std::getline(fields, line.verdict, '\t') ||
        !std::getline(fields, line.text) || line.text.empty()) {
      ADD_FAILURE() << "line " << number << " is not class<TAB>verdict<TAB>text: " << raw;
      continue;
    }
    auto expected = kVerdicts.find(line.klass);
    if (expected == kVerdicts.end()) {
      ADD_FAILURE() << "line " << number << ": unknown class " << line.klass;
      continue;
    }
    EXPECT_EQ(line.verdict, expected->second) << "line " << number << " (" << line.klass << ")";
    if (!pattern_of(line.text, "")) {
      ADD_FAILURE() << "line " << number << " has a placeholder other than {host} and {n}";
      continue;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// How a case makes its failure.
enum class Road {
  Reply,        // the scripted answer below
  DropMidBody,  // the whole body announced, half of it sent, the connection closed
  Stall,        // the request read, never answered
  CutUnheaded,  // the request read, the connection closed before any answer
  Refused,      // nothing listens on the port
  Silent,       // the connection taken, never a TLS answer
  WrongHost,    // a certificate for another host
  Untrusted,    // a certificate from an issuer the program does not trust
};

struct Case {
  std::string klass;
  Road road = Road::Reply;
  int status = 200;
  std::string body;
  std::size_t spaces = 0;  // a body of this many spaces instead
};

std::string envelope(int code, const std::string& message) {
  return R"({"status_code":)" + std::to_string(code) + R"(,"message":")" + message +
         R"(","data":null})";
}

// A port of 127.0.0.1 that is bound and either refuses connections or takes them (into the
// backlog) and never answers.
class QuietPort {
 public:
  explicit QuietPort(bool listening) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    auto* any = reinterpret_cast<sockaddr*>(&address);
    if (fd_ < 0 || ::bind(fd_, any, size) != 0 || (listening && ::listen(fd_, 16) != 0) ||
        ::getsockname(fd_, any, &size) != 0)
      return;
    host_ = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  }
  ~QuietPort() {
    if (fd_ >= 0) ::close(fd_);
  }
  QuietPort(const QuietPort&) = delete;
  QuietPort& operator=(const QuietPort&) = delete;

  const std::string& host() const { return host_; }  // empty when the port could not be had

 private:
  int fd_;
  std::string host_;
};

struct Produced {
  std::string host;   // the API host the call was given
  std::string error;  // empty when the call did not fail
};

class OrderDetailFailuresTest : public testing::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    secret(kToken);
    // Each case's order id picks its reply, so that cases may run side by side.
    sandbox_.respond(kDetailPath,
                     [this](const sandbox::RecordedRequest& r) -> std::optional<ScriptedReply> {
                       std::lock_guard lock(mu_);
                       auto reply = replies_.find(r.query_param("id").value_or(""));
                       if (reply == replies_.end()) return std::nullopt;
                       return reply->second;
                     });
  }

  Produced fetch(const std::string& order_id, const std::string& host,
                 std::chrono::milliseconds limit) {
    auto r = testing::run_task(rt_, get_order_detail("u-1", order_id, kToken, {host, limit}));
    return {host, r.ok() ? std::string() : r.error()};
  }

  bool wait_for_request(const std::string& order_id) {
    for (int i = 0; i < 3000; ++i) {
      for (const auto& r : sandbox_.requests())
        if (r.query_param("id") == order_id) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  Produced produce(const Case& c, const std::string& order_id) {
    // Long enough for any answer that comes; the stalled ones wait out a short limit, yet one
    // that leaves a busy machine time to connect, so that the step that runs out is the answer.
    const std::chrono::milliseconds answered = 30s;
    const std::chrono::milliseconds stalled = 3s;
    ScriptedReply reply{c.status, c.spaces ? std::string(c.spaces, ' ') : c.body};
    switch (c.road) {
      case Road::Reply:
        break;
      case Road::DropMidBody:
        reply.drop_mid_body = true;
        break;
      case Road::Stall:
        reply = ScriptedReply{.stall = true};
        break;
      case Road::CutUnheaded: {
        keep(order_id, ScriptedReply{.stall = true});
        auto call = std::async(std::launch::async,
                               [&] { return fetch(order_id, sandbox_.host(), answered); });
        EXPECT_TRUE(wait_for_request(order_id));
        sandbox_.end_stalls();
        return call.get();
      }
      case Road::Refused:
        return fetch(order_id, refused_.host(), answered);
      case Road::Silent:
        return fetch(order_id, silent_.host(), stalled);
      case Road::WrongHost: {
        sandbox::SandboxPlatform other({certs_ / "wrong-host.pem", certs_ / "wrong-host.key"});
        EXPECT_FALSE(other.start());
        return fetch(order_id, other.host(), answered);
      }
      case Road::Untrusted: {
        // The program trusts the system's store alone here, which never signed the sandbox.
        test_support::ScopedEnv trust("SSL_CERT_FILE", (trust_.path() / "none.pem").string());
        return fetch(order_id, sandbox_.host(), answered);
      }
    }
    keep(order_id, std::move(reply));
    Produced out = fetch(order_id, sandbox_.host(), c.road == Road::Stall ? stalled : answered);
    std::lock_guard lock(mu_);
    replies_.erase(order_id);  // the body over the limit is not kept for the whole test
    return out;
  }

  void keep(const std::string& order_id, ScriptedReply reply) {
    std::lock_guard lock(mu_);
    replies_[order_id] = std::move(reply);
  }

  QuietPort refused_{false};
  QuietPort silent_{true};

 private:
  std::mutex mu_;
  std::map<std::string, ScriptedReply> replies_;
  test_support::TempFolder trust_{"vantrel-no-trust"};
};

TEST_F(OrderDetailFailuresTest, EachFailureReadsAsALineOfItsClassAndEveryLineIsStillWritten) {
  ASSERT_FALSE(refused_.host().empty());
  ASSERT_FALSE(silent_.host().empty());
  const std::vector<FixtureLine> fixture = read_fixture();
  ASSERT_FALSE(fixture.empty());

  const std::vector<Case> cases = {
      {"no-connection", Road::Refused},
      {"time-limit", Road::Stall},
      {"time-limit", Road::Silent},
      {"cut-short", Road::CutUnheaded},
      {"cut-short", Road::DropMidBody, 200, envelope(200, "ok")},
      {"server-error", Road::Reply, 500, ""},
      {"server-error", Road::Reply, 502, "<html>bad gateway</html>"},
      {"server-error", Road::Reply, 503, ""},
      {"server-error", Road::Reply, 504, ""},
      {"server-error", Road::Reply, 429, envelope(429, "too many")},
      {"server-error", Road::Reply, 408, ""},
      {"client-error", Road::Reply, 400, ""},
      {"client-error", Road::Reply, 401, envelope(401, "token无效")},
      {"client-error", Road::Reply, 403, ""},
      {"client-error", Road::Reply, 404, ""},
      {"platform-refusal", Road::Reply, 200, envelope(404, "订单不存在")},
      {"platform-refusal", Road::Reply, 200, R"({"data":{}})"},
      {"over-size-limit", Road::Reply, 200, "", kMaxBodyBytes + 1},
      {"certificate", Road::WrongHost},
      {"certificate", Road::Untrusted},
  };

  // The calls that wait out their time limit wait side by side, before the rest runs: the others
  // end stalls and change what is trusted.
  std::vector<Produced> produced(cases.size());
  std::vector<std::future<Produced>> waiting;
  for (std::size_t i = 0; i < cases.size(); ++i)
    if (cases[i].road == Road::Stall || cases[i].road == Road::Silent)
      waiting.push_back(std::async(std::launch::async, [this, &cases, i] {
        return produce(cases[i], "F" + std::to_string(i));
      }));
  for (std::size_t i = 0, w = 0; i < cases.size(); ++i)
    if (cases[i].road == Road::Stall || cases[i].road == Road::Silent)
      produced[i] = waiting[w++].get();
  for (std::size_t i = 0; i < cases.size(); ++i)
    if (cases[i].road != Road::Stall && cases[i].road != Road::Silent)
      produced[i] = produce(cases[i], "F" + std::to_string(i));

  std::vector<bool> line_written(fixture.size(), false);
  std::set<std::string> classes_made;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const Produced& p = produced[i];
    SCOPED_TRACE("case " + std::to_string(i) + " (" + c.klass + "): " + p.error);
    if (p.error.empty()) {
      ADD_FAILURE() << "the call did not fail";
      continue;
    }
    std::set<std::string> matched;
    for (std::size_t l = 0; l < fixture.size(); ++l) {
      auto pattern = pattern_of(fixture[l].text, p.host);
      if (!pattern || !std::regex_match(p.error, *pattern)) continue;
      matched.insert(fixture[l].klass);
      if (fixture[l].klass == c.klass) line_written[l] = true;
    }
    EXPECT_TRUE(matched.count(c.klass)) << "no fixture line of its class reads this text";
    // A text read as two classes of different verdicts leaves the page's choice to chance.
    for (const auto& other : matched)
      EXPECT_EQ(kVerdicts.at(other), kVerdicts.at(c.klass)) << "also read as " << other;
    if (matched.count(c.klass)) classes_made.insert(c.klass);
  }
  for (std::size_t l = 0; l < fixture.size(); ++l)
    EXPECT_TRUE(line_written[l]) << "no failure writes fixture line " << fixture[l].number << ": "
                                 << fixture[l].text;
  for (const auto& [klass, verdict] : kVerdicts)
    EXPECT_TRUE(classes_made.count(klass)) << "no failure made of class " << klass;
}

}  // namespace
}  // namespace vantrel::platform
