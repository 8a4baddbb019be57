// Carving one table of a generated database of about 200 MB (100,000 live and 100,000
// deleted rows): file bytes per second and the peak resident memory of the carve.
//   bench_carve [--db PATH]   (without --db the database is generated into a temporary folder)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "bench/bench_main.h"
#include "bench/peak_memory.h"
#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "recovery/parser_info.h"
#include "tests/recovery/support/generic_carver.h"
#include "tools/fixturegen/fixture_build.h"
#include "tools/fixturegen/schemas.h"

namespace {

std::string g_database;

const std::string& Database() {
  static const ScopedTempFolder folder("tl_bench_");
  if (g_database.empty()) {
    g_database = folder.Path() + "carve.db";
    std::fprintf(stderr, "generating %s ...\n", g_database.c_str());
    BuildFixture(CarvingBenchFixture({}), g_database);
  }
  return g_database;
}

// state.range(0): 1 keeps every decoded record (as a table parser does), 0 decodes and drops them.
void BM_CarveTable(benchmark::State& state) {
  const std::string& path = Database();
  const double file_bytes = static_cast<double>(FileSizeOf(path).value_or(0));
  std::int64_t records = 0;
  std::int64_t peak = 0;
  std::int64_t live = 0;
  TCarveStats stats;
  for (auto _ : state) {
    state.PauseTiming();
    ResetPeakMemory();
    const std::int64_t before = StatusBytes("VmRSS:");
    state.ResumeTiming();
    TCarveResult result = CarveFile(path, "items", state.range(0) != 0);
    records = result.accepted;
    benchmark::DoNotOptimize(result);
    state.PauseTiming();
    peak = std::max(peak, StatusBytes("VmHWM:") - before);
    live = result.stats.dropped_live_row_id + result.stats.dropped_live_copy;
    stats = result.stats;
    result = {};
    state.ResumeTiming();
  }
  state.counters["MB/s"] = benchmark::Counter(file_bytes * static_cast<double>(state.iterations()) / 1e6,
                                              benchmark::Counter::kIsRate);
  state.counters["file_MB"] = file_bytes / 1e6;
  state.counters["records"] = static_cast<double>(records);
  state.counters["live_copies_dropped"] = static_cast<double>(live);
  state.counters["scanned_MB"] = static_cast<double>(stats.bytes_scanned) / 1e6;
  state.counters["candidates"] = static_cast<double>(stats.candidates);
  state.counters["peak_bytes"] = static_cast<double>(peak);
  state.counters["peak_x_file"] = static_cast<double>(peak) / file_bytes;
}
BENCHMARK(BM_CarveTable)->ArgName("keep_records")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return RunDatabaseBenchmarks(argc, argv, g_database); }
