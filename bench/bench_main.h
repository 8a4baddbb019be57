#pragma once
// The main routine of the benchmarks that work on one generated database: "--db FILE" runs
// them on that file instead of generating one; the other arguments go to Google Benchmark.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

inline int RunDatabaseBenchmarks(int argc, char** argv, std::string& database) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--db") == 0) database = argv[i + 1];
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
