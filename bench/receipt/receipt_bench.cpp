// Receipts per second for a 30-dish Chinese order at 80 mm (goal: under 50 us per receipt).
#include <benchmark/benchmark.h>

#include <string>

#include "printing/printer_text.h"
#include "printing/receipt_builder.h"

namespace vantrel {
namespace {

OrderData chinese_order() {
  OrderData o;
  o.order_id = "20250304180509K7Q9R2T5";
  o.paystyle = 1;
  o.delivery_style = 1;
  o.recipient_name = "王小明";
  o.recipient_address = "北京市朝阳区建国路88号SOHO现代城3号楼1502室";
  o.recipient_phone = "13800138000";
  o.recipient_distance = "2.35";
  o.rd_name = "川味小馆 Sichuan Kitchen";
  const char* names[] = {
      "宫保鸡丁（大份，特辣）配米饭", "扬州炒饭 Yangzhou Fried Rice", "麻婆豆腐",
      "香辣蟹黄豆腐煲配米饭和例汤",   "酸辣汤 Hot & Sour Soup",       "北京烤鸭（半只）"};
  for (int i = 0; i < 30; ++i) {
    DishItem d;
    d.dishes_id = i;
    d.dishes_name = names[i % 6];
    d.amount = 1 + i % 3;
    d.price = std::to_string(8 + i) + ".50";
    if (i % 4 == 0) d.dishes_describe = "加辣，不要香菜";
    if (i % 5 == 0) d.remark = "请分开包装";
    o.dishes_array.push_back(d);
  }
  o.sub_total = "412.50";
  o.discount_total = "10";
  o.tax_rate = "0.08";
  o.tax_fee = "33.00";
  o.delivery_fee = "5.99";
  o.convenience_rate = "0.035";
  o.convenience_fee = "14.44";
  o.tip_fee = "20";
  o.total = "475.93";
  o.order_notes = "请尽快送达，谢谢！\n门口放下即可";
  o.create_time = "2025-03-04 18:05:09";
  o.delivery_time = "2025-03-04 18:45:00";
  return o;
}

void BM_FormatReceipt30ChineseDishes80mm(benchmark::State& state) {
  const OrderData order = chinese_order();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto receipt = format_receipt(order, 80, 0);
    bytes = receipt->size();
    benchmark::DoNotOptimize(receipt);
  }
  state.counters["bytes_per_receipt"] = static_cast<double>(bytes);
  state.counters["receipts_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FormatReceipt30ChineseDishes80mm);

void BM_EncodePrinterTextChinese(benchmark::State& state) {
  const std::string text = "北京市朝阳区建国路88号SOHO现代城3号楼1502室";
  for (auto _ : state) benchmark::DoNotOptimize(encode_printer_text(text));
}
BENCHMARK(BM_EncodePrinterTextChinese);

}  // namespace
}  // namespace vantrel

BENCHMARK_MAIN();
