#include "tools/fixturegen/fixture_build.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <stdexcept>

namespace {

struct TLeaf {
  std::uint32_t page = 0;
  int first_row = 0;  // index into the rows in row id order
  int count = 0;
};

void InsertRows(TFixtureDb& db, const TFixtureRecipe& recipe, std::vector<TFixtureRow>& rows) {
  db.Begin();
  for (const std::string& sql : recipe.setup_sql) db.Exec(sql);
  for (TFixtureRow& row : rows) {
    if (recipe.before_row) recipe.before_row(db, row.number);
    row.values = recipe.make_row(row.number, row.marker);
    row.row_id = db.Insert(recipe.table, row.values);
  }
  db.Commit();
}

std::vector<TLeaf> ReadLeaves(TFixtureDb& db, const std::string& table, int row_count) {
  std::vector<TLeaf> leaves;
  TFixtureStatement statement(db.Handle(),
                              "SELECT pageno, ncell FROM dbstat WHERE name=?1 AND pagetype='leaf' ORDER BY path");
  statement.Bind(1, table);
  int next = 0;
  while (statement.Step()) {
    TLeaf leaf{static_cast<std::uint32_t>(statement.ColumnInt(0)), next, static_cast<int>(statement.ColumnInt(1))};
    next += leaf.count;
    leaves.push_back(leaf);
  }
  if (next != row_count) throw std::runtime_error("the leaves of " + table + " do not hold every row");
  return leaves;
}

std::set<std::uint32_t> ReadOverflowPages(TFixtureDb& db, const std::string& table) {
  std::set<std::uint32_t> pages;
  TFixtureStatement statement(db.Handle(), "SELECT pageno FROM dbstat WHERE name=?1 AND pagetype='overflow'");
  statement.Bind(1, table);
  while (statement.Step()) pages.insert(static_cast<std::uint32_t>(statement.ColumnInt(0)));
  return pages;
}

// Marks the rows to delete and returns them in the order of deletion.
std::vector<int> PlanDeletions(const TFixtureRecipe& recipe, const std::vector<TLeaf>& leaves,
                               std::vector<TFixtureRow>& rows) {
  const TDeletionPlan& plan = recipe.plan;
  const int count = static_cast<int>(leaves.size());
  std::vector<bool> taken(static_cast<std::size_t>(count), false);
  // A planned leaf keeps a margin of untouched leaves, so that rebalancing after one kind of
  // deletion does not rebuild the pages of another.
  const auto take = [&](int leaf, int margin) {
    for (int i = std::max(0, leaf - margin); i <= std::min(count - 1, leaf + margin); ++i)
      taken[static_cast<std::size_t>(i)] = true;
  };
  const auto is_free = [&](int leaf) { return leaf >= 0 && leaf < count && !taken[static_cast<std::size_t>(leaf)]; };
  std::vector<int> freeblock_rows, gap_rows, overflow_rows, scatter_rows, freelist_rows;
  const auto mark = [&](int row, TPlannedArea area, std::vector<int>& list) {
    if (rows[static_cast<std::size_t>(row)].deleted) return;
    rows[static_cast<std::size_t>(row)].deleted = true;
    rows[static_cast<std::size_t>(row)].planned = area;
    list.push_back(row);
  };

  if (plan.freelist_pages > 0 && count > plan.freelist_pages + 4) {
    const int first = count / 2 - plan.freelist_pages / 2;
    for (int leaf = first; leaf < first + plan.freelist_pages; ++leaf) {
      take(leaf, 2);
      const TLeaf& l = leaves[static_cast<std::size_t>(leaf)];
      for (int r = l.first_row; r < l.first_row + l.count; ++r) mark(r, TPlannedArea::Freelist, freelist_rows);
    }
    // Rows with overflow pages go last, so that the first page freed is a leaf, not one of
    // their overflow pages.
    if (recipe.is_big)
      std::stable_partition(freelist_rows.begin(), freelist_rows.end(),
                            [&](int row) { return !recipe.is_big(rows[static_cast<std::size_t>(row)].number); });
  }
  int made = 0;
  for (int leaf = 1; leaf < count && made < plan.gap_pages; ++leaf) {
    const TLeaf& l = leaves[static_cast<std::size_t>(leaf)];
    if (!is_free(leaf) || l.count < 4) continue;
    take(leaf, 1);
    ++made;
    // The row of the highest id sits at the start of the cell content: deleting it (and then
    // the one before) moves that start instead of making a freeblock.
    mark(l.first_row + l.count - 1, TPlannedArea::Gap, gap_rows);
    mark(l.first_row + l.count - 2, TPlannedArea::Gap, gap_rows);
  }
  made = 0;
  for (int leaf = count - 2; leaf > 0 && made < plan.freeblock_pages; --leaf) {
    const TLeaf& l = leaves[static_cast<std::size_t>(leaf)];
    if (!is_free(leaf) || l.count < 6) continue;
    take(leaf, 1);
    ++made;
    mark(l.first_row + l.count / 2, TPlannedArea::Freeblock, freeblock_rows);
    mark(l.first_row + l.count / 2 - 2, TPlannedArea::Freeblock, freeblock_rows);
  }
  if (plan.overflow_rows && recipe.is_big) {
    bool next_goes = true;
    for (int leaf = 0; leaf < count; ++leaf) {
      const TLeaf& l = leaves[static_cast<std::size_t>(leaf)];
      if (!is_free(leaf)) continue;
      for (int r = l.first_row; r < l.first_row + l.count; ++r) {
        if (!recipe.is_big(rows[static_cast<std::size_t>(r)].number)) continue;
        if (next_goes) mark(r, TPlannedArea::Overflow, overflow_rows);
        next_goes = !next_goes;
      }
    }
  }
  if (plan.scatter_percent > 0) {
    std::mt19937_64 random(recipe.seed);
    std::uniform_int_distribution<int> run_length(1, 12);
    std::uniform_int_distribution<int> percent(0, 99);
    int run = 0;
    bool deleting = false;
    for (int leaf = 0; leaf < count; ++leaf) {
      if (!is_free(leaf)) continue;
      const TLeaf& l = leaves[static_cast<std::size_t>(leaf)];
      for (int r = l.first_row; r < l.first_row + l.count; ++r) {
        if (run == 0) {
          deleting = percent(random) < plan.scatter_percent;
          run = run_length(random);
        }
        --run;
        if (deleting) mark(r, TPlannedArea::Scatter, scatter_rows);
      }
    }
  }
  // The emptied leaves go first: the first page freed becomes the freelist's trunk, and its
  // tail keeps the cells it held.
  std::vector<int> order = freelist_rows;
  std::sort(gap_rows.rbegin(), gap_rows.rend());
  for (const auto* list : {&freeblock_rows, &gap_rows, &overflow_rows, &scatter_rows})
    order.insert(order.end(), list->begin(), list->end());
  return order;
}

}  // namespace

const char* PlannedAreaName(TPlannedArea area) {
  switch (area) {
    case TPlannedArea::Gap: return "gap";
    case TPlannedArea::Freeblock: return "freeblock";
    case TPlannedArea::Freelist: return "freelist";
    case TPlannedArea::Overflow: return "overflow";
    case TPlannedArea::Scatter: return "scatter";
    case TPlannedArea::None: break;
  }
  return "";
}

std::string MakeMarker(bool live, std::string_view tag, int number) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%06d", number);
  return std::string(live ? "L" : "D") + std::string(tag) + "#" + digits;
}

namespace {
TFixtureBuild BuildFixtureAt(const TFixtureRecipe& recipe, const std::string& path);
}  // namespace

TFixtureBuild BuildFixture(const TFixtureRecipe& recipe, const std::string& path) {
  // Built under a name of its own and renamed into place at the end, so test programs that
  // make the same fixture at the same time never write into (or delete) each other's file.
  const std::string work = path + ".building-" + std::to_string(getpid()) + "-" + std::to_string(std::random_device()());
  TFixtureBuild build = BuildFixtureAt(recipe, work);
  if (std::rename(work.c_str(), path.c_str()) != 0) {
    std::remove(work.c_str());
    throw std::runtime_error("cannot move the fixture into place: " + path);
  }
  build.path = path;
  return build;
}

namespace {
TFixtureBuild BuildFixtureAt(const TFixtureRecipe& recipe, const std::string& path) {
  TFixtureBuild build;
  build.path = path;
  build.rows.resize(static_cast<std::size_t>(recipe.row_count));
  for (int n = 0; n < recipe.row_count; ++n) {
    build.rows[static_cast<std::size_t>(n)].number = n;
    build.rows[static_cast<std::size_t>(n)].marker = MakeMarker(true, recipe.tag, n);
  }
  std::vector<int> order;
  {
    // First build: every row live, to learn which leaf holds which row.
    TFixtureDb db(path, recipe.page_size);
    InsertRows(db, recipe, build.rows);
    std::vector<TFixtureRow*> by_id;
    for (TFixtureRow& row : build.rows) by_id.push_back(&row);
    std::sort(by_id.begin(), by_id.end(), [](auto* a, auto* b) { return a->row_id < b->row_id; });
    std::vector<TFixtureRow> sorted;
    for (TFixtureRow* row : by_id) sorted.push_back(*row);
    order = PlanDeletions(recipe, ReadLeaves(db, recipe.table, recipe.row_count), sorted);
    for (int& index : order) index = sorted[static_cast<std::size_t>(index)].number;
    for (const TFixtureRow& row : sorted) {
      TFixtureRow& target = build.rows[static_cast<std::size_t>(row.number)];
      target.deleted = row.deleted;
      target.planned = row.planned;
      target.marker = MakeMarker(!row.deleted, recipe.tag, row.number);
    }
  }
  // Second build: the same layout with the final markers, then the deletions.
  TFixtureDb db(path, recipe.page_size);
  InsertRows(db, recipe, build.rows);
  build.overflow_pages = ReadOverflowPages(db, recipe.table);
  db.Begin();
  for (const int number : order) db.DeleteRow(recipe.table, build.rows[static_cast<std::size_t>(number)].row_id);
  if (recipe.after_deletions) recipe.after_deletions(db, build.rows);
  db.Commit();
  db.Close();
  return build;
}
}  // namespace
