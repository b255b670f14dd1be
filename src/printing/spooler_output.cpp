/*
 * Sends a finished receipt to a printer by three routes: a single raw spooler job, a retry over
 * several spool data types on one open printer, or a temporary file handed to the print tool. The
 * spooler routes go open, start document, start page, write, end page, end document. On a failure
 * they end what they started before returning the spooler's last error code. The async wrappers
 * move the printer name and bytes into a job that runs on the blocking pool, so callers may free
 * their buffers once the task is made.
 */
#include "printing/spooler_output.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <limits>

#include "common/console.h"
#include "common/utf8.h"
#include "logging/logging.h"
#include "os/print_tool_temp_file.h"

namespace vantrel {

namespace {

using os::SpoolDataType;

// This is the result of write_all: written counts the bytes the spooler took, and error holds
// last_error only when ok is false.
struct WriteOutcome {
  bool ok = true;
  std::uint64_t written = 0;
  std::uint32_t error = 0;
};

// Writes the whole receipt: normally one call; a write the spooler reports as short is continued
// with the rest, and one that takes nothing (while bytes remain) is a failure.
WriteOutcome write_all(os::Spooler& spooler, os::SpoolerHandle handle,
                       std::span<const std::uint8_t> receipt) {
  WriteOutcome out;
  do {
    // Each pass offers at most what a 32-bit length can carry, so a receipt over 4 GiB would take
    // several passes.
    const std::size_t remaining = receipt.size() - out.written;
    const auto chunk = static_cast<std::uint32_t>(
        std::min<std::size_t>(remaining, std::numeric_limits<std::uint32_t>::max()));
    std::uint32_t written = 0;
    // An empty receipt still makes one zero-length write, and a zero result then counts as success
    // because nothing remains.
    if (!spooler.write(handle, receipt.data() + out.written, chunk, written) ||
        (written == 0 && remaining > 0)) {
      out.ok = false;
      out.error = spooler.last_error();
      return out;
    }
    // A reported count above the offered chunk is clamped, so written never passes the receipt
    // size.
    out.written += std::min(written, chunk);
  } while (out.written < receipt.size());
  return out;
}

std::string num(std::uint64_t n) {
  return std::to_string(n);
}

// The path as UTF-8 text on every platform (path::string() would use the ANSI code page on
// Windows).
std::string display_path(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

Status print_raw_to_printer(os::Spooler& spooler, const std::string& name,
                            std::span<const std::uint8_t> receipt) {
  const std::string n = num(receipt.size());
  logging::info("🖨️ [DEBUG] 开始打印到打印机: " + name);
  logging::debug("🖨️ [DEBUG] 打印内容长度: " + n + " 字节");
  logging::debug("🖨️ [DEBUG] 转换打印机名称为宽字符: 成功");
  logging::debug("🖨️ [DEBUG] 正在打开打印机...");

  os::SpoolerHandle raw_handle = 0;
  if (!spooler.open_printer(name, raw_handle)) {
    const std::string e = num(spooler.last_error());
    logging::error("❌ [ERROR] 打开打印机失败: " + name + ", 错误代码: " + e);
    return err("Failed to open printer " + name + ": Error " + e);
  }
  // From here on, the error returns do not call close; only the success path calls printer.close()
  // explicitly.
  os::OpenedPrinter printer(spooler, raw_handle);
  const os::SpoolerHandle h = printer.handle();
  logging::debug("✅ [DEBUG] 打印机打开成功, 句柄: " + os::format_handle(h));
  console::write_line("🖨️ [DEBUG] 正在开始打印文档...");

  // A job id of 0 is the failure value; no page has been started yet, so nothing else is ended.
  std::uint32_t job = spooler.start_doc(h, kReceiptDocumentName, SpoolDataType::Raw);
  if (job == 0) {
    const std::string e = num(spooler.last_error());
    console::write_line("❌ [ERROR] 开始文档失败, 错误代码: " + e);
    return err("Failed to start document: Error " + e);
  }
  console::write_line("✅ [DEBUG] 文档开始成功, 文档ID: " + num(job));
  console::write_line("🖨️ [DEBUG] 正在开始打印页面...");

  if (!spooler.start_page(h)) {
    const std::string e = num(spooler.last_error());
    console::write_line("❌ [ERROR] 开始页面失败, 错误代码: " + e);
    // Only the document is open at this point, so only end_doc is called before returning.
    spooler.end_doc(h);
    return err("Failed to start page: Error " + e);
  }
  console::write_line("✅ [DEBUG] 页面开始成功");
  console::write_line("🖨️ [DEBUG] 正在写入打印数据... (" + n + " 字节)");

  WriteOutcome wrote = write_all(spooler, h, receipt);
  if (!wrote.ok) {
    const std::string e = num(wrote.error);
    console::write_line("❌ [ERROR] 写入打印机失败, 错误代码: " + e);
    // Both the page and the document are ended before the write error is reported, and their own
    // results are ignored.
    spooler.end_page(h);
    spooler.end_doc(h);
    return err("Failed to write to printer: Error " + e);
  }
  console::write_line("✅ [DEBUG] 写入成功, 已写入字节数: " + num(wrote.written) + " / " + n);

  console::write_line("🖨️ [DEBUG] 正在结束页面...");
  if (!spooler.end_page(h)) {
    const std::string e = num(spooler.last_error());
    console::write_line("❌ [ERROR] 结束页面失败, 错误代码: " + e);
    spooler.end_doc(h);
    return err("Failed to end page: Error " + e);
  }
  console::write_line("✅ [DEBUG] 页面结束成功");
  console::write_line("🖨️ [DEBUG] 正在结束文档...");
  // A failed end_doc is reported as a failure even though all bytes were written.
  if (!spooler.end_doc(h)) {
    const std::string e = num(spooler.last_error());
    console::write_line("❌ [ERROR] 结束文档失败, 错误代码: " + e);
    return err("Failed to end document: Error " + e);
  }
  console::write_line("✅ [DEBUG] 文档结束成功");
  console::write_line("🖨️ [DEBUG] 正在关闭打印机句柄...");
  printer.close();
  console::write_line("🎉 [SUCCESS] 打印完成! 打印机: " + name);
  return {};
}

Status print_enhanced(os::Spooler& spooler, os::PrintTool& tool, const std::string& name,
                      std::span<const std::uint8_t> receipt) {
  const std::string n = num(receipt.size());
  logging::info("🖨️ [ENHANCED] 开始增强版打印到打印机: " + name);
  logging::debug("🖨️ [ENHANCED] 打印内容长度: " + n + " 字节");
  logging::info("🖨️ [ENHANCED] 正在打开打印机...");

  os::SpoolerHandle raw_handle = 0;
  // A failure to open is the only case that falls back to the command-line route; failures after
  // opening move on to the next data type instead.
  if (!spooler.open_printer(name, raw_handle)) {
    const std::string e = num(spooler.last_error());
    logging::error("❌ [ENHANCED] 打开打印机失败: " + name + ", 错误代码: " + e);
    logging::warn("🔄 [ENHANCED] 尝试使用命令行打印作为备选方案...");
    return print_via_command_line(tool, name, receipt);
  }
  os::OpenedPrinter printer(spooler, raw_handle);
  const os::SpoolerHandle h = printer.handle();
  logging::info("✅ [ENHANCED] 打印机打开成功, 句柄: " + os::format_handle(h));

  // The data types are tried in this order, each with its own document, until one prints.
  constexpr SpoolDataType kTypes[] = {SpoolDataType::Raw, SpoolDataType::Text,
                                      SpoolDataType::DriverDefault};
  const std::string total = std::to_string(std::size(kTypes));
  std::string last_error;
  int attempt = 0;
  for (SpoolDataType type : kTypes) {
    ++attempt;
    const std::string type_text(os::data_type_text(type));
    logging::info("🔄 [ENHANCED] 尝试数据类型 " + std::to_string(attempt) + "/" + total + ": '" +
                  type_text + "'");
    std::uint32_t job = spooler.start_doc(h, kReceiptDocumentName, type);
    if (job == 0) {
      last_error =
          "数据类型 '" + type_text + "' 开始文档失败，错误代码: " + num(spooler.last_error());
      logging::warn("⚠️ [ENHANCED] " + last_error);
      continue;
    }
    logging::info("✅ [ENHANCED] 文档开始成功, 数据类型: '" + type_text + "', 文档ID: " + num(job));

    // A page that will not start does not end the attempt: the bytes are written anyway, and
    // end_page is later called only if the page did start.
    const bool page_started = spooler.start_page(h);
    if (page_started) {
      logging::info("✅ [ENHANCED] 页面开始成功");
    } else {
      logging::warn("⚠️ [ENHANCED] 开始页面失败，错误代码: " +
                    num(spooler.last_error()) + "，尝试直接写入...");
    }

    logging::info("🖨️ [ENHANCED] 正在写入打印数据... (" + n + " 字节)");
    WriteOutcome wrote = write_all(spooler, h, receipt);
    if (!wrote.ok) {
      last_error = "写入打印机失败，错误代码: " + num(wrote.error);
      logging::warn("⚠️ [ENHANCED] " + last_error);
      if (page_started) spooler.end_page(h);
      spooler.end_doc(h);
      continue;
    }
    logging::info("✅ [ENHANCED] 写入成功, 已写入字节数: " + num(wrote.written) + " / " + n);

    if (page_started) {
      // An end_page failure is only logged, and the attempt can still succeed.
      if (spooler.end_page(h)) {
        logging::info("✅ [ENHANCED] 页面结束成功");
      } else {
        logging::warn("⚠️ [ENHANCED] 结束页面失败, 错误代码: " +
                      num(spooler.last_error()));
      }
    }
    // An end_doc failure counts only when the spooler judges_document_at_end; otherwise it is
    // logged and the attempt succeeds.
    if (spooler.end_doc(h)) {
      logging::info("✅ [ENHANCED] 文档结束成功");
    } else if (spooler.judges_document_at_end()) {
      // A refused document was not printed: this attempt failed like a refused write.
      last_error = "写入打印机失败，错误代码: " + num(spooler.last_error());
      logging::warn("⚠️ [ENHANCED] " + last_error);
      continue;
    } else {
      logging::warn("⚠️ [ENHANCED] 结束文档失败, 错误代码: " +
                    num(spooler.last_error()));
    }
    printer.close();
    logging::info("🎉 [ENHANCED] 打印完成! 打印机: " + name + ", 数据类型: " + type_text);
    return {};
  }
  // When every type has failed, the error carries the message of the last failed attempt, not the
  // first.
  printer.close();
  return err("所有打印方式都失败了。最后错误: " + last_error);
}

Status print_via_command_line(os::PrintTool& tool, const std::string& name,
                              std::span<const std::uint8_t> receipt) {
  logging::info("🖨️ [COMMAND] 开始命令行打印");
  const std::filesystem::path folder = tool.temp_folder();
  // The printer name and the file path pattern are both checked before any file is written, so a
  // refused argument leaves nothing on disk.
  if (auto s = os::check_print_tool_argument(name, "printer name"); !s) {
    return err("Failed to execute print command: " + s.error());
  }
  if (auto s = os::check_print_tool_argument(display_path(os::TempPrintFile::pattern(folder)),
                                             "file path");
      !s) {
    return err("Failed to execute print command: " + s.error());
  }

  auto file = os::TempPrintFile::create(folder, receipt);
  if (!file) return err("Failed to write temp file: " + file.error());
  logging::info("🖨️ [COMMAND] 临时文件创建成功: " + display_path(file->path()));

  Result<os::ToolOutcome> ran = tool.print_file(name, file->path());
  // The temporary file is removed as soon as the tool returns, before its outcome is examined, on
  // success and failure alike.
  file->remove();
  if (!ran) return err("Failed to execute print command: " + ran.error());
  if (ran->exit_code == 0) {
    logging::info("✅ [COMMAND] 命令行打印成功");
    return {};
  }
  // The tool's stderr is made valid UTF-8 before it goes into the log and the error text.
  const std::string stderr_text = to_valid_utf8(std::string_view(ran->standard_error));
  logging::error("❌ [COMMAND] 命令行打印失败: " + stderr_text);
  return err("Print command failed: " + stderr_text);
}

namespace {

// Owns what the blocking job needs, so the caller's buffers may go away while it runs. The job
// stays in this frame and the blocking pool gets only a pointer to it: see the g++ 12 note in
// runtime.h.
runtime::Task<Status> run_print_job(PrintContext context, std::function<Status()> job) {
  // context and job are parameters, so they live in this coroutine frame until it finishes; the
  // lambda holds only a pointer to job, which stays valid across the await.
  if (!context.runtime) co_return err(std::string("Task execution failed: no run time"));
  std::function<Status()>* owned = &job;
  try {
    co_return co_await context.runtime->run_blocking([owned] { return (*owned)(); });
  } catch (const std::exception& e) {
    co_return err(std::string("Task execution failed: ") + e.what());
  }
}

}  // namespace

runtime::Task<Status> print_standard_async(PrintContext context, std::string printer_name,
                                           std::vector<std::uint8_t> receipt) {
  // The spooler pointer is copied before context is moved into run_print_job.
  auto spooler = context.spooler;
  // The name and bytes move into the lambda, so the job owns them while it waits on the pool.
  auto standard_print_job = [spooler, name = std::move(printer_name),
                             bytes = std::move(receipt)]() -> Status {
    return print_raw_to_printer(*spooler, name, bytes);
  };
  co_return co_await run_print_job(std::move(context), std::move(standard_print_job));
}

runtime::Task<Status> print_enhanced_async(PrintContext context, std::string printer_name,
                                           std::vector<std::uint8_t> receipt) {
  auto spooler = context.spooler;
  // The print tool is captured too, for the command-line fallback inside print_enhanced.
  auto tool = context.print_tool;
  auto enhanced_print_job = [spooler, tool, name = std::move(printer_name),
                             bytes = std::move(receipt)]() -> Status {
    return print_enhanced(*spooler, *tool, name, bytes);
  };
  co_return co_await run_print_job(std::move(context), std::move(enhanced_print_job));
}

}  // namespace vantrel
