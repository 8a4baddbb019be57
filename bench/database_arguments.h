#pragma once
// The arguments of the benchmarks that work on one database: "--db FILE" names the database
// to use instead of a generated one, "--table NAME" the table of it to carve. Both are left in
// place for Google Benchmark, which passes over arguments it does not know.
#include <cstring>
#include <string>

struct TDatabaseArguments {
  std::string database;  // "" when not given
  std::string table;     // "" when not given
};

inline TDatabaseArguments ReadDatabaseArguments(int argc, const char* const* argv) {
  TDatabaseArguments arguments;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--db") == 0) arguments.database = argv[++i];
    else if (std::strcmp(argv[i], "--table") == 0) arguments.table = argv[++i];
  }
  return arguments;
}
