// Carving one table of a database: file bytes per second and the peak resident memory of the
// carve, on one thread and on every core. Two databases: a generated one of about 200 MB
// (table "items": 100,000 live and 100,000 deleted rows), and a message table shaped like a
// phone's (table "message": 700,000 rows, every second one deleted, about 218 MB; generated
// once into the build folder, see bench/phone_messages.h).
//   bench_carve [--db PATH [--table NAME]]   (--db replaces the first; its table is "items"
//                                             unless --table names another)
// Where the database's oracle lies beside it (PATH without ".db", then ".oracle.json", as
// fixturegen writes it), the run that keeps its records counts them against it: "found" of
// the "recoverable" deleted records (their bytes survive whole), and "unknown" records the
// oracle has no deleted row for (copies and misreads). A record's marker is the first word of
// its third column. It also prints a digest of every kept record, so two builds (and one
// thread against all of them) can be shown to carve the same records.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <unordered_map>

#include "bench/bench_main.h"
#include "bench/peak_memory.h"
#include "bench/phone_messages.h"
#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "platform/base/thread.h"
#include "recovery/parser_info.h"
#include "tests/recovery/support/generic_carver.h"
#include "tools/fixturegen/fixture_build.h"
#include "tools/fixturegen/fixture_oracle.h"
#include "tools/fixturegen/schemas.h"

namespace {

std::string g_database;
std::string g_table = "items";

const std::string& Database() {
  static const ScopedTempFolder folder("tl_bench_");
  if (g_database.empty()) {
    g_database = folder.Path() + "carve.db";
    std::fprintf(stderr, "generating %s ...\n", g_database.c_str());
    const TFixtureRecipe recipe = CarvingBenchFixture({});
    WriteOracle(ComputeOracle(recipe, BuildFixture(recipe, g_database)), folder.Path() + "carve.oracle.json");
  }
  return g_database;
}

std::string OraclePath(const std::string& database) {
  return (database.ends_with(".db") ? database.substr(0, database.size() - 3) : database) + ".oracle.json";
}

// FNV-1a over every kept record: row id, place, values.
std::uint64_t RowsDigest(const std::deque<TCarvedRow>& rows) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  const auto add = [&h](const void* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) h = (h ^ static_cast<const std::uint8_t*>(bytes)[i]) * 0x100000001b3ULL;
  };
  for (const TCarvedRow& row : rows) {
    add(&row.row_id, sizeof row.row_id);
    add(&row.where.file_offset, sizeof row.where.file_offset);
    add(&row.from_freeblock, 1);
    row.fields.ForEach([&](const TCarvedRow::TField& field) {
      add(&field.kind, 1);
      add(&field.integer, sizeof field.integer);
      add(field.bytes.data(), field.bytes.size());
    });
  }
  return h;
}

// The kept records against the oracle beside the database, when there is one.
void CountAgainstOracle(benchmark::State& state, const std::string& database, const TCarveResult& result) {
  const std::string oracle_path = OraclePath(database);
  std::fprintf(stderr, "%s: records digest %016llx of %zu records\n", database.c_str(),
               static_cast<unsigned long long>(RowsDigest(result.rows)), result.rows.size());
  if (!FileExists(oracle_path)) return;
  const TFixtureOracle oracle = ReadOracle(oracle_path);
  std::unordered_map<std::string, bool> deleted;  // marker: whether its bytes survive whole
  for (const TOracleRow& row : oracle.rows)
    if (row.deleted) deleted[row.marker] = row.record_intact;
  std::unordered_map<std::string, int> carved;
  std::int64_t unknown = 0;
  for (const TCarvedRow& row : result.rows) {
    const std::string text = row.Text(2);
    const std::string marker = text.substr(0, text.find(' '));
    if (deleted.count(marker) == 0) ++unknown;
    ++carved[marker];
  }
  std::int64_t recoverable = 0;
  std::int64_t found = 0;
  for (const auto& [marker, intact] : deleted) {
    if (!intact) continue;
    ++recoverable;
    found += carved.count(marker);
  }
  state.counters["found"] = static_cast<double>(found);
  state.counters["recoverable"] = static_cast<double>(recoverable);
  state.counters["unknown"] = static_cast<double>(unknown);
}

// state.range(0): 1 keeps every decoded record (as a table parser does), 0 decodes and drops them.
// state.range(1): threads, 0 for every core.
void CarveBenchmark(benchmark::State& state, const std::string& path, const std::string& table) {
  const int threads = state.range(1) > 0 ? static_cast<int>(state.range(1))
                                         : UsableProcessorCount();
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
    TCarveResult result = CarveFile(path, table, state.range(0) != 0, threads);
    records = result.accepted;
    benchmark::DoNotOptimize(result);
    state.PauseTiming();
    peak = std::max(peak, StatusBytes("VmHWM:") - before);
    live = result.stats.dropped_live_row_id + result.stats.dropped_live_copy;
    stats = result.stats;
    result = {};
    state.ResumeTiming();
  }
  // Once more, untimed, for the count against the oracle (reading it takes much memory).
  if (state.range(0) != 0) CountAgainstOracle(state, path, CarveFile(path, table, true, threads));
  state.counters["MB/s"] = benchmark::Counter(file_bytes * static_cast<double>(state.iterations()) / 1e6,
                                              benchmark::Counter::kIsRate);
  state.counters["file_MB"] = file_bytes / 1e6;
  state.counters["threads"] = threads;
  state.counters["records"] = static_cast<double>(records);
  state.counters["live_copies_dropped"] = static_cast<double>(live);
  state.counters["scanned_MB"] = static_cast<double>(stats.bytes_scanned) / 1e6;
  state.counters["candidates"] = static_cast<double>(stats.candidates);
  state.counters["peak_bytes"] = static_cast<double>(peak);
  state.counters["peak_x_file"] = static_cast<double>(peak) / file_bytes;
}

void BM_CarveTable(benchmark::State& state) { CarveBenchmark(state, Database(), g_table); }
// The phone-shaped message table.
void BM_CarvePhoneMessages(benchmark::State& state) { CarveBenchmark(state, PhoneMessagesDatabase(), "message"); }

void CarveArgs(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"keep_records", "threads"})
      ->Args({1, 1})
      ->Args({0, 1})
      ->Args({1, 0})
      ->Args({0, 0})
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(3);
}
BENCHMARK(BM_CarveTable)->Apply(CarveArgs);
BENCHMARK(BM_CarvePhoneMessages)->Apply(CarveArgs);

}  // namespace

int main(int argc, char** argv) { return RunDatabaseBenchmarks(argc, argv, g_database, &g_table); }
