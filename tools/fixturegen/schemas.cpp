#include "tools/fixturegen/schemas.h"

const std::vector<TFixtureSchema>& FixtureSchemas() {
  static const std::vector<TFixtureSchema> kSchemas = {
      {"carving", "generic table with deleted rows in every free area (engine tests)", CarvingFixture},
      {"carving-bench", "large generic table, half its rows deleted (engine benchmark)", CarvingBenchFixture},
  };
  return kSchemas;
}

const TFixtureSchema* FindFixtureSchema(const std::string& name) {
  for (const TFixtureSchema& schema : FixtureSchemas())
    if (schema.name == name) return &schema;
  return nullptr;
}
