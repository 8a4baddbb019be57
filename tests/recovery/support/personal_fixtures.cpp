/*
 * Hands out fixture databases with their oracles and finds row markers in text. PersonalFixture
 * reuses the files on disk or builds them, and caches the outcome for the life of the program;
 * BuildPersonalFixture builds at a given path without caching.
 */
#include "tests/recovery/support/personal_fixtures.h"

#include <map>
#include <mutex>

#include "platform/base/files.h"
#include "tests/support/test_support.h"
#include "tools/fixturegen/schemas.h"

const TPersonalFixture& PersonalFixture(const std::string& schema) {
  static std::mutex lock;
  static std::map<std::string, TPersonalFixture> fixtures;
  // Held while building too, so two threads cannot write the same files at once.
  const std::lock_guard<std::mutex> guard(lock);
  const auto it = fixtures.find(schema);
  if (it != fixtures.end()) return it->second;
  TPersonalFixture fixture;
  fixture.path = TestBinDir() + "fixtures/" + schema + ".db";
  const std::string oracle_path = TestBinDir() + "fixtures/" + schema + ".oracle.json";
  if (!FileExists(fixture.path) || !FileExists(oracle_path)) {
    ForceDirectories(TestBinDir() + "fixtures");
    const TFixtureSchema* known = FindFixtureSchema(schema);
    if (known == nullptr) throw std::runtime_error("no fixture schema " + schema);
    const TFixtureRecipe recipe = known->make({});
    WriteOracle(ComputeOracle(recipe, BuildFixture(recipe, fixture.path)), oracle_path);
  }
  fixture.oracle = ReadOracle(oracle_path);
  // Map entries stay in place when others are added, so references already returned remain valid.
  return fixtures.emplace(schema, std::move(fixture)).first->second;
}

TPersonalFixture BuildPersonalFixture(const TFixtureRecipe& recipe, const std::string& path) {
  TPersonalFixture fixture;
  fixture.path = path;
  fixture.oracle = ComputeOracle(recipe, BuildFixture(recipe, path));
  return fixture;
}

TFoundMarker FindMarker(std::string_view text, std::string_view tag) {
  const std::string key = std::string(tag) + "#";
  // Starts at 1 so that a letter can stand before the tag. In "x Dsms#000123" with tag "sms" the
  // key is at 3, the letter at 2 and the digits at 7, giving 'D' and 123.
  for (std::size_t at = text.find(key, 1); at != std::string_view::npos; at = text.find(key, at + 1)) {
    const char letter = text[at - 1];
    const std::size_t digits = at + key.size();
    if ((letter != 'L' && letter != 'D') || digits + 6 > text.size()) continue;
    int number = 0;
    bool ok = true;
    for (std::size_t i = digits; i < digits + 6; ++i) {
      if (text[i] < '0' || text[i] > '9') ok = false;
      number = number * 10 + (text[i] - '0');
    }
    if (ok) return {letter, number, std::string(text.substr(at - 1, 1 + key.size() + 6))};
  }
  return {};
}
