#pragma once
// The fixture databases of the notes, contacts and Safari sources: written by the fixture step
// of the test run (fixturegen <schema> bin/fixtures/<schema>.db), made here when a test runs
// on its own.
#include <string>
#include <string_view>
#include <vector>

#include "tools/fixturegen/fixture_oracle.h"

struct TPersonalFixture {
  std::string path;
  TFixtureOracle oracle;
};

// The fixture of a fixturegen schema ("notes", "addressbook" ...).
const TPersonalFixture& PersonalFixture(const std::string& schema);

// A fixture built now into `folder` (for variants the fixture step does not make).
TPersonalFixture BuildPersonalFixture(const TFixtureRecipe& recipe, const std::string& path);

// A marker of the tag in the text: its letter ('L' or 'D') and row number; number -1 when
// the text holds none.
struct TFoundMarker {
  char letter = 0;
  int number = -1;
  std::string text;
};
TFoundMarker FindMarker(std::string_view text, std::string_view tag);
