// What the carve benchmarks are given: the database and table named on their command line,
// and the message table shaped like a phone's that they generate.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/database_arguments.h"
#include "platform/base/temp_folder.h"
#include "tools/fixturegen/schemas.h"

TEST(BenchInputs, DatabaseAndTableAreReadFromTheCommandLine) {
  struct TCase {
    std::vector<const char*> argv;
    std::string database;
    std::string table;
  };
  const TCase kCases[] = {
      {{"bench"}, "", ""},
      {{"bench", "--db", "/x/sms.db"}, "/x/sms.db", ""},
      {{"bench", "--db", "/x/sms.db", "--table", "message"}, "/x/sms.db", "message"},
      {{"bench", "--table", "message", "--db", "a.db"}, "a.db", "message"},
      {{"bench", "--benchmark_filter=Phone", "--table", "chat"}, "", "chat"},
      // A name that is missing its value is not taken.
      {{"bench", "--db", "a.db", "--table"}, "a.db", ""},
      // The value of one option is never read as another option.
      {{"bench", "--db", "--table", "t"}, "--table", ""},
  };
  for (const TCase& c : kCases) {
    const TDatabaseArguments arguments = ReadDatabaseArguments(static_cast<int>(c.argv.size()), c.argv.data());
    EXPECT_EQ(arguments.database, c.database) << c.argv.size();
    EXPECT_EQ(arguments.table, c.table) << c.argv.size();
  }
}

TEST(BenchInputs, ThePhoneMessageTableLosesEverySecondMessage) {
  const ScopedTempFolder folder("tl_phone_");
  TFixtureOptions options;
  options.rows = 400;
  const TFixtureBuild build = WriteFixtureDatabase("sms-phone", folder.Path() + "sms.db", options);
  const TFixtureRecipe recipe = FindFixtureSchema("sms-phone")->make(options);
  ASSERT_EQ(build.rows.size(), 400u);
  int deleted = 0;
  for (const TFixtureRow& row : build.rows) {
    EXPECT_EQ(row.deleted, row.number % 2 == 1) << row.number;
    deleted += row.deleted ? 1 : 0;
    const std::vector<std::string> names = recipe.column_names(row.number);
    const auto column = [&](const char* name) {
      return row.values[static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin())];
    };
    EXPECT_EQ(names.size(), 51u);
    EXPECT_EQ(std::get<std::string>(column("guid")).size(), 36u);
    // The text after its marker: 20 to 200 characters, or the attachment's placeholder.
    const std::string text = std::get<std::string>(column("text"));
    const std::size_t words = text.size() - row.marker.size() - 1;
    EXPECT_TRUE(text == row.marker + " \xEF\xBF\xBC" || (words >= 20 && words <= 200)) << text;
  }
  EXPECT_EQ(deleted, 200);
}
