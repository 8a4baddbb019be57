// The call-history databases: table "call" of call_history.db (iOS 7, 14 columns), and table
// ZCALLRECORD of CallHistory.storedata, 17 columns on iOS 8 and 18 from iOS 9 on. The upgrade
// to iOS 9 rebuilt ZCALLRECORD (the address moved to the end as a blob, a location column came
// in), so the iOS 9 database keeps the iOS 8 records deleted before it in the pages of the old
// table. The marker is the caller's name; each call has an address of its own.
#include <algorithm>
#include <map>
#include <random>

#include "tools/fixturegen/fixture_layout.h"
#include "tools/fixturegen/fixture_text.h"
#include "tools/fixturegen/schemas.h"

namespace {

const TFixtureLayout& CallLayout() {
  static const TFixtureLayout layout = {
      {"ROWID", "INTEGER PRIMARY KEY AUTOINCREMENT"},
      {"address", "TEXT"},
      {"date", "INTEGER"},
      {"duration", "INTEGER"},
      {"flags", "INTEGER"},
      {"id", "INTEGER"},
      {"name", "TEXT"},
      {"country_code", "TEXT"},
      {"network_code", "TEXT"},
      {"read", "INTEGER"},
      {"assisted", "INTEGER"},
      {"face_time_data", "BLOB"},
      {"originalAddress", "TEXT"},
      {"answered", "INTEGER"},
  };
  return layout;
}

const TFixtureLayout& Record8() {
  static const TFixtureLayout layout = {
      {"Z_PK", "INTEGER PRIMARY KEY"},
      {"Z_ENT", "INTEGER"},
      {"Z_OPT", "INTEGER"},
      {"ZANSWERED", "INTEGER"},
      {"ZCALLTYPE", "INTEGER"},
      {"ZDISCONNECTED_CAUSE", "INTEGER"},
      {"ZFACE_TIME_DATA", "INTEGER"},
      {"ZNUMBER_AVAILABILITY", "INTEGER"},
      {"ZORIGINATED", "INTEGER"},
      {"ZREAD", "INTEGER"},
      {"ZDATE", "TIMESTAMP"},
      {"ZDURATION", "FLOAT"},
      {"ZADDRESS", "VARCHAR"},
      {"ZDEVICE_ID", "VARCHAR"},
      {"ZISO_COUNTRY_CODE", "VARCHAR"},
      {"ZNAME", "VARCHAR"},
      {"ZUNIQUE_ID", "VARCHAR"},
  };
  return layout;
}

// iOS 9: the address leaves the texts for a blob at the end; the location comes in.
const TFixtureLayout& Record9() {
  static const TFixtureLayout layout = [] {
    TFixtureLayout l = Record8();
    std::erase_if(l, [](const TFixtureColumn& c) { return c.name == "ZADDRESS"; });
    const auto name = std::find_if(l.begin(), l.end(), [](const TFixtureColumn& c) { return c.name == "ZNAME"; });
    l.insert(name, {"ZLOCATION", "VARCHAR"});
    l.push_back({"ZADDRESS", "BLOB"});
    return l;
  }();
  return layout;
}

std::string Address(int n) {
  return "+4930" + std::to_string(1000000 + n);
}

void SetPlan(TFixtureRecipe& recipe, const TFixtureOptions& options) {
  recipe.row_count = options.rows > 0 ? options.rows : 2400;
  recipe.page_size = options.page_size > 0 ? options.page_size : 4096;
  recipe.seed = options.seed;
  recipe.plan.gap_pages = 6;
  recipe.plan.freeblock_pages = 6;
  recipe.plan.freelist_pages = 4;
  recipe.plan.scatter_percent = 10;
}

}  // namespace

TFixtureRecipe CallsFixture7(const TFixtureOptions& options) {
  TFixtureRecipe recipe;
  recipe.table = "call";
  recipe.tag = "call";
  SetPlan(recipe, options);
  recipe.setup_sql = {CreateTableSql("call", CallLayout())};
  recipe.column_names = [](int) { return ColumnNames(CallLayout()); };
  recipe.make_row = [](int n, const std::string& marker) {
    std::map<std::string, TFixtureValue> v = {
        {"address", Address(n)},
        {"date", std::int64_t{1370000000 + static_cast<std::int64_t>(n) * 900}},
        {"duration", std::int64_t{n % 4 == 0 ? 0 : 30 + n % 300}},
        {"flags", std::int64_t{n % 2 == 0 ? 4 : 5}},
        {"id", std::int64_t{-1}},
        {"name", marker},
        {"country_code", std::string("262")},
        {"network_code", std::string("01")},
        {"read", std::int64_t{1}},
        {"assisted", std::int64_t{0}},
        {"originalAddress", Address(n)},
        {"answered", std::int64_t{n % 3 != 0 ? 1 : 0}},
    };
    return ValuesInLayout(CallLayout(), v);
  };
  // Some of the first calls keep only their address and the caller's name (no country, no
  // original address).
  ShortenRows(recipe, [](int n) { return n < 120 && n % 4 == 2; }, {"address"});
  return recipe;
}

namespace {

TFixtureRecipe RecordRecipe(const TFixtureOptions& options, bool upgraded) {
  TFixtureRecipe recipe;
  recipe.table = "ZCALLRECORD";
  recipe.tag = "call";
  SetPlan(recipe, options);
  const int switch_row = upgraded ? recipe.row_count * 9 / 10 : recipe.row_count;
  recipe.setup_sql = {CreateTableSql("ZCALLRECORD", Record8()),
                      "CREATE TABLE Z_PRIMARYKEY (Z_ENT INTEGER PRIMARY KEY, Z_NAME VARCHAR, Z_SUPER INTEGER, "
                      "Z_MAX INTEGER)",
                      "INSERT INTO Z_PRIMARYKEY VALUES(2, 'CallRecord', 0, 0)"};
  recipe.column_names = [switch_row](int n) { return ColumnNames(n < switch_row ? Record8() : Record9()); };
  // Every third iOS 8 call goes before the upgrade.
  recipe.delete_before = [switch_row](int n) { return n < switch_row && n % 3 == 1 ? switch_row : -1; };
  recipe.before_row = [switch_row](TFixtureDb& db, int n) {
    if (n != switch_row) return;
    for (const std::string& sql :
         RebuildTableSql("ZCALLRECORD", Record8(), Record9(), {{"ZADDRESS", "CAST(ZADDRESS AS BLOB)"}}))
      db.Exec(sql);
  };
  const std::uint64_t seed = options.seed;
  recipe.make_row = [switch_row, seed](int n, const std::string& marker) {
    std::mt19937_64 random(seed * 1000003 + static_cast<std::uint64_t>(n));
    const double date = 420000000.0 + n * 900.0 + (n % 3 == 0 ? 0.0 : 0.375);
    const bool upgraded_row = n >= switch_row;
    std::map<std::string, TFixtureValue> v = {
        {"Z_PK", std::int64_t{n + 1}},  // from Z_PRIMARYKEY: never used again
        {"Z_ENT", std::int64_t{2}},
        {"Z_OPT", std::int64_t{1 + n % 3}},
        {"ZANSWERED", std::int64_t{n % 3 != 0 ? 1 : 0}},
        {"ZCALLTYPE", std::int64_t{1}},
        {"ZDISCONNECTED_CAUSE", std::int64_t{0}},
        {"ZNUMBER_AVAILABILITY", std::int64_t{0}},
        {"ZORIGINATED", std::int64_t{n % 2}},
        {"ZREAD", std::int64_t{1}},
        // A call without date now and then (older databases have them).
        {"ZDATE", n % 97 == 50 ? TFixtureValue{} : StoredNumber(date)},
        {"ZDURATION", StoredNumber(n % 5 == 0 ? 0.0 : 12.5 + n % 400)},
        {"ZISO_COUNTRY_CODE", std::string("de")},
        {"ZNAME", marker},
        {"ZUNIQUE_ID", FixtureGuid(random)},
    };
    if (upgraded_row) {
      const std::string address = Address(n);
      v["ZADDRESS"] = TFixtureBlob(address.begin(), address.end());
      v["ZLOCATION"] = std::string("Germany");
    } else {
      v["ZADDRESS"] = Address(n);
    }
    return ValuesInLayout(upgraded_row ? Record9() : Record8(), v);
  };
  // Some of the first calls have no unique id and no country.
  ShortenRows(recipe, [](int n) { return n < 120 && n % 4 == 2; }, {"ZADDRESS"});
  return recipe;
}

}  // namespace

TFixtureRecipe CallsFixture8(const TFixtureOptions& options) {
  return RecordRecipe(options, false);
}
TFixtureRecipe CallsFixture9(const TFixtureOptions& options) {
  return RecordRecipe(options, true);
}
