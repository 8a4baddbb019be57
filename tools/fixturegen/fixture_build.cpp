/*
 * Builds SQLite files with rows deleted in planned places, and keeps for each deleted row the
 * record bytes it had on disk. The work is done twice: a first build with the rows still in place
 * shows through dbstat which leaf holds which row, and a plan is made from that. A second build
 * inserts the same rows with their final markers and then carries the plan out in one transaction.
 * This holds only if both builds lay out their pages alike, so a recipe's callbacks must give the
 * same rows each time, apart from the marker's first letter.
 */
#include "tools/fixturegen/fixture_build.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>

namespace {

// One leaf page of the table and the slice of rows it holds: `first_row` up to, but not including,
// `first_row + count`.
struct TLeaf {
  std::uint32_t page = 0;
  int first_row = 0;  // index into the rows in row id order
  int count = 0;
};

// SQLite stores its integers big-endian. There is no bounds check here, so the caller must know
// that the bytes exist.
std::uint32_t Read16(const std::string& bytes, std::size_t offset) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset])) << 8) |
         static_cast<unsigned char>(bytes[offset + 1]);
}

std::uint32_t Read32(const std::string& bytes, std::size_t offset) {
  return (Read16(bytes, offset) << 16) | Read16(bytes, offset + 2);
}

// Seven bits a byte, high bit set while more follow; a ninth byte gives all its eight bits. Bytes
// 81 00 (hex) give 1 * 128 + 0 = 128. `offset` is left just after the varint, so that calls can be
// chained along a cell.
std::uint64_t ReadVarint(const std::string& bytes, std::size_t& offset) {
  std::uint64_t value = 0;
  for (int i = 0; i < 9 && offset < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[offset++]);
    if (i == 8) return (value << 8) | byte;
    value = (value << 7) | (byte & 0x7F);
    if ((byte & 0x80) == 0) break;
  }
  return value;
}

// How much of a payload stays in the leaf cell; the rest goes to overflow pages. With 4096 usable
// bytes the limits are 4061 and 489: a payload of 5000 keeps 489 + 4511 % 4092 = 908 bytes, and
// the other 4092 fill exactly one overflow page. A payload of 4062 would come to 4062, over the
// limit, and so keeps 489.
std::int64_t LocalPayloadSize(std::int64_t payload, std::int64_t usable) {
  const std::int64_t max_local = usable - 35;
  if (payload <= max_local) return payload;
  const std::int64_t min_local = ((usable - 12) * 32 / 255) - 23;
  const std::int64_t local = min_local + (payload - min_local) % (usable - 4);
  return local <= max_local ? local : min_local;
}

// The records of the wanted rows of a table as the committed file holds them: the payload of
// each cell, joined with its overflow pages.
void CaptureRecords(TFixtureDb& db, const std::string& table, const std::vector<TFixtureRow*>& wanted) {
  if (wanted.empty()) return;
  std::map<std::int64_t, TFixtureRow*> by_id;
  // The row ids must be set by now, that is, the rows must have been inserted.
  for (TFixtureRow* row : wanted) by_id[row->row_id] = row;
  std::string bytes;
  {
    // The file itself is read, not the connection's view of it, so changes still in an open
    // transaction must not be counted on. Callers commit first.
    std::ifstream in(db.Path(), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    bytes = out.str();
  }
  std::uint32_t page_size = Read16(bytes, 16);
  // The header field has 16 bits and cannot hold 65536; the format writes 1 for it.
  if (page_size == 1) page_size = 65536;
  // Byte 20 of the header is the space reserved at the end of each page, which no cell or overflow
  // content may use.
  const std::int64_t usable = page_size - static_cast<unsigned char>(bytes[20]);
  TFixtureStatement leaves(db.Handle(), "SELECT pageno FROM dbstat WHERE name=?1 AND pagetype='leaf'");
  leaves.Bind(1, table);
  while (leaves.Step()) {
    const auto page = static_cast<std::uint32_t>(leaves.ColumnInt(0));
    const std::size_t base = static_cast<std::size_t>(page - 1) * page_size;
    // Page 1 begins with the 100-byte file header, its b-tree header coming after that. Cell
    // offsets still count from the start of the page, hence `base` and not `header` where the
    // cells are read.
    const std::size_t header = base + (page == 1 ? 100 : 0);
    // 13 marks a leaf of a table b-tree; other pages have cells of another form and are passed
    // over.
    if (header + 8 > bytes.size() || bytes[header] != 13) continue;
    const std::uint32_t cells = Read16(bytes, header + 3);
    for (std::uint32_t i = 0; i < cells; ++i) {
      std::size_t at = base + Read16(bytes, header + 8 + 2 * i);
      // A table leaf cell is the payload size, the row id, then the payload. After both reads `at`
      // stands on the first byte of the record.
      const auto payload = static_cast<std::int64_t>(ReadVarint(bytes, at));
      const auto row_id = static_cast<std::int64_t>(ReadVarint(bytes, at));
      const auto it = by_id.find(row_id);
      if (it == by_id.end()) continue;
      const std::int64_t local = LocalPayloadSize(payload, usable);
      std::vector<std::uint8_t>& record = it->second->record;
      record.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + local));
      // When the payload spills, the four bytes after its local part are the number of the first
      // overflow page.
      std::uint32_t next = local < payload ? Read32(bytes, at + static_cast<std::size_t>(local)) : 0;
      // Each overflow page starts with the number of the next one, 0 in the last. The size test
      // also ends the walk, and `take` keeps the unused tail of the last page out of the record.
      while (next != 0 && static_cast<std::int64_t>(record.size()) < payload) {
        const std::size_t overflow = static_cast<std::size_t>(next - 1) * page_size;
        const std::int64_t take = std::min<std::int64_t>(payload - static_cast<std::int64_t>(record.size()), usable - 4);
        record.insert(record.end(), bytes.begin() + static_cast<std::ptrdiff_t>(overflow + 4),
                      bytes.begin() + static_cast<std::ptrdiff_t>(overflow + 4 + take));
        next = Read32(bytes, overflow);
      }
    }
  }
}


void InsertRows(TFixtureDb& db, const TFixtureRecipe& recipe, std::vector<TFixtureRow>& rows) {
  // The rows deleted early, by the row before which they go.
  std::map<int, std::vector<TFixtureRow*>> early;
  // `delete_before` is asked again only for rows already planned as Early, for which the builder
  // has checked that the answer is a later row of the recipe.
  if (recipe.delete_before)
    for (TFixtureRow& row : rows)
      if (row.planned == TPlannedArea::Early) early[recipe.delete_before(row.number)].push_back(&row);
  db.Begin();
  for (const std::string& sql : recipe.setup_sql) db.Exec(sql);
  for (TFixtureRow& row : rows) {
    if (const auto it = early.find(row.number); it != early.end()) {
      // The open transaction has to end here: the deletion reads the records from the committed
      // file and begins a transaction of its own. The rows to go were inserted in earlier turns of
      // this loop, so their row ids are known.
      db.Commit();
      DeleteFixtureRows(db, recipe.table, it->second);
      db.Begin();
    }
    if (recipe.before_row) recipe.before_row(db, row.number);
    // The marker must be final before this call, as it becomes part of the stored values.
    row.values = recipe.make_row(row.number, row.marker);
    row.row_id = db.Insert(recipe.table, row.values);
    if (recipe.after_row) recipe.after_row(db, row.number, row.row_id);
  }
  db.Commit();
}

std::vector<TLeaf> ReadLeaves(TFixtureDb& db, const std::string& table, int row_count) {
  std::vector<TLeaf> leaves;
  // Ordering by path walks the leaves from left to right, which is row id order, so a running sum
  // of the cell counts gives each leaf its first row. Leaves of 30 and 28 cells start at rows 0
  // and 30.
  TFixtureStatement statement(db.Handle(),
                              "SELECT pageno, ncell FROM dbstat WHERE name=?1 AND pagetype='leaf' ORDER BY path");
  statement.Bind(1, table);
  int next = 0;
  while (statement.Step()) {
    TLeaf leaf{static_cast<std::uint32_t>(statement.ColumnInt(0)), next, static_cast<int>(statement.ColumnInt(1))};
    next += leaf.count;
    leaves.push_back(leaf);
  }
  // A different total would shift the indexes, and the plan would then mark rows on the wrong
  // leaves.
  if (next != row_count) throw std::runtime_error("the leaves of " + table + " do not hold every row");
  return leaves;
}


// Marks the rows to delete and returns them in the order of deletion.
std::vector<int> PlanDeletions(const TFixtureRecipe& recipe, const std::vector<TLeaf>& leaves,
                               std::vector<TFixtureRow>& rows) {
  // `rows` must be in row id order, as the leaves index into it; the result holds such indexes,
  // not row numbers. The kinds of deletion are planned in turn, and a leaf taken by one is closed
  // to those after it.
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
    // A row is marked once, by the first kind to reach it, so it cannot appear twice in the order
    // of deletion.
    if (rows[static_cast<std::size_t>(row)].deleted) return;
    rows[static_cast<std::size_t>(row)].deleted = true;
    rows[static_cast<std::size_t>(row)].planned = area;
    list.push_back(row);
  };

  if (plan.freelist_pages > 0 && count > plan.freelist_pages + 4) {
    // A run of neighbouring leaves around the middle is emptied whole. With 20 leaves and 3 pages
    // wanted, first = 10 - 1 = 9: leaves 9 to 11 lose their rows, and the margin of 2 closes
    // leaves 7 to 13 to the later kinds.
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
  std::vector<int> short_rows;
  if (plan.short_freeblocks && recipe.is_short) {
    // Each goes amid live rows: where a freed cell borders on the free space or on a
    // freeblock before it (the last row of a leaf, a neighbour freed too), that space takes
    // it in and its head need not become a freeblock header of its own.
    constexpr std::int64_t kSmallRowIds = 128;
    // A row id below 128 takes a single byte in its cell, which is why higher ones are not used
    // here. The inner loop stops before the last row of the leaf, for the reason given above.
    for (int leaf = 0; leaf < count; ++leaf) {
      if (!is_free(leaf)) continue;
      const TLeaf& l = leaves[static_cast<std::size_t>(leaf)];
      bool used = false;
      for (int r = l.first_row; r < l.first_row + l.count - 1; ++r) {
        const TFixtureRow& row = rows[static_cast<std::size_t>(r)];
        if (row.row_id >= kSmallRowIds || !recipe.is_short(row.number) || row.deleted ||
            (r > l.first_row && rows[static_cast<std::size_t>(r - 1)].deleted))
          continue;
        mark(r, TPlannedArea::ShortFreeblock, short_rows);
        used = true;
        // Together with the loop's own step this skips one row: after row 5 the next candidate is
        // row 7, and row 6 stays live between them.
        ++r;  // its neighbour stays
      }
      if (used) take(leaf, 0);
    }
  }
  int made = 0;
  // Works forward from the second leaf. The margin of 1 leaves an untouched leaf between two
  // chosen ones: after leaf 1 the next that can be chosen is leaf 3.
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
  // Works backward from the last leaf but one, away from the gap pages. In a leaf of 10 rows the
  // fifth and third after the first go; the live row between them keeps the two freed cells from
  // merging into one freeblock.
  for (int leaf = count - 2; leaf > 0 && made < plan.freeblock_pages; --leaf) {
    const TLeaf& l = leaves[static_cast<std::size_t>(leaf)];
    if (!is_free(leaf) || l.count < 6) continue;
    take(leaf, 1);
    ++made;
    mark(l.first_row + l.count / 2, TPlannedArea::Freeblock, freeblock_rows);
    mark(l.first_row + l.count / 2 - 2, TPlannedArea::Freeblock, freeblock_rows);
  }
  if (plan.overflow_rows && recipe.is_big) {
    // Every second big row goes, counted across the free leaves, so deleted and live overflow
    // chains are both present. These leaves are not taken, so the scattered deletions below may
    // use them too.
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
    // Seeded from the recipe, so the same rows are chosen on each run with the same standard
    // library.
    std::mt19937_64 random(recipe.seed);
    std::uniform_int_distribution<int> run_length(1, 12);
    std::uniform_int_distribution<int> percent(0, 99);
    int run = 0;
    bool deleting = false;
    for (int leaf = 0; leaf < count; ++leaf) {
      if (!is_free(leaf)) continue;
      const TLeaf& l = leaves[static_cast<std::size_t>(leaf)];
      for (int r = l.first_row; r < l.first_row + l.count; ++r) {
        // One draw decides for a run of 1 to 12 rows, giving stretches of deleted neighbours as
        // well as single rows. A run carries on from one free leaf into the next.
        if (run == 0) {
          deleting = percent(random) < plan.scatter_percent;
          run = run_length(random);
        }
        --run;
        if (deleting) mark(r, TPlannedArea::Scatter, scatter_rows);
      }
    }
  }
  if (plan.every > 0) {
    int seen = 0;
    for (int leaf = 0; leaf < count; ++leaf) {
      if (!is_free(leaf)) continue;
      const TLeaf& l = leaves[static_cast<std::size_t>(leaf)];
      for (int r = l.first_row; r < l.first_row + l.count; ++r)
        if (!rows[static_cast<std::size_t>(r)].deleted && ++seen % plan.every == 0)
          mark(r, TPlannedArea::Scatter, scatter_rows);
    }
  }
  // The emptied leaves go first: the first page freed becomes the freelist's trunk, and its
  // tail keeps the cells it held.
  std::vector<int> order = freelist_rows;
  // Sorting through reverse iterators leaves the highest index first, so in each gap leaf the last
  // row goes before its neighbour, as the moving of the content start requires.
  std::sort(gap_rows.rbegin(), gap_rows.rend());
  for (const auto* list : {&short_rows, &freeblock_rows, &gap_rows, &overflow_rows, &scatter_rows})
    order.insert(order.end(), list->begin(), list->end());
  return order;
}

}  // namespace

void DeleteFixtureRows(TFixtureDb& db, const std::string& table, const std::vector<TFixtureRow*>& rows,
                       const std::function<void()>& after) {
  if (rows.empty() && !after) return;
  // Must come before the deletions: afterwards the cells are no longer listed in their pages.
  // `after` runs inside the same transaction as the deletions, and runs even when there are no
  // rows.
  CaptureRecords(db, table, rows);
  db.Begin();
  for (const TFixtureRow* row : rows) db.DeleteRow(table, row->row_id);
  if (after) after();
  db.Commit();
}

std::set<std::uint32_t> FixtureOverflowPages(TFixtureDb& db, const std::string& table) {
  std::set<std::uint32_t> pages;
  TFixtureStatement statement(db.Handle(), "SELECT pageno FROM dbstat WHERE name=?1 AND pagetype='overflow'");
  statement.Bind(1, table);
  while (statement.Step()) pages.insert(static_cast<std::uint32_t>(statement.ColumnInt(0)));
  return pages;
}

const char* PlannedAreaName(TPlannedArea area) {
  switch (area) {
    case TPlannedArea::Gap: return "gap";
    case TPlannedArea::Freeblock: return "freeblock";
    case TPlannedArea::Freelist: return "freelist";
    case TPlannedArea::Overflow: return "overflow";
    case TPlannedArea::Scatter: return "scatter";
    case TPlannedArea::Early: return "early";
    case TPlannedArea::Conversation: return "conversation";
    case TPlannedArea::ForeignCell: return "foreign-cell";
    case TPlannedArea::TailTaken: return "tail-taken";
    case TPlannedArea::ShortFreeblock: return "short-freeblock";
    case TPlannedArea::None: break;
  }
  return "";
}

// A live row 42 with the tag "person" gives "Lperson#000042", a deleted one "Dperson#000042". Both
// have the same length, so changing a row's fate between the two builds does not change its size
// or move rows to other leaves.
std::string MakeMarker(bool live, std::string_view tag, int number) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%06d", number);
  return std::string(live ? "L" : "D") + std::string(tag) + "#" + digits;
}

void ShortenRows(TFixtureRecipe& recipe, std::function<bool(int n)> is_short, std::vector<std::string> keep) {
  // Copied here because the parameter itself is moved into the wrapper below. The wrapper also
  // holds copies of `make_row` and `column_names` as they are now; replacing `column_names` later
  // has no effect on it.
  recipe.is_short = is_short;
  recipe.plan.short_freeblocks = true;
  recipe.make_row = [make = recipe.make_row, names = recipe.column_names, is_short = std::move(is_short),
                     keep = std::move(keep)](int n, const std::string& marker) {
    std::vector<TFixtureValue> values = make(n, marker);
    if (!is_short(n)) return values;
    const std::vector<std::string> columns = names(n);
    for (std::size_t i = 0; i < values.size(); ++i) {
      TFixtureValue& value = values[i];
      if (auto* text = std::get_if<std::string>(&value)) {
        // The text holding the marker is cut right after it and kept whatever its column, so that
        // the row can still be told: "abc Dperson#000042 xyz" becomes "abc Dperson#000042".
        if (const std::size_t at = text->find(marker); at != std::string::npos) {
          text->resize(at + marker.size());
          continue;
        }
      } else if (!std::holds_alternative<TFixtureBlob>(value)) {
        // Numbers and nulls stay as they are. Other texts and blobs become null unless their
        // column is named in `keep`.
        continue;
      }
      if (i >= columns.size() || std::find(keep.begin(), keep.end(), columns[i]) == keep.end())
        value = std::monostate{};
    }
    return values;
  };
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
  // Until here the build carries the name of the work file, which no longer exists.
  build.path = path;
  return build;
}

namespace {
TFixtureBuild BuildFixtureAt(const TFixtureRecipe& recipe, const std::string& path) {
  TFixtureBuild build;
  build.path = path;
  build.rows.resize(static_cast<std::size_t>(recipe.row_count));
  for (int n = 0; n < recipe.row_count; ++n) {
    TFixtureRow& row = build.rows[static_cast<std::size_t>(n)];
    row.number = n;
    const int before = recipe.delete_before ? recipe.delete_before(n) : -1;
    // Only an answer after the row itself and within the recipe counts. With 100 rows, row 5
    // answering 9 is deleted just before row 9 is added; an answer of 100, or of 5 or less, leaves
    // it to the plan.
    if (before > n && before < recipe.row_count) {
      row.deleted = true;
      row.planned = TPlannedArea::Early;
    }
    row.marker = MakeMarker(!row.deleted, recipe.tag, n);
  }
  std::vector<int> order;
  {
    // First build: every row live (but those deleted early), to learn which leaf holds which row.
    TFixtureDb db(path, recipe.page_size);
    InsertRows(db, recipe, build.rows);
    // Rows deleted early are no longer in the table, so they must be left out for the leaf counts
    // to add up. The sort is needed because row ids need not follow the order of insertion.
    std::vector<TFixtureRow*> by_id;
    for (TFixtureRow& row : build.rows)
      if (row.planned != TPlannedArea::Early) by_id.push_back(&row);
    std::sort(by_id.begin(), by_id.end(), [](auto* a, auto* b) { return a->row_id < b->row_id; });
    std::vector<TFixtureRow> sorted;
    for (TFixtureRow* row : by_id) sorted.push_back(*row);
    order = PlanDeletions(recipe, ReadLeaves(db, recipe.table, static_cast<int>(sorted.size())), sorted);
    // From an index among the sorted rows back to the row's number. If rows 3 and 7 went early and
    // ids rise with the numbers, index 38 is row 40.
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
  // Fills in the values and row ids anew; those of the first build are overwritten.
  InsertRows(db, recipe, build.rows);
  // Taken before the deletions, while the overflow pages of the rows about to go still belong to
  // the table.
  build.overflow_pages = FixtureOverflowPages(db, recipe.table);
  // Pointers into `build.rows`, which must not be resized from here on. They keep the planned
  // order, on which the places of the deleted rows depend.
  std::vector<TFixtureRow*> planned;
  for (const int number : order) planned.push_back(&build.rows[static_cast<std::size_t>(number)]);
  DeleteFixtureRows(db, recipe.table, planned, [&] {
    if (recipe.after_deletions) recipe.after_deletions(db, build.rows);
  });
  db.Close();
  return build;
}
}  // namespace
