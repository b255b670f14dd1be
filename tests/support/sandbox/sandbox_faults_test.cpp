// The sandbox's means for faults over time, as the program's own HTTPS client meets them: answers
// chosen per request after the one-shot scripts, and a platform that goes down in the middle of
// its answers and comes back on the same port.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <future>
#include <thread>

#include "platform/https_client.h"
#include "unit/platform/platform_fixture.h"

extern char** environ;

namespace vantrel::sandbox {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

struct Exchange {
  std::string error;  // of the head or of the body; empty when both arrived
  int status = 0;
  std::string text;
};

runtime::Task<Exchange> exchange(std::string host, std::string target) {
  platform::HttpsClient client(10s);
  Exchange out;
  // Named first: see the g++ 12 note in runtime/runtime.h.
  platform::HttpRequest request{"GET", std::move(host), std::move(target), {}, {}};
  auto head = co_await client.send(std::move(request));
  if (!head) {
    out.error = head.error();
    co_return out;
  }
  out.status = head->status;
  auto text = co_await client.read_text();
  if (text)
    out.text = *text;
  else
    out.error = text.error();
  co_return out;
}

class SandboxFaultsTest : public platform::testing::PlatformTest {
 protected:
  Exchange get(const std::string& target) {
    return platform::testing::run_task(rt_, exchange(sandbox_.host(), target));
  }
  std::future<std::optional<Exchange>> get_later(const std::string& target) {
    return boost::asio::co_spawn(rt_.executor(),
                                 platform::testing::as_optional(exchange(sandbox_.host(), target)),
                                 boost::asio::use_future);
  }
  // From a thread of its own, so that a platform that cannot come back fails the test rather
  // than hanging it (the thread is then left behind).
  std::optional<std::string> resume_within(std::chrono::seconds limit) {
    auto done = std::make_shared<std::promise<std::optional<std::string>>>();
    auto answer = done->get_future();
    std::thread([this, done] { done->set_value(sandbox_.resume()); }).detach();
    if (answer.wait_for(limit) != std::future_status::ready) return "resume() did not return";
    return answer.get();
  }
  // Halts while `in_flight` (a request to /slow) waits for its answer: the answer is cut, a new
  // request is refused; then the platform comes back on the same port and answers again.
  void halt_and_resume(std::future<std::optional<Exchange>>& in_flight) {
    const auto port = sandbox_.port();
    sandbox_.halt();
    ASSERT_EQ(in_flight.wait_for(2s), std::future_status::ready) << "the cut reaches the client";
    const Exchange cut = *in_flight.get();
    EXPECT_EQ(cut.status, 0);
    EXPECT_THAT(cut.error, HasSubstr("stream truncated"));
    const Exchange refused = get("/slow");
    EXPECT_EQ(refused.status, 0);
    EXPECT_THAT(refused.error, HasSubstr("refused"));

    const auto failure = resume_within(10s);
    ASSERT_FALSE(failure) << *failure;
    EXPECT_EQ(sandbox_.port(), port);
    sandbox_.script("/slow", ScriptedReply{200, "back"});
    const Exchange back = get("/slow");
    EXPECT_EQ(back.status, 200) << back.error;
    EXPECT_EQ(back.text, "back");
  }
  bool wait_for_requests(std::size_t n) {
    for (int i = 0; i < 500; ++i) {
      if (sandbox_.requests().size() >= n) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
};

TEST_F(SandboxFaultsTest, ResponderAnswersByRequestOnceTheScriptsAreUsedUp) {
  sandbox_.script("/order", ScriptedReply{200, "scripted"});
  sandbox_.respond("/order", [](const RecordedRequest& r) -> std::optional<ScriptedReply> {
    const auto id = r.query_param("id").value_or("");
    if (id == "pass") return std::nullopt;
    return ScriptedReply{id == "bad" ? 500 : 200, "order " + id};
  });
  const struct {
    std::string target;
    int status;
    std::string text;
  } cases[] = {
      {"/order?id=a", 200, "scripted"},  // the script goes first
      {"/order?id=b", 200, "order b"},  {"/order?id=bad", 500, ""},
      {"/order?id=pass", 404, ""},  // passed on: no demo, so not found
      {"/other?id=b", 404, ""},     // only the path it was given
  };
  for (const auto& c : cases) {
    const Exchange e = get(c.target);
    EXPECT_EQ(e.status, c.status) << c.target << " " << e.error;
    if (!c.text.empty()) {
      EXPECT_EQ(e.text, c.text) << c.target;
    }
  }
  sandbox_.respond("/order", nullptr);
  EXPECT_EQ(get("/order?id=b").status, 404) << "an empty responder removes it";
}

TEST_F(SandboxFaultsTest, DownWithNothingOnItsWayItStillComesBack) {
  // The server then has nothing left to do until it comes back.
  sandbox_.halt();
  std::this_thread::sleep_for(100ms);
  const auto failure = resume_within(10s);
  ASSERT_FALSE(failure) << *failure;
  sandbox_.script("/order", ScriptedReply{200, "back"});
  EXPECT_EQ(get("/order").text, "back");
}

TEST_F(SandboxFaultsTest, HaltCutsAnswersInFlightRefusesNewOnesAndResumeListensOnTheSamePort) {
  sandbox_.script("/slow", ScriptedReply{200, "late", "application/json", 3s});
  auto in_flight = get_later("/slow");
  ASSERT_TRUE(wait_for_requests(1));
  // A program started meanwhile, as a web view starts its helpers, holds none of its sockets.
  pid_t child = -1;
  char sleep_name[] = "sleep", seconds[] = "5";
  char* child_argv[] = {sleep_name, seconds, nullptr};
  ASSERT_EQ(::posix_spawnp(&child, "sleep", nullptr, nullptr, child_argv, environ), 0);
  halt_and_resume(in_flight);
  EXPECT_FALSE(sandbox_.resume()) << "resuming a running platform changes nothing";
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

TEST_F(SandboxFaultsTest, HaltHoldsWhileAnotherProcessStillHasTheSockets) {
  sandbox_.script("/slow", ScriptedReply{200, "late", "application/json", 3s});
  auto in_flight = get_later("/slow");
  ASSERT_TRUE(wait_for_requests(1));
  // A program on its way through exec keeps even the close-on-exec descriptors for a moment after
  // posix_spawn has returned; a fork that never execs keeps them for as long as it lives, so the
  // moment cannot be missed.
  struct Holder {
    pid_t pid = ::fork();
    ~Holder() {
      if (pid <= 0) return;
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  } holder;
  if (holder.pid == 0) {
    ::pause();
    ::_exit(0);
  }
  ASSERT_GT(holder.pid, 0);
  halt_and_resume(in_flight);
}

}  // namespace
}  // namespace vantrel::sandbox
