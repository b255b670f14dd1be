/*
 * Lists the spooler's printers with a size query followed by a fetch, and turns each record into a
 * PrinterConfig whose width is guessed from keywords in its name. Names are lower-cased with ICU's
 * root locale before a substring search, so matching ignores case. Discovered printers always
 * start disabled with font size 0 and keep the spooler's default flag. Records without a name are
 * skipped, and every step is echoed to the console.
 */
#include "printing/printer_discovery.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <array>
#include <string>

#include "common/console.h"

namespace vantrel {

namespace {

struct WidthKeyword {
  std::string_view text;
  std::int32_t width;
};

// The first match wins, so "58mm" and "80mm" can never be the deciding keyword, because "58" and
// "80" are tried before them.
constexpr std::array<WidthKeyword, 7> kWidthKeywords{{
    {"58", 58},
    {"58mm", 58},
    {"80", 80},
    {"80mm", 80},
    {"thermal", 80},
    {"receipt", 80},
    {"pos", 80},
}};

std::string lower_case(std::string_view name) {
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
  text.toLower(icu::Locale::getRoot());
  std::string out;
  text.toUTF8String(out);
  return out;
}

const char* flag(bool b) {
  return b ? "true" : "false";
}

}  // namespace

PrinterWidthGuess classify_printer_name(std::string_view name) {
  std::string lower = lower_case(name);
  for (const WidthKeyword& k : kWidthKeywords) {
    // Example: "POS-58 Printer" lowers to "pos-58 printer", where "58" is found before "pos",
    // giving width 58 and thermal true; a name with no keyword falls through to width 80 and
    // thermal false.
    if (lower.find(k.text) != std::string::npos) return {k.width, true};
  }
  return {80, false};
}

Result<std::vector<PrinterConfig>> enumerate_printers(os::Spooler& spooler) {
  console::write_line("🔍 [SYSTEM] 开始枚举Windows系统打印机...");
  console::write_line("🔍 [SYSTEM] 第一次调用EnumPrintersW获取缓冲区大小...");
  std::uint32_t needed = spooler.enum_printers_size();
  const std::string needed_text = std::to_string(needed);
  console::write_line("🔍 [SYSTEM] 需要缓冲区大小: " + needed_text + " 字节");
  // A zero size is taken to mean no printers, not an error.
  if (needed == 0) {
    console::write_line("⚠️ [SYSTEM] 缓冲区大小为0，可能没有打印机");
    return std::vector<PrinterConfig>{};
  }
  console::write_line("🔍 [SYSTEM] 已分配 " + needed_text + " 字节缓冲区");
  console::write_line("🔍 [SYSTEM] 第二次调用EnumPrintersW获取打印机信息...");
  std::vector<os::SpoolerPrinter> records;
  if (!spooler.enum_printers(needed, records)) {
    const std::string e = std::to_string(spooler.last_error());
    console::write_line("❌ [SYSTEM] EnumPrintersW失败，错误代码: " + e);
    return err("EnumPrintersW failed with error: " + e);
  }
  const std::string count = std::to_string(records.size());
  console::write_line("✅ [SYSTEM] 成功获取打印机信息，数量: " + count);

  std::vector<PrinterConfig> printers;
  printers.reserve(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::string number = std::to_string(i + 1);
    console::write_line("🔍 [SYSTEM] 处理打印机 " + number + " / " + count);
    if (!records[i].name) {
      console::write_line("⚠️ [SYSTEM] 打印机 " + number + " 名称指针为空，跳过");
      continue;
    }
    const std::string& name = *records[i].name;
    console::write_line("🔍 [SYSTEM] 打印机名称: " + name);
    PrinterWidthGuess guess = classify_printer_name(name);
    console::write_line("🔍 [SYSTEM] 分类结果: 宽度=" + std::to_string(guess.width) +
                        "mm, 热敏打印机=" + flag(guess.thermal));
    console::write_line(std::string("🔍 [SYSTEM] 是否为默认打印机: ") + flag(records[i].is_default));
    // The fields follow PrinterConfig's order: name, guessed width, default flag, disabled, font
    // size 0.
    printers.push_back(PrinterConfig{name, guess.width, records[i].is_default, false, 0});
    console::write_line("✅ [SYSTEM] 打印机 " + name + " 添加完成");
  }
  console::write_line("🎉 [SYSTEM] 打印机枚举完成，共找到 " + std::to_string(printers.size()) +
                      " 台有效打印机");
  return printers;
}

}  // namespace vantrel
