#pragma once
// The main routine of the benchmarks that work on one generated database: "--db FILE" runs
// them on that file instead of generating one (and "--table NAME" carves that table of it,
// where the benchmark carves one); the other arguments go to Google Benchmark.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/database_arguments.h"

inline int RunDatabaseBenchmarks(int argc, char** argv, std::string& database, std::string* table = nullptr) {
  const TDatabaseArguments arguments = ReadDatabaseArguments(argc, argv);
  if (!arguments.database.empty()) database = arguments.database;
  if (table != nullptr && !arguments.table.empty()) *table = arguments.table;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
