/*
 * Provides fixture databases together with the values their rows were inserted with, so tests can
 * check what a parser recovers. TableFixture first tries the files already written and otherwise
 * builds a database in a temporary folder, caching either outcome. Row numbers tie the parts
 * together: row n is the same row in build.rows, oracle.rows and the column names cached for it.
 */
#include "tests/recovery/support/table_fixtures.h"

#include <map>
#include <memory>
#include <mutex>

#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "tests/support/test_support.h"

namespace {

const std::string& FixtureFolder() {
  // Static, so the folder lasts until the program ends and the paths handed out stay usable.
  static const ScopedTempFolder folder("tl_fixtures_");
  return folder.Path();
}

}  // namespace

// The name alone decides the file, so give each variant its own; TableFixture uses the schema's
// name for the default one.
TTableFixture MakeTableFixture(const std::string& schema, const TFixtureOptions& options, const std::string& name) {
  TTableFixture fixture;
  fixture.schema = schema;
  fixture.path = FixtureFolder() + name + ".db";
  const TFixtureSchema* found = FindFixtureSchema(schema);
  if (found == nullptr) throw std::invalid_argument("no schema " + schema);
  fixture.recipe = found->make(options);
  // The oracle is computed from this build's result, so the build has to come first.
  fixture.build = BuildSchemaFixture(*found, fixture.recipe, fixture.path, options);
  fixture.oracle = ComputeOracle(fixture.recipe, fixture.build);
  return fixture;
}

namespace {

// The database and oracle that the fixture step of the test run wrote (fixturegen), with the
// rows' values made again by the schema (they depend on the row number and marker only).
std::unique_ptr<TTableFixture> LoadWritten(const std::string& schema) {
  // The values of a history's rows are not those its recipe makes alone: it is built here.
  if (FindFixtureSchema(schema)->build) return nullptr;
  const std::string path = TestBinDir() + "fixtures/" + schema + ".db";
  const std::string oracle_path = TestBinDir() + "fixtures/" + schema + ".oracle.json";
  if (!FileExists(path) || !FileExists(oracle_path)) return nullptr;
  auto fixture = std::make_unique<TTableFixture>();
  fixture->schema = schema;
  fixture->path = path;
  fixture->recipe = FindFixtureSchema(schema)->make({});
  fixture->oracle = ReadOracle(oracle_path);
  fixture->build.path = path;
  for (std::size_t n = 0; n < fixture->oracle.rows.size(); ++n) {
    const TOracleRow& o = fixture->oracle.rows[n];
    TFixtureRow row;
    row.number = static_cast<int>(n);
    row.row_id = o.row_id;
    row.marker = o.marker;
    row.deleted = o.deleted;
    // Only the oracle is read from disk. Its row order gives the number, and number and marker are
    // enough to make the values again.
    row.values = fixture->recipe.make_row(row.number, row.marker);
    fixture->build.rows.push_back(std::move(row));
  }
  return fixture;
}

}  // namespace

const TTableFixture& TableFixture(const std::string& schema) {
  static std::mutex lock;
  static std::map<std::string, std::unique_ptr<TTableFixture>> fixtures;
  std::lock_guard guard(lock);
  // If making the fixture throws, the slot stays empty and the next call tries again. The pointer
  // keeps the fixture at one address for the references returned.
  auto& slot = fixtures[schema];
  if (!slot) slot = LoadWritten(schema);
  if (!slot) slot = std::make_unique<TTableFixture>(MakeTableFixture(schema, {}, schema));
  return *slot;
}

// The layout can differ from row to row, so names are asked for by row and kept. Though const,
// this fills names_ without a lock, so threads must not query one fixture at the same time. A row
// number out of range throws.
const std::vector<std::string>& TTableFixture::NamesOf(int n) const {
  if (names_.size() != build.rows.size()) names_.assign(build.rows.size(), {});
  std::vector<std::string>& names = names_.at(static_cast<std::size_t>(n));
  if (names.empty()) names = recipe.column_names(n);
  return names;
}

TFixtureValue TTableFixture::Value(int n, const std::string& column) const {
  const std::vector<std::string>& names = NamesOf(n);
  const TFixtureRow& row = build.rows.at(static_cast<std::size_t>(n));
  // Stops at the shorter list: with 10 names but 8 values, the last two columns read as NULL.
  for (std::size_t i = 0; i < names.size() && i < row.values.size(); ++i)
    if (names[i] == column) return row.values[i];
  return {};
}

// Converts between number kinds, dropping the fraction (3.9 gives 3). Texts and blobs give 0, the
// same as NULL; use IsNull to tell a stored 0 apart.
std::int64_t TTableFixture::Integer(int n, const std::string& column) const {
  const TFixtureValue value = Value(n, column);
  if (const auto* i = std::get_if<std::int64_t>(&value)) return *i;
  if (const auto* d = std::get_if<double>(&value)) return static_cast<std::int64_t>(*d);
  return 0;
}

double TTableFixture::Real(int n, const std::string& column) const {
  const TFixtureValue value = Value(n, column);
  if (const auto* i = std::get_if<std::int64_t>(&value)) return static_cast<double>(*i);
  if (const auto* d = std::get_if<double>(&value)) return *d;
  return 0;
}

std::string TTableFixture::Text(int n, const std::string& column) const {
  const TFixtureValue value = Value(n, column);
  if (const auto* s = std::get_if<std::string>(&value)) return *s;
  if (const auto* b = std::get_if<TFixtureBlob>(&value)) return std::string(b->begin(), b->end());
  return {};
}

// Also true for a column the row's layout does not have.
bool TTableFixture::IsNull(int n, const std::string& column) const {
  return std::holds_alternative<std::monostate>(Value(n, column));
}

std::size_t TTableFixture::ColumnCount(int n) const {
  return build.rows.at(static_cast<std::size_t>(n)).values.size();
}

std::optional<int> TTableFixture::RowOfText(const std::string& text) const {
  const std::string key = recipe.tag + "#";
  // The marker must open the text. For tag "sms" the key is "sms#", so at least 1 + 4 + 6 = 11
  // characters are needed.
  if (text.size() < 1 + key.size() + 6 || (text[0] != 'L' && text[0] != 'D') || text.compare(1, key.size(), key) != 0)
    return std::nullopt;
  int n = 0;
  for (std::size_t i = 1 + key.size(); i < 1 + key.size() + 6; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    n = n * 10 + (text[i] - '0');
  }
  // The whole marker is compared, letter included, so a text with "L" does not match a row marked
  // "D" under the same number.
  if (n >= static_cast<int>(build.rows.size()) ||
      build.rows[static_cast<std::size_t>(n)].marker != text.substr(0, 1 + key.size() + 6))
    return std::nullopt;
  return n;
}

std::vector<int> TTableFixture::IntactDeletedRows() const {
  std::vector<int> rows;
  for (std::size_t n = 0; n < oracle.rows.size(); ++n)
    if (oracle.rows[n].deleted && oracle.rows[n].record_intact) rows.push_back(static_cast<int>(n));
  return rows;
}

// Takes in rows without their head, so a test that needs row ids should use IntactDeletedRows.
std::vector<int> TTableFixture::SurvivingDeletedRows() const {
  std::vector<int> rows;
  for (std::size_t n = 0; n < oracle.rows.size(); ++n)
    if (oracle.rows[n].deleted && (oracle.rows[n].record_intact || oracle.rows[n].head_lost))
      rows.push_back(static_cast<int>(n));
  return rows;
}

std::string TTableFixture::SurvivalArea(int n) const {
  const TOracleRow& row = oracle.rows.at(static_cast<std::size_t>(n));
  return row.head_lost ? row.record_area + " without its head" : row.record_area;
}
