// Recognising a pushed complete order (a 20-dish record in array form): the one pass of the
// message handling against the two passes it replaced (the text parsed into a value, then read
// again as an order), in one run, with the ratio printed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "bench_order.h"
#include "json/json_reader.h"
#include "json/json_writer.h"
#include "model/order_model.h"
#include "platform/message_handling.h"

namespace {

using vantrel::Json;

std::string pushed_order_text() {
  Json array = Json::array();
  for (auto& member : vantrel::order_to_value(vantrel::bench::realistic_order())) {
    array.push_back(member);
  }
  return vantrel::write_compact(array);
}

const std::string& text() {
  static const std::string t = pushed_order_text();
  return t;
}

void BM_OnePass(benchmark::State& state) {
  for (auto _ : state) {
    auto c = vantrel::platform::classify_text_message(text());
    if (!c.order) state.SkipWithError("not recognised as a complete order");
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_OnePass);

void BM_TwoPasses(benchmark::State& state) {
  for (auto _ : state) {
    auto value = vantrel::parse_json(text());
    auto order = vantrel::parse_order_text(text());
    if (!value.ok() || !order.ok()) state.SkipWithError("reading failed");
    benchmark::DoNotOptimize(value);
    benchmark::DoNotOptimize(order);
  }
}
BENCHMARK(BM_TwoPasses);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  vantrel::bench::RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto one = reporter.ns_per_iteration.find("BM_OnePass");
  auto two = reporter.ns_per_iteration.find("BM_TwoPasses");
  if (one != reporter.ns_per_iteration.end() && two != reporter.ns_per_iteration.end() &&
      one->second > 0) {
    std::printf("pushed order: %zu bytes, 20 dishes\n", text().size());
    std::printf("one pass: %.0f ns  two passes: %.0f ns  ratio: %.2f\n", one->second, two->second,
                two->second / one->second);
  }
  benchmark::Shutdown();
  return 0;
}
