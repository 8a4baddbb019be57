// Lines per second through the log (each line opens, writes and closes the file).
#include <benchmark/benchmark.h>

#include "foundation/log.h"
#include "platform/base/temp_folder.h"

static void BM_WriteLog(benchmark::State& state) {
  const ScopedTempFolder dir;
  TLogManage::Instance().SetFileName(dir.Path() + "bench.log");
  TLogManage::Instance().SetMaxSize(64 << 20);
  for (auto _ : state) WriteLog("a line of about sixty characters, like most lines of the log");
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  TLogManage::Instance().SetFileName({});
}
BENCHMARK(BM_WriteLog);

BENCHMARK_MAIN();
