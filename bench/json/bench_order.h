// What the JSON benchmarks share: a realistic 20-dish order, and a console reporter that keeps
// each benchmark's time per iteration for the comparison a benchmark prints at its end.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "model/order_model.h"

namespace vantrel::bench {

inline OrderData realistic_order() {
  OrderData o;
  o.order_id = "202503041805090001";
  o.rd_id = 1024;
  o.user_id = "88123";
  o.order_status = 1;
  o.paystyle = 1;
  o.delivery_style = 1;
  o.delivery_type = 2;
  o.doordash_id = "dd_7f3a9c2e";
  o.recipient_name = "张伟 Wei Zhang";
  o.recipient_address = "1234 Market Street, Apt 5B, San Francisco, CA 94103";
  o.recipient_phone = "+1 415-555-0134";
  o.recipient_distance = "3.2";
  o.rd_name = "金龙餐厅 Golden Dragon";
  o.rd_address = "88 Grant Avenue, San Francisco, CA 94108";
  o.rd_phone = "+1 415-555-0188";
  o.dishes_count = 20;
  for (int i = 0; i < 20; ++i) {
    DishItem d;
    d.dishes_id = 500100 + i;
    d.dishes_name = "宫保鸡丁 Kung Pao Chicken #" + std::to_string(i);
    d.amount = 1 + i % 3;
    d.price = std::to_string(12 + i) + ".50";
    d.unit_price = std::to_string(12 + i) + ".50";
    d.remark = i % 4 == 0 ? "少辣，不要花生 \"no peanuts\"" : "";
    d.dishes_describe = "招牌菜 house special, stir-fried with dried chili";
    d.dishes_series_id = 7;
    d.image_url = "https://cdn.example.com/dishes/500" + std::to_string(100 + i) + ".jpg";
    d.dishes_specs_id = Json::parse(R"({"size":"large","spice":2,"extras":[101,102,1.5]})");
    o.dishes_id_list += (i ? "," : "") + std::to_string(d.dishes_id);
    o.dishes_array.push_back(std::move(d));
  }
  o.discount_total = "5.00";
  o.exemption = "0.00";
  o.sub_total = "310.00";
  o.user_commission = "3.10";
  o.tax_rate = "0.08625";
  o.tax_fee = "26.74";
  o.delivery_fee = "4.99";
  o.convenience_rate = "0.03";
  o.convenience_fee = "9.30";
  o.retail_delivery_fee = "0.27";
  o.tip_fee = "20.00";
  o.total = "366.30";
  o.cloud_print = 1;
  o.order_notes = "请按门铃两次\nPlease ring the bell twice";
  o.serial_num = 57;
  o.order_pdf_url = "https://cdn.example.com/orders/202503041805090001.pdf";
  o.user_email = "wei.zhang@example.com";
  o.create_time = "2025-03-04 18:05:09";
  o.delivery_time = "2025-03-04 18:45:00";
  return o;
}

// Keeps each benchmark's time per iteration for the closing comparison.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      // With repetitions the median, which comes after the single runs, has the last word.
      const bool single = run.run_type == Run::RT_Iteration && run.iterations > 0;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (single || median) {
        ns_per_iteration[run.run_name.function_name] = run.GetAdjustedRealTime();  // both in ns
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> ns_per_iteration;
};

}  // namespace vantrel::bench
