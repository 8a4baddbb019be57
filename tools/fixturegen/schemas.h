#pragma once
// The fixture schemas fixturegen knows. Each is a small file that describes its tables, how
// its rows look and how its deletions are planned; the shared core builds it and writes the
// oracle. A new schema is one new file and one line in schemas.cpp.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/fixturegen/fixture_build.h"

struct TFixtureOptions {
  int rows = 0;        // 0: the schema's own count
  int page_size = 0;   // 0: 4096
  std::uint64_t seed = 1;
};

struct TFixtureSchema {
  std::string name;
  std::string description;
  std::function<TFixtureRecipe(const TFixtureOptions&)> make;
};

const std::vector<TFixtureSchema>& FixtureSchemas();
const TFixtureSchema* FindFixtureSchema(const std::string& name);

// The schemas (one function per file).
TFixtureRecipe CarvingFixture(const TFixtureOptions& options);
TFixtureRecipe CarvingBenchFixture(const TFixtureOptions& options);
