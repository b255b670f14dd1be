// Recognising a pushed complete order (a 20-dish record in array form): the one pass of the
// message handling against the two passes it replaced (the text parsed into a value, then read
// again as an order), in one run, with the ratio printed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "json/json_reader.h"
#include "json/json_writer.h"
#include "model/order_model.h"
#include "platform/message_handling.h"

namespace {

using vantrel::Json;

std::string pushed_order_text() {
  vantrel::OrderData o;
  o.order_id = "202503041805090001";
  o.rd_id = 1024;
  o.user_id = "88123";
  o.recipient_name = "张伟 Wei Zhang";
  o.recipient_address = "1234 Market Street, Apt 5B, San Francisco, CA 94103";
  o.recipient_phone = "+1 415-555-0134";
  o.rd_name = "金龙餐厅 Golden Dragon";
  o.dishes_count = 20;
  for (int i = 0; i < 20; ++i) {
    vantrel::DishItem d;
    d.dishes_id = 500100 + i;
    d.dishes_name = "宫保鸡丁 Kung Pao Chicken #" + std::to_string(i);
    d.amount = 1 + i % 3;
    d.price = std::to_string(12 + i) + ".50";
    d.unit_price = d.price;
    d.remark = i % 4 == 0 ? "少辣，不要花生 \"no peanuts\"" : "";
    d.dishes_describe = "招牌菜 house special, stir-fried with dried chili";
    d.dishes_series_id = 7;
    d.image_url = "https://cdn.example.com/dishes/500" + std::to_string(100 + i) + ".jpg";
    d.dishes_specs_id = Json::parse(R"({"size":"large","spice":2,"extras":[101,102,1.5]})");
    o.dishes_array.push_back(std::move(d));
  }
  o.total = "366.30";
  o.order_notes = "请按门铃两次\nPlease ring the bell twice";
  o.create_time = "2025-03-04 18:05:09";
  Json array = Json::array();
  for (auto& member : vantrel::order_to_value(o)) array.push_back(member);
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

class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      const bool single = run.run_type == Run::RT_Iteration && run.iterations > 0;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (single || median) ns[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> ns;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto one = reporter.ns.find("BM_OnePass");
  auto two = reporter.ns.find("BM_TwoPasses");
  if (one != reporter.ns.end() && two != reporter.ns.end() && one->second > 0) {
    std::printf("pushed order: %zu bytes, 20 dishes\n", text().size());
    std::printf("one pass: %.0f ns  two passes: %.0f ns  ratio: %.2f\n", one->second, two->second,
                two->second / one->second);
  }
  benchmark::Shutdown();
  return 0;
}
