// A burst of order notices, as the page answers them: every notice becomes one
// `get_order_detail` call, all at once. Under the usual open-files limit of 1,024 every order must
// still arrive, once. (Its own program: the limit is lowered for the whole process.)
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <future>
#include <map>
#include <set>

#include "commands/command_table.h"
#include "json/json_reader.h"
#include "json/json_writer.h"
#include "platform/platform_commands.h"
#include "platform_fixture.h"

namespace vantrel::platform {
namespace {

using namespace std::chrono_literals;

// Two thousand calls in flight at once is about twice the 1,024 descriptors the process may hold
// while the limit is lowered, so the burst cannot pass if every call keeps its own descriptor open
// for its whole run.
constexpr int kNotices = 2000;
// Registered with secret() before any call is made, and then sent as the token of every notice.
constexpr const char* kToken = "tok-SECRET-burst-5";

// Builds a success envelope whose data carries the given id as order_id, with every other field
// fixed. Only order_id is read back, and it shows which notice an answer belongs to.
std::string order_answer(const std::string& id) {
  return R"({"status_code":200,"message":"ok","data":{"order_id":")" + id +
         R"(","rd_id":42,"user_id":"u-1","order_status":2,"paystyle":1,"delivery_style":1,)"
         R"("delivery_type":0,"recipient_name":"李","recipient_phone":"5","rd_name":"r",)"
         R"("rd_address":"a","rd_phone":"6","dishes_count":0,"dishes_array":[],"sub_total":"1",)"
         R"("tax_fee":"0","total":"1","create_time":"t","delivery_time":"d"}})";
}

// Adds 10000 to the index, so 0 gives B10000 and 1999 gives B11999. Every id is distinct and has
// the same length.
std::string order_id(int i) {
  return "B" + std::to_string(10000 + i);
}

// The soft open-files limit, lowered for the test and put back after.
class OpenFilesLimit {
 public:
  // Lowers only the soft limit and caps it at the hard limit, since the soft limit may not exceed
  // the hard one. ok_ records whether setrlimit succeeded.
  explicit OpenFilesLimit(rlim_t soft) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = std::min<rlim_t>(soft, saved_.rlim_max);
    ok_ = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
  }
  // Puts back the limits read at construction once the scope closes.
  ~OpenFilesLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  bool ok() const { return ok_; }

 private:
  rlimit saved_{};
  bool ok_ = false;
};

class OrderBurstTest : public testing::PlatformTest {};

TEST_F(OrderBurstTest, EveryOrderOfABurstArrivesOnceUnderTheUsualOpenFilesLimit) {
  secret(kToken);
  echo_console_ = false;
  // Scripts one answer for each notice.
  for (int i = 0; i < kNotices; ++i)
    sandbox_.script("/app/v1/order/get_by_id", {200, order_answer(order_id(i))});
  CommandTable table;
  register_platform_commands(table);
  AppServices services;
  services.hosts = {sandbox_.host(), "msg.test"};
  auto state = std::make_shared<AppState>();
  // Takes the handler out of the command table, so each call goes through the command route the
  // page uses.
  const CommandHandler* handler = table.find("get_order_detail");
  ASSERT_NE(handler, nullptr);
  std::vector<Json> args;
  // Builds all the argument objects before the burst, so the spawning loop below does nothing but
  // start calls.
  for (int i = 0; i < kNotices; ++i) {
    auto parsed = parse_json(R"({"userId":"u-1","orderId":")" + order_id(i) + R"(","token":")" +
                             kToken + R"("})");
    ASSERT_TRUE(parsed.ok());
    args.push_back(std::move(*parsed));
  }

  std::map<std::string, int> fetched;
  std::map<std::string, int> errors;
  {
    // The lowered limit holds only inside this block. It is lifted again before the capture is
    // finished and before the counts are checked.
    OpenFilesLimit limit(1024);
    // If the limit could not be lowered, the burst would prove nothing.
    ASSERT_TRUE(limit.ok());
    CommandEnv env{"get_order_detail", state, AppHandle{}, &services};
    std::vector<std::future<std::optional<Result<Json>>>> calls;
    // Every call is spawned before any is awaited, so all of them are in flight together.
    // use_future lets this thread wait on each one.
    for (const auto& a : args)
      calls.push_back(boost::asio::co_spawn(
          rt_.executor(), testing::as_optional((*handler)(a, env)), boost::asio::use_future));
    for (auto& call : calls) {
      // A call that is still not ready after ten minutes fails the test instead of hanging it.
      ASSERT_EQ(call.wait_for(600s), std::future_status::ready);
      auto result = std::move(*call.get());
      // Successes are counted by the order_id they return, and failures by their text, so
      // identical errors group together.
      if (result)
        ++fetched[(*result)["order_id"].get<std::string>()];
      else
        ++errors[result.error()];
    }
  }
  std::string console = finish_capture();

  std::string failures;
  // Each distinct error becomes a line of the form "count x text". The assertion message therefore
  // lists every failure without repeating it.
  for (const auto& [text, times] : errors) failures += std::to_string(times) + " x " + text + "\n";
  EXPECT_EQ(failures, "");
  int twice = 0;
  // With 2,000 distinct ids fetched and none of them fetched twice, every order arrived exactly
  // once.
  for (const auto& [id, times] : fetched) twice += times > 1;
  EXPECT_EQ(fetched.size(), std::size_t{kNotices});
  EXPECT_EQ(twice, 0);
  // The platform was asked for each order once.
  std::multiset<std::string> asked;
  // A request without an id counts as an empty string. That matches no B id, but it still shows in
  // the size check.
  for (const auto& r : sandbox_.requests()) asked.insert(r.query_param("id").value_or(""));
  int asked_once = 0;
  for (int i = 0; i < kNotices; ++i) asked_once += asked.count(order_id(i)) == 1;
  // The total equals the notice count and each id appears once, so there were no retries and no
  // extra requests.
  EXPECT_EQ(asked.size(), std::size_t{kNotices});
  EXPECT_EQ(asked_once, kNotices);
}

}  // namespace
}  // namespace vantrel::platform
