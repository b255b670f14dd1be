/*
 * Builds a line-by-line report while probing one printer through the spooler. It opens the
 * printer, then for each of the Raw, Text and driver-default data types starts a document, tries a
 * page and ends the document. A failure records the spooler's last error, and probing goes on with
 * the next type. The lines are joined with LF at the end.
 */
#include "printing/printer_diagnostic.h"

#include <vector>

#include "logging/logging.h"

namespace vantrel {

std::string debug_printer(os::Spooler& spooler, const std::string& printer_name) {
  logging::info("🔧 [DEBUG] 开始调试打印机: " + printer_name);
  std::vector<std::string> report;
  report.push_back("🔧 调试打印机: " + printer_name);

  os::SpoolerHandle raw_handle = 0;
  if (!spooler.open_printer(printer_name, raw_handle)) {
    report.push_back("❌ 无法打开打印机，错误代码: " + std::to_string(spooler.last_error()));
    report.push_back("💡 建议检查：");
    report.push_back("   - 打印机是否正确安装");
    report.push_back("   - 打印机是否在线");
    report.push_back("   - 打印机名称是否正确");
    report.push_back("   - 打印机驱动是否正常");
  } else {
    // OpenedPrinter takes over the raw handle once opening has succeeded; it is closed explicitly
    // after the loop.
    os::OpenedPrinter printer(spooler, raw_handle);
    const os::SpoolerHandle h = printer.handle();
    report.push_back("✅ 打印机打开成功");
    report.push_back("   句柄: " + os::format_handle(h));
    for (os::SpoolDataType type :
         {os::SpoolDataType::Raw, os::SpoolDataType::Text, os::SpoolDataType::DriverDefault}) {
      report.push_back("\n🔄 测试数据类型: '" + std::string(os::data_type_text(type)) + "'");
      std::uint32_t job = spooler.start_doc(h, kDiagnosticDocumentName, type);
      // A job id of 0 means start_doc failed, and no end_doc is issued for that type.
      if (job == 0) {
        report.push_back("   ❌ 开始文档失败，错误代码: " + std::to_string(spooler.last_error()));
        continue;
      }
      report.push_back("   ✅ 开始文档成功，文档ID: " + std::to_string(job));
      if (spooler.start_page(h)) {
        report.push_back("   ✅ 开始页面成功");
        // end_page runs only after a successful start_page, while end_doc runs whether or not the
        // page started.
        spooler.end_page(h);
      } else {
        report.push_back("   ⚠️ 开始页面失败，错误代码: " +
                         std::to_string(spooler.last_error()) + " (某些打印机不需要此步骤)");
      }
      spooler.end_doc(h);
      report.push_back("   ✅ 文档已结束");
    }
    printer.close();
    report.push_back("\n✅ 打印机调试完成");
  }

  std::string text;
  for (std::size_t i = 0; i < report.size(); ++i) {
    if (i) text += '\n';
    text += report[i];
  }
  return text;
}

}  // namespace vantrel
