// print_order_to_enabled_printers with one enabled printer, from the call until the spooler has
// accepted the receipt (the routine's answer): against the fake spooler (the routine's own cost:
// receipt, blocking-pool hand-over, events) and against a private cupsd (a real job submitted).
// The routine's console lines go to /dev/null; the report goes to standard error.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <iostream>
#include <optional>
#include <string>

#include "commands/app_handle.h"
#include "fake_print_tool.h"
#include "fake_spooler.h"
#include "model/app_state.h"
#include "os/print_tool.h"
#include "os/spooler.h"
#include "printing/print_routine.h"
#include "printing/sample_order.h"
#include "runtime/runtime.h"
#include "support/temp_folder.h"

namespace {

using namespace vantrel;

runtime::Task<void> print_once(OrderData order, Cell<std::vector<PrinterConfig>> list,
                               PrintContext context, std::promise<Status>& done) {
  done.set_value(co_await print_order_to_enabled_printers(std::move(order), std::move(list),
                                                          AppHandle{}, std::move(context)));
}

void run_prints(benchmark::State& st, PrintContext context, const std::string& printer,
                std::int32_t width, test::FakeSpooler* fake) {
  runtime::Runtime& rt = *context.runtime;
  auto list = make_cell(std::vector<PrinterConfig>{{printer, width, false, true, 0}});
  const OrderData order = build_sample_order();
  std::int64_t n = 0;
  for (auto _ : st) {
    std::promise<Status> done;
    auto result = done.get_future();
    rt.spawn(print_once(order, list, context, done));
    Status s = result.get();
    if (!s) {
      st.SkipWithError(s.error().c_str());
      break;
    }
    if (fake && ++n % 1000 == 0) {
      st.PauseTiming();
      fake->clear_record();
      st.ResumeTiming();
    }
  }
}

void BM_PrintRoutine_FakeSpooler(benchmark::State& st) {
  runtime::Runtime rt(2, 2);
  auto spooler = std::make_shared<test::FakeSpooler>();
  spooler->add_printer("Bench 80");
  auto tool = std::make_shared<test::FakePrintTool>(std::filesystem::temp_directory_path());
  run_prints(st, PrintContext{&rt, spooler, tool}, "Bench 80", 80, spooler.get());
}
BENCHMARK(BM_PrintRoutine_FakeSpooler)->Unit(benchmark::kMicrosecond)->UseRealTime();

std::optional<test_support::TempFolder> g_cups_root;
std::filesystem::path g_cups_dir;

void BM_PrintRoutine_Cups(benchmark::State& st) {
  if (g_cups_dir.empty()) {
    st.SkipWithError("private cupsd not running");
    for (auto _ : st) {
    }
    return;
  }
  runtime::Runtime rt(2, 2);
  run_prints(st, PrintContext{&rt, os::make_system_spooler(), os::make_system_print_tool()},
             "Vantrel_Receipt_80", 80, nullptr);
}
BENCHMARK(BM_PrintRoutine_Cups)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

bool start_cupsd() {
  g_cups_root.emplace("vantrel-bench-cups");
  std::filesystem::path dir = g_cups_root->path() / "cups";
  std::string cmd =
      std::string("'") + VANTREL_PRIVATE_CUPSD + "' start '" + dir.string() + "' >/dev/null";
  if (std::system(cmd.c_str()) != 0) return false;
  setenv("CUPS_SERVER", (dir / "cups.sock").c_str(), 1);
  g_cups_dir = dir;
  return true;
}

void stop_cupsd() {
  if (g_cups_dir.empty()) return;
  std::string cmd =
      std::string("'") + VANTREL_PRIVATE_CUPSD + "' stop '" + g_cups_dir.string() + "'";
  (void)std::system(cmd.c_str());
  g_cups_root.reset();
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!start_cupsd()) std::cerr << "could not start the private cupsd; CUPS figure skipped\n";
  fflush(stdout);
  if (!freopen("/dev/null", "w", stdout)) return 1;
  benchmark::ConsoleReporter reporter;
  reporter.SetOutputStream(&std::cerr);
  reporter.SetErrorStream(&std::cerr);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  stop_cupsd();
  benchmark::Shutdown();
  return 0;
}
