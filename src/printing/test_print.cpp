/*
 * Runs a test print of the fixed sample order on one configured printer. It looks the printer up
 * by exact name in the shared printer list and formats the sample with that printer's width and
 * font size. It then tries the standard print and, only if that fails, the enhanced print.
 * Progress goes to the log and the console, and the returned Status joins both print errors when
 * both attempts fail.
 */
#include "printing/test_print.h"

#include <algorithm>
#include <optional>

#include "common/console.h"
#include "common/utf8.h"
#include "logging/logging.h"
#include "printing/receipt_builder.h"
#include "printing/sample_order.h"
#include "printing/spooler_output.h"

namespace vantrel {

runtime::Task<Status> test_print(std::shared_ptr<AppState> state, std::string printer_name,
                                 PrintContext context) {
  logging::info("🧪 [TEST] 开始测试打印");
  logging::info("🧪 [TEST] 目标打印机: " + printer_name);

  // Filled by copying the matching entry inside the callback, so nothing used after the callback
  // points into the stored list.
  std::optional<PrinterConfig> target;
  state->printer_list->with([&](std::vector<PrinterConfig>& stored) {
    logging::info("🧪 [TEST] 当前配置的打印机数量: " + std::to_string(stored.size()));
    for (std::size_t i = 0; i < stored.size(); ++i) {
      logging::debug("🧪 [TEST] 打印机 " + std::to_string(i + 1) + ": " + stored[i].name +
                     " (宽度: " + std::to_string(stored[i].width) +
                     "mm, 启用: " + (stored[i].is_enabled ? "true" : "false") + ")");
    }
    // The first entry whose name matches exactly wins. The enabled flag is never checked, so a
    // switched-off printer can still be test-printed.
    for (const PrinterConfig& p : stored) {
      if (p.name == printer_name) {
        target = p;
        return;
      }
    }
    // Reached only when no entry matched; the numbered list shows which names would have been
    // accepted.
    console::write_line("❌ [TEST] 未找到指定的打印机: " + printer_name);
    console::write_line("🧪 [TEST] 可用的打印机列表:");
    for (std::size_t i = 0; i < stored.size(); ++i) {
      console::write_line("   " + std::to_string(i + 1) + ". " + stored[i].name);
    }
  });
  if (!target) co_return err(std::string("Printer not found"));

  const PrinterConfig p = *target;
  logging::info("✅ [TEST] 找到目标打印机: " + p.name + " (宽度: " + std::to_string(p.width) +
                "mm)");
  logging::info("🧪 [TEST] 生成包含中文的测试订单数据...");
  OrderData sample = build_sample_order();
  console::write_line("✅ [TEST] 测试订单数据生成完成");
  console::write_line("🧪 [TEST] 正在生成打印内容...");

  // A formatting failure ends the test before any printer is contacted.
  auto built = format_receipt(sample, p.width, p.font_size);
  if (!built) co_return err("Test print failed: " + built.error());
  std::vector<std::uint8_t> receipt = std::move(built).value();
  console::write_line("✅ [TEST] 打印内容生成完成，长度: " + std::to_string(receipt.size()) +
                      " 字节");
  // The preview is capped at min(size, 100) bytes, and it goes through to_valid_utf8 because the
  // cut can fall inside a multibyte character.
  console::write_line("🧪 [TEST] 打印内容预览 (前100字节转换为字符串):");
  console::write_line(to_valid_utf8(
      std::span<const std::uint8_t>(receipt.data(), std::min<std::size_t>(receipt.size(), 100))));
  console::write_line("🧪 [TEST] 开始调用打印机API...");

  // The receipt is copied here because the enhanced attempt may still need it; only that second
  // call moves it.
  Status standard = co_await print_standard_async(context, p.name, receipt);
  if (standard) {
    console::write_line("🎉 [TEST] 测试打印成功完成! 打印机: " + p.name);
    co_return Status{};
  }
  console::write_line("❌ [TEST] 标准打印失败: " + standard.error() + ", 尝试增强版打印...");
  Status enhanced = co_await print_enhanced_async(context, p.name, std::move(receipt));
  if (enhanced) {
    console::write_line("🎉 [TEST] 增强版测试打印成功! 打印机: " + p.name);
    co_return Status{};
  }
  // Both errors are kept, standard first: "e1 | e2".
  const std::string both = standard.error() + " | " + enhanced.error();
  console::write_line("❌ [TEST] 增强版打印也失败! 打印机: " + p.name + ", 错误: " + both);
  co_return err("Test print failed (both standard and enhanced): " + both);
}

}  // namespace vantrel
