// https_bench fetch HOST N          N order fetches one after another: per-fetch time
// https_bench burst HOST N [NOFILE] N order fetches at once, under an open-files limit of NOFILE:
//                                   how many arrived, and why the others did not
// Each fetch is the page's `get_order_detail` for DEMO1001 through the command table, as the
// program answers it, against a sandbox platform started apart (its own open files do not
// count). The commands' console lines go to standard output; the figures go to standard error.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_table.h"
#include "json/json_reader.h"
#include "json/json_writer.h"
#include "platform/platform_commands.h"
#include "runtime/runtime.h"

namespace {

using namespace vantrel;
using Clock = std::chrono::steady_clock;

runtime::Task<std::optional<Result<Json>>> optional_of(runtime::Task<Result<Json>> task) {
  co_return co_await std::move(task);
}

double ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

struct Caller {
  explicit Caller(std::string host) {
    platform::register_platform_commands(table);
    services.hosts = {std::move(host), "msg.invalid"};
  }

  // Signs in as the sandbox's demo user: the token the fetches carry. Gives the time it took.
  std::optional<double> sign_in(runtime::Runtime& rt) {
    auto started = Clock::now();
    Json login = *parse_json(
        R"({"loginData":{"username":"demo","password":"ZGVtbw==","login_method":"password",)"
        R"("login_type":"platform","terminal":1}})");
    CommandEnv login_env{"login", env.state, AppHandle{}, &services};
    auto answer =
        *boost::asio::co_spawn(rt.executor(), optional_of((*table.find("login"))(login, login_env)),
                               boost::asio::use_future)
             .get();
    if (!answer || !(*answer)["success"].get<bool>()) {
      std::fprintf(stderr, "sign-in failed: %s\n",
                   answer ? write_compact(*answer).c_str() : answer.error().c_str());
      return std::nullopt;
    }
    Json a = Json::object();
    a["userId"] = (*answer)["user_id"];
    a["orderId"] = "DEMO1001";
    a["token"] = (*answer)["token"];
    args = std::move(a);
    return ms(Clock::now() - started);
  }

  std::future<std::optional<Result<Json>>> start(runtime::Runtime& rt) {
    return boost::asio::co_spawn(rt.executor(),
                                 optional_of((*table.find("get_order_detail"))(args, env)),
                                 boost::asio::use_future);
  }

  CommandTable table;
  AppServices services;
  Json args;
  CommandEnv env{"get_order_detail", std::make_shared<AppState>(), AppHandle{}, &services};
};

int fetch(const std::string& host, int n) {
  runtime::Runtime rt(2, 1);
  Caller caller(host);
  auto signed_in = caller.sign_in(rt);
  if (!signed_in) return 1;
  std::fprintf(stderr, "sign-in (the first call, cold): %.2f ms\n", *signed_in);
  std::vector<double> times;
  for (int i = 0; i < n; ++i) {
    auto started = Clock::now();
    auto result = *caller.start(rt).get();
    times.push_back(ms(Clock::now() - started));
    if (!result) {
      std::fprintf(stderr, "fetch %d failed: %s\n", i + 1, result.error().c_str());
      return 1;
    }
  }
  double first = times.front();
  std::vector<double> rest(times.begin() + 1, times.end());
  std::sort(rest.begin(), rest.end());
  auto at = [&](double q) { return rest[static_cast<std::size_t>(q * (rest.size() - 1))]; };
  double sum = 0;
  for (double t : rest) sum += t;
  std::fprintf(stderr,
               "fetch: first %.2f ms; next %zu: median %.2f ms, p90 %.2f ms, p99 %.2f ms, "
               "mean %.2f ms\n",
               first, rest.size(), at(0.5), at(0.9), at(0.99), sum / rest.size());
  return 0;
}

int burst(const std::string& host, int n, rlim_t nofile) {
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = std::min(nofile, limit.rlim_max);
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
    std::perror("setrlimit");
    return 1;
  }
  runtime::Runtime rt(4, 1);
  Caller caller(host);
  if (!caller.sign_in(rt)) return 1;
  auto started = Clock::now();
  std::vector<std::future<std::optional<Result<Json>>>> calls;
  for (int i = 0; i < n; ++i) calls.push_back(caller.start(rt));
  int fetched = 0;
  std::map<std::string, int> failures;
  for (auto& call : calls) {
    auto result = *call.get();
    if (result)
      ++fetched;
    else
      ++failures[result.error()];
  }
  std::fprintf(stderr,
               "burst of %d under an open-files limit of %llu: fetched %d, lost %d (%.1f s)\n", n,
               static_cast<unsigned long long>(limit.rlim_cur), fetched, n - fetched,
               ms(Clock::now() - started) / 1000);
  for (const auto& [text, times] : failures)
    std::fprintf(stderr, "  %d x %s\n", times, text.c_str());
  return fetched == n ? 0 : 2;
}

int usage() {
  std::fprintf(stderr, "usage: https_bench fetch HOST N | burst HOST N [NOFILE]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return usage();
  std::string mode = argv[1], host = argv[2];
  int n = std::atoi(argv[3]);
  if (n < 2) return usage();
  if (mode == "fetch") return fetch(host, n);
  if (mode == "burst") return burst(host, n, argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 1024);
  return usage();
}
