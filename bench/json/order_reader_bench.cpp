// Reading a realistic 20-dish order from text: our record reader against the JSON library's
// generic parse of the same text, in one run, with the ratio printed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "bench_order.h"
#include "model/order_model.h"

namespace {

// Serialises the shared 20-dish order with order_event_payload, so both benchmarks read the same
// text.
std::string realistic_order_text() {
  return vantrel::order_event_payload(vantrel::bench::realistic_order());
}

// Built once on first use and reused, which keeps payload construction out of every timed loop.
const std::string& order_text() {
  static const std::string text = realistic_order_text();
  return text;
}

void BM_ParseOrderText(benchmark::State& state) {
  const std::string& text = order_text();
  for (auto _ : state) {
    auto order = vantrel::parse_order_text(text);
    // A failed read marks the benchmark as errored rather than timing a failure path.
    if (!order.ok()) state.SkipWithError("parse_order_text failed");
    benchmark::DoNotOptimize(order);
  }
  // Iterations times text length lets the console report throughput alongside time.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseOrderText);

void BM_LibraryParse(benchmark::State& state) {
  const std::string& text = order_text();
  for (auto _ : state) {
    // This is the generic parse of the same text that the ratio divides by.
    auto value = nlohmann::ordered_json::parse(text);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LibraryParse);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  vantrel::bench::RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto& t = reporter.ns_per_iteration;
  auto ours = t.find("BM_ParseOrderText");
  auto library = t.find("BM_LibraryParse");
  // If either name is missing from the map, the summary is skipped; requiring ours above zero
  // guards the division.
  if (ours != t.end() && library != t.end() && ours->second > 0) {
    std::printf("order text: %zu bytes, 20 dishes\n", order_text().size());
    // For example, 4000 ns for the library against 2000 ns ours prints 2.00.
    std::printf(
        "parse_order_text: %.0f ns  ordered_json::parse: %.0f ns  ratio (library/ours): %.2f\n",
        ours->second, library->second, library->second / ours->second);
  }
  benchmark::Shutdown();
  return 0;
}
