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
  int chats = 0;       // 0: the schema's own count (the schemas with chats: "whatsapp")
};

struct TFixtureSchema {
  std::string name;
  std::string description;
  std::function<TFixtureRecipe(const TFixtureOptions&)> make;
  // Writes the file from the recipe; BuildFixture when not set (the message histories run
  // their own sequence of insertions, deletions and updates).
  std::function<TFixtureBuild(const TFixtureRecipe&, const std::string& path, const TFixtureOptions&)> build;
};

const std::vector<TFixtureSchema>& FixtureSchemas();
const TFixtureSchema* FindFixtureSchema(const std::string& name);
// Writes the schema's file from its recipe (replacing the file).
TFixtureBuild BuildSchemaFixture(const TFixtureSchema& schema, const TFixtureRecipe& recipe, const std::string& path,
                                 const TFixtureOptions& options = {});

// Writes the named schema's database to a path (replacing the file) and returns what it holds;
// raises std::invalid_argument for an unknown name.
TFixtureBuild WriteFixtureDatabase(const std::string& schema, const std::string& path, const TFixtureOptions& options = {});

// The schemas (one function per file).
TFixtureRecipe CarvingFixture(const TFixtureOptions& options);
TFixtureRecipe CarvingBenchFixture(const TFixtureOptions& options);
TFixtureRecipe SmsFixture38(const TFixtureOptions& options);
TFixtureRecipe SmsFixture51(const TFixtureOptions& options);
// sms.db of iOS 8-10 whose attachments have names a FAT stick refuses.
TFixtureRecipe SmsFatNamesFixture(const TFixtureOptions& options);
// sms.db of iOS 8-10 whose picture attachments are in part HEIC photos (IMG_1005.HEIC).
TFixtureRecipe SmsHeicFixture(const TFixtureOptions& options);
TFixtureRecipe SmsBenchFixture(const TFixtureOptions& options);
TFixtureRecipe SmsPhoneFixture(const TFixtureOptions& options);
TFixtureRecipe CalendarFixture7(const TFixtureOptions& options);
TFixtureRecipe CalendarFixture8(const TFixtureOptions& options);
TFixtureRecipe CalendarFixture9(const TFixtureOptions& options);
TFixtureRecipe CalendarFixture10(const TFixtureOptions& options);
TFixtureRecipe CallsFixture7(const TFixtureOptions& options);
TFixtureRecipe CallsFixture8(const TFixtureOptions& options);
TFixtureRecipe CallsFixture9(const TFixtureOptions& options);
TFixtureRecipe WhatsappFixture(const TFixtureOptions& options);
TFixtureRecipe WhatsappNoSentDateFixture(const TFixtureOptions& options);
