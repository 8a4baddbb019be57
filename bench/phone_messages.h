#pragma once
// The message table shaped like a phone's (fixturegen's "sms-phone": 700,000 messages with
// 36-character guids and texts of 20 to 200 characters, every second one deleted; about
// 218 MB), generated once into the build folder with its oracle beside it and kept there for
// later runs. TOVALIN_BENCH_DATA names the folder.
#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/fixturegen/fixture_oracle.h"
#include "tools/fixturegen/schemas.h"

inline const std::string& PhoneMessagesDatabase() {
  static const std::string path = [] {
    const std::filesystem::path folder = TOVALIN_BENCH_DATA;
    const std::string database = (folder / "sms-phone.db").string();
    if (std::filesystem::exists(database)) return database;
    std::filesystem::create_directories(folder);
    std::fprintf(stderr, "generating %s (once; it stays in the build folder) ...\n", database.c_str());
    // Written under another name and renamed when whole, its oracle first: a database there is
    // complete and has its oracle.
    const std::string part = (folder / "sms-phone.part").string();
    const TFixtureSchema& schema = *FindFixtureSchema("sms-phone");
    const TFixtureRecipe recipe = schema.make({});
    WriteOracle(ComputeOracle(recipe, BuildSchemaFixture(schema, recipe, part)),
                (folder / "sms-phone.oracle.json").string());
    std::filesystem::rename(part, database);
    return database;
  }();
  return path;
}
