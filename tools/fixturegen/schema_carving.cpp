// A generic table for the carving engine: an INTEGER PRIMARY KEY (stored as NULL), a guid of
// 36 characters (so its header starts 0x00 0x55, like the message table's), the marker, an
// integer of every width, a real, a text body, a blob and the marker again at the end (which
// lands on an overflow page for big rows).
#include <random>

#include "tools/fixturegen/fixture_text.h"
#include "tools/fixturegen/schemas.h"

namespace {

TFixtureRecipe ItemsFixture(const TFixtureOptions& options, int rows, int body_min, int body_spread, int big_every) {
  TFixtureRecipe recipe;
  recipe.table = "items";
  recipe.tag = "items";
  recipe.setup_sql = {
      "CREATE TABLE items(id INTEGER PRIMARY KEY, guid TEXT, marker TEXT, kind INTEGER, amount REAL, body TEXT, "
      "data BLOB, tail TEXT)",
      "CREATE TABLE other(id INTEGER PRIMARY KEY, note TEXT)"};
  recipe.row_count = options.rows > 0 ? options.rows : rows;
  recipe.page_size = options.page_size > 0 ? options.page_size : 4096;
  recipe.seed = options.seed;
  const std::uint64_t seed = options.seed;
  const int page_size = recipe.page_size;
  recipe.is_big = [big_every](int n) { return big_every > 0 && n % big_every == big_every / 2; };
  recipe.make_row = [=, is_big = recipe.is_big](int n, const std::string& marker) {
    std::mt19937_64 random(seed * 1000003 + static_cast<std::uint64_t>(n));
    static constexpr std::int64_t kKinds[] = {0, 1, -7, 300, -70000, 9000000, 3000000000LL, -5000000000000LL,
                                              4611686018427387904LL};
    const std::size_t body_length = is_big(n) ? static_cast<std::size_t>(page_size) + page_size / 2
                                              : static_cast<std::size_t>(body_min + random() % body_spread);
    TFixtureBlob data(8 + random() % 24);
    for (auto& b : data) b = static_cast<std::uint8_t>(random());
    return std::vector<TFixtureValue>{std::monostate{},
                                      FixtureGuid(random),
                                      marker,
                                      kKinds[n % 9],
                                      n * 1.25 + 0.5,
                                      FixtureWords(random, body_length),
                                      data,
                                      marker};
  };
  recipe.before_row = [](TFixtureDb& db, int n) {
    if (n % 40 == 20) db.Insert("other", {std::monostate{}, "note " + std::to_string(n) + std::string(200, 'x')});
  };
  return recipe;
}

}  // namespace

TFixtureRecipe CarvingFixture(const TFixtureOptions& options) {
  TFixtureRecipe recipe = ItemsFixture(options, 1500, 120, 300, 37);
  recipe.plan.gap_pages = 8;
  recipe.plan.freeblock_pages = 8;
  recipe.plan.freelist_pages = 6;
  recipe.plan.overflow_rows = true;
  recipe.plan.scatter_percent = 10;
  return recipe;
}

TFixtureRecipe CarvingBenchFixture(const TFixtureOptions& options) {
  TFixtureRecipe recipe = ItemsFixture(options, 200000, 700, 400, 0);
  recipe.plan.gap_pages = 50;
  recipe.plan.freeblock_pages = 50;
  recipe.plan.freelist_pages = 50;
  recipe.plan.scatter_percent = 50;
  return recipe;
}
