#pragma once
// The fixture databases of the table parsers, each built once per test program in a private
// temporary folder, with the rows as inserted and the oracle of what survived.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/fixturegen/fixture_oracle.h"
#include "tools/fixturegen/schemas.h"

struct TTableFixture {
  std::string schema;
  std::string path;
  TFixtureRecipe recipe;
  TFixtureBuild build;
  TFixtureOracle oracle;

  // The value row n was inserted with in the named column; NULL when its layout has none.
  TFixtureValue Value(int n, const std::string& column) const;
  std::int64_t Integer(int n, const std::string& column) const;  // NULL: 0; a double truncated
  double Real(int n, const std::string& column) const;
  std::string Text(int n, const std::string& column) const;  // a blob's bytes as text
  bool IsNull(int n, const std::string& column) const;
  // How many columns row n was written with.
  std::size_t ColumnCount(int n) const;
  // The row whose marker a text starts with ("Dsms#000123 ..."), or nullopt.
  std::optional<int> RowOfText(const std::string& text) const;
  // The deleted rows whose record survived whole.
  std::vector<int> IntactDeletedRows() const;
  // Those and the deleted rows whose record survived but for its head, which a freeblock's
  // header took (their row ids are gone).
  std::vector<int> SurvivingDeletedRows() const;
  // Where the oracle found a surviving row: its area, and for a record without its head
  // "<area> without its head".
  std::string SurvivalArea(int n) const;

 private:
  const std::vector<std::string>& NamesOf(int n) const;
  mutable std::vector<std::vector<std::string>> names_;  // column names by row, made when asked
};

const TTableFixture& TableFixture(const std::string& schema);
// A database of a schema with other options (not cached), in the private temporary folder.
TTableFixture MakeTableFixture(const std::string& schema, const TFixtureOptions& options, const std::string& name);
