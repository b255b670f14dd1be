/*
 * Keeps the shared printer list in line with the page's commands. A rescan merges the user's
 * earlier choices into the fresh scan, a toggle switches one printer, the list can be replaced
 * whole, and the global font size is checked, stored and copied into every printer. Each change to
 * the list goes through printer_list's with or set, so each one happens under a single hold of its
 * lock.
 */
#include "printing/printer_list_commands.h"

#include "common/console.h"
#include "logging/logging.h"
#include "printing/printer_discovery.h"

namespace vantrel {

namespace {
const char* flag(bool b) {
  return b ? "true" : "false";
}
}  // namespace

Result<std::vector<PrinterConfig>> get_printers(AppState& state, os::Spooler& spooler) {
  console::write_line("🔍 [PRINTER] 开始扫描系统打印机...");
  auto scanned = enumerate_printers(spooler);
  if (!scanned) return err(std::move(scanned).error());
  std::vector<PrinterConfig> found = std::move(scanned).value();
  const std::string n = std::to_string(found.size());
  console::write_line("🔍 [PRINTER] 系统扫描完成，发现 " + n + " 台打印机");
  // An empty scan is an error here even though enumerate_printers succeeds with no printers, and
  // the stored list is left as it was.
  if (found.empty()) {
    console::write_line("⚠️ [PRINTER] 警告：未检测到任何打印机");
    return err(std::string("未检测到任何打印机。请确保打印机已正确安装并连接。"));
  }

  // Merge and replace under one hold, so a switch flipped meanwhile is never lost.
  state.printer_list->with([&](std::vector<PrinterConfig>& stored) {
    if (!stored.empty()) {
      console::write_line("🔍 [PRINTER] 合并现有配置，保持用户启用状态...");
      for (PrinterConfig& p : found) {
        // Only is_enabled and font_size carry over; width and is_default come from the new scan,
        // and stored printers missing from the scan are dropped.
        for (const PrinterConfig& known : stored) {
          if (known.name != p.name) continue;
          p.is_enabled = known.is_enabled;
          p.font_size = known.font_size;
          console::write_line("🔍 [PRINTER] 保持打印机 " + p.name + " 的启用状态: " +
                              flag(p.is_enabled) + ", 字体大小: " + std::to_string(p.font_size));
          break;
        }
      }
    }
    // Stored as a copy, because found is still logged and returned after the lock is released.
    stored = found;
  });

  console::write_line("✅ [PRINTER] 打印机配置更新完成");
  console::write_line("📊 [PRINTER] 检测到 " + n + " 台打印机详情:");
  for (std::size_t i = 0; i < found.size(); ++i) {
    const PrinterConfig& p = found[i];
    console::write_line("   " + std::to_string(i + 1) + ". 打印机: " + p.name + " (" +
                        std::to_string(p.width) + "mm, 默认: " + flag(p.is_default) +
                        ", 启用: " + flag(p.is_enabled) + ")");
  }
  return found;
}

Status toggle_printer(AppState& state, const std::string& printer_name, bool enabled) {
  console::write_line("🔧 [TOGGLE] 切换打印机状态: " + printer_name + " -> " +
                      (enabled ? "启用" : "禁用"));
  return state.printer_list->with([&](std::vector<PrinterConfig>& stored) -> Status {
    for (PrinterConfig& p : stored) {
      if (p.name != printer_name) continue;
      p.is_enabled = enabled;
      console::write_line("✅ [TOGGLE] 打印机 " + p.name + " 已" +
                          (enabled ? "启用用于订单打印" : "禁用"));
      console::write_line("📊 [TOGGLE] 当前打印机状态:");
      for (std::size_t i = 0; i < stored.size(); ++i) {
        console::write_line("   " + std::to_string(i + 1) + ". " + stored[i].name + " - " +
                            (stored[i].is_enabled ? "✅启用" : "❌禁用"));
      }
      return {};
    }
    console::write_line("❌ [TOGGLE] 未找到打印机: " + printer_name);
    return err(std::string("Printer not found"));
  });
}

void set_printer_config(AppState& state, std::vector<PrinterConfig> printers) {
  state.printer_list->set(std::move(printers));
}

Status set_global_font_size(AppState& state, std::int32_t font_size) {
  // The unsigned cast folds the negative check into the same test: -1 becomes a huge value and is
  // rejected, as is anything above 2.
  if (static_cast<std::uint32_t>(font_size) >= 3) {
    return err(std::string("字体大小必须在0-2之间 (0=小, 1=中, 2=大)"));
  }
  // The global size is stored before the printers are updated, under a separate hold, so a reader
  // in between can see the new global size beside the old per-printer sizes.
  state.global_font_size->set(font_size);
  state.printer_list->with([&](std::vector<PrinterConfig>& stored) {
    for (PrinterConfig& p : stored) p.font_size = font_size;
    // font_size is 0, 1 or 2 by this point, so indexing kLabels stays in range.
    static constexpr const char* kLabels[] = {"小", "中", "大"};
    logging::info("🎯 [FONT] 全局字体大小已设置为: " + std::to_string(font_size) + " (" +
                  kLabels[font_size] + ")");
  });
  return {};
}

std::int32_t get_global_font_size(AppState& state) {
  return state.global_font_size->get();
}

}  // namespace vantrel
