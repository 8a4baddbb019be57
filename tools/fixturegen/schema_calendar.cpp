// The calendar database Calendar.sqlitedb through the system versions of its item table:
// 52 columns (iOS 7), 59 (iOS 8), 61 (iOS 9), 67 (iOS 10). The upgrades to iOS 8 and 9 put
// columns in the middle of the row, so they rebuilt the table (the old table's pages, with
// the records deleted before, went to the freelist); the one to iOS 10 added six columns at
// the end, so rows written before it keep their 61-column records. A database of layout N
// went through every layout up to N. The marker starts each item's summary.
#include <algorithm>
#include <map>
#include <random>

#include "tools/fixturegen/fixture_layout.h"
#include "tools/fixturegen/fixture_text.h"
#include "tools/fixturegen/schemas.h"

namespace {

TFixtureLayout Columns(std::initializer_list<std::pair<const char*, const char*>> columns) {
  TFixtureLayout layout;
  for (const auto& [name, declaration] : columns) layout.push_back({name, declaration});
  return layout;
}

const TFixtureLayout& Items7() {
  static const TFixtureLayout layout = Columns({
      {"ROWID", "INTEGER PRIMARY KEY AUTOINCREMENT"},
      {"summary", "TEXT"},
      {"location_id", "INTEGER"},
      {"description", "TEXT"},
      {"start_date", "REAL"},
      {"start_tz", "TEXT"},
      {"end_date", "REAL"},
      {"all_day", "INTEGER"},
      {"calendar_id", "INTEGER"},
      {"orig_item_id", "INTEGER"},
      {"orig_date", "REAL"},
      {"organizer_id", "INTEGER"},
      {"self_attendee_id", "INTEGER"},
      {"status", "INTEGER"},
      {"invitation_status", "INTEGER"},
      {"availability", "INTEGER"},
      {"privacy_level", "INTEGER"},
      {"url", "TEXT"},
      {"last_modified", "REAL"},
      {"sequence_num", "INTEGER"},
      {"birthday_id", "INTEGER"},
      {"modified_properties", "INTEGER"},
      {"external_tracking_status", "INTEGER"},
      {"external_id", "TEXT"},
      {"external_mod_tag", "TEXT"},
      {"unique_identifier", "TEXT"},
      {"external_schedule_id", "TEXT"},
      {"external_rep", "BLOB"},
      {"response_comment", "TEXT"},
      {"hidden", "INTEGER"},
      {"has_recurrences", "INTEGER"},
      {"has_attendees", "INTEGER"},
      {"UUID", "TEXT"},
      {"entity_type", "INTEGER"},
      {"priority", "INTEGER"},
      {"due_date", "REAL"},
      {"due_tz", "TEXT"},
      {"due_all_day", "INTEGER"},
      {"completion_date", "REAL"},
      {"creation_date", "REAL"},
      {"conference", "TEXT"},
      {"display_order", "INTEGER"},
      {"created_by_id", "INTEGER"},
      {"modified_by_id", "INTEGER"},
      {"shared_item_created_date", "REAL"},
      {"shared_item_created_tz", "TEXT"},
      {"shared_item_modified_date", "REAL"},
      {"shared_item_modified_tz", "TEXT"},
      {"invitation_changed_properties", "INTEGER"},
      {"default_alarm_removed", "INTEGER"},
      {"phantom_master", "INTEGER"},
      {"participation_status_modified_date", "REAL"},
  });
  return layout;
}

// Inserts columns before the column named `before` (or at the end).
void InsertBefore(TFixtureLayout& layout, const char* before, const TFixtureLayout& columns) {
  auto at = std::find_if(layout.begin(), layout.end(), [&](const TFixtureColumn& c) { return c.name == before; });
  layout.insert(at, columns.begin(), columns.end());
}

const TFixtureLayout& Items8() {
  static const TFixtureLayout layout = [] {
    TFixtureLayout l = Items7();
    InsertBefore(l, "all_day", {{"end_tz", "TEXT"}});
    InsertBefore(l, "hidden", {{"action", "TEXT"}});
    InsertBefore(l, "",
                 Columns({{"app_link", "TEXT"},
                          {"travel_time", "INTEGER"},
                          {"travel_advisory_behavior", "INTEGER"},
                          {"start_location_id", "INTEGER"},
                          {"suggestion_info", "TEXT"}}));
    return l;
  }();
  return layout;
}

const TFixtureLayout& Items9() {
  static const TFixtureLayout layout = [] {
    TFixtureLayout l = Items8();
    InsertBefore(l, "description", {{"flags", "INTEGER"}});
    InsertBefore(l, "display_order", {{"invitation_data", "BLOB"}});
    std::erase_if(l, [](const TFixtureColumn& c) { return c.name == "suggestion_info"; });
    l.push_back({"junk_status", "INTEGER"});
    return l;
  }();
  return layout;
}

const TFixtureLayout& Items10() {
  static const TFixtureLayout layout = [] {
    TFixtureLayout l = Items9();
    const TFixtureLayout added = Columns({{"disallow_proposals", "INTEGER DEFAULT 0"},
                                          {"conference_url_detected", "INTEGER DEFAULT 0"},
                                          {"recurrence_mismatch", "INTEGER DEFAULT 0"},
                                          {"external_creator_name", "TEXT"},
                                          {"image_id", "INTEGER DEFAULT 0"},
                                          {"last_sync_error", "INTEGER DEFAULT 0"}});
    l.insert(l.end(), added.begin(), added.end());
    return l;
  }();
  return layout;
}

const TFixtureLayout& LayoutOf(int layout) {
  switch (layout) {
    case 7: return Items7();
    case 8: return Items8();
    case 9: return Items9();
    default: return Items10();
  }
}

constexpr const char* kCalendarTable =
    "CREATE TABLE Calendar (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, store_id INTEGER, title TEXT, flags INTEGER, "
    "color TEXT, type TEXT, self_identity_email TEXT, owner_identity_email TEXT, UUID TEXT)";

// The calendars: the default calendar, a calendar of its own and the default task list.
const char* const kCalendars[][3] = {
    {"DEFAULT_CALENDAR_NAME", "owner@example.com", "owner@example.com"},
    {"Work", "owner@example.com", "boss@example.com"},
    {"DEFAULT_TASK_CALENDAR_NAME", "", ""},
};

// The rows at which the table moved to the next layout, and the layout of each row.
struct TCalendarHistory {
  int final_layout = 7;
  int rows = 0;
  // The first row written in layouts 8, 9, 10 (rows when not reached).
  int first_row[3] = {0, 0, 0};

  int LayoutOfRow(int n) const {
    int layout = 7;
    for (int i = 0; i < 3; ++i)
      if (n >= first_row[i]) layout = 8 + i;
    return layout;
  }
};

TCalendarHistory History(int final_layout, int rows) {
  // Most rows are written before the last rebuild, so that the pages it frees are not all
  // taken again by the rows written after it.
  static const int kPercent[4][3] = {{100, 100, 100}, {90, 100, 100}, {45, 90, 100}, {30, 60, 90}};
  TCalendarHistory h;
  h.final_layout = final_layout;
  h.rows = rows;
  for (int i = 0; i < 3; ++i) h.first_row[i] = rows * kPercent[final_layout - 7][i] / 100;
  return h;
}

TFixtureRecipe CalendarRecipe(const TFixtureOptions& options, int final_layout) {
  TFixtureRecipe recipe;
  recipe.table = "CalendarItem";
  recipe.tag = "cal";
  recipe.row_count = options.rows > 0 ? options.rows : 900;
  recipe.page_size = options.page_size > 0 ? options.page_size : 4096;
  recipe.seed = options.seed;
  recipe.plan.gap_pages = 6;
  recipe.plan.freeblock_pages = 6;
  recipe.plan.freelist_pages = 4;
  recipe.plan.overflow_rows = true;
  recipe.plan.scatter_percent = 10;
  const TCalendarHistory history = History(final_layout, recipe.row_count);
  recipe.setup_sql = {CreateTableSql("CalendarItem", Items7()), kCalendarTable};
  recipe.is_big = [](int n) { return n % 53 == 26; };
  recipe.column_names = [history](int n) { return ColumnNames(LayoutOf(history.LayoutOfRow(n))); };
  // Before each rebuild every third row of the layout that ends goes: its record stays in the
  // old layout in the pages the rebuild frees.
  recipe.delete_before = [history](int n) {
    const int layout = history.LayoutOfRow(n);
    if (n % 3 != 1 || layout >= 9 || layout >= history.final_layout) return -1;
    return history.first_row[layout - 7];
  };
  recipe.before_row = [history](TFixtureDb& db, int n) {
    if (n == 0) {
      for (const auto& calendar : kCalendars) {
        db.Insert("Calendar",
                  {std::monostate{}, std::int64_t{1}, std::string(calendar[0]), std::int64_t{0},
                   std::string("#1BADF8FF"), std::string("local"), std::string(calendar[1]), std::string(calendar[2]),
                   std::string("5A1F0C2E-0000-4000-8000-00000000000") + std::to_string(&calendar - kCalendars)});
      }
    }
    for (int i = 0; i < 3; ++i) {
      if (n != history.first_row[i]) continue;
      const TFixtureLayout& from = LayoutOf(7 + i);
      const TFixtureLayout& to = LayoutOf(8 + i);
      for (const std::string& sql :
           i < 2 ? RebuildTableSql("CalendarItem", from, to) : AddColumnsSql("CalendarItem", from, to))
        db.Exec(sql);
    }
  };
  const int page_size = recipe.page_size;
  const std::uint64_t seed = options.seed;
  recipe.make_row = [history, page_size, seed, is_big = recipe.is_big](int n, const std::string& marker) {
    std::mt19937_64 random(seed * 1000003 + static_cast<std::uint64_t>(n));
    const int calendar = n % 3 + 1;
    const bool reminder = calendar == 3;
    // Whole seconds are stored as integers even in REAL columns; every fifth item has a fraction.
    const double start = 400000000.0 + n * 3600.0 + (n % 5 == 1 ? 0.5 : 0.0);
    const auto date = StoredNumber;
    TFixtureBlob rep(40);
    for (auto& b : rep) b = static_cast<std::uint8_t>(random());
    std::map<std::string, TFixtureValue> v = {
        {"summary", marker + " " + FixtureWords(random, 5 + random() % 25)},
        {"location_id", std::int64_t{0}},
        {"start_date", date(start)},
        {"start_tz", std::string("Europe/Berlin")},
        {"end_date", date(start + 1800)},
        {"end_tz", std::string("Europe/Berlin")},
        {"all_day", std::int64_t{n % 4 == 0 ? 1 : 0}},
        {"calendar_id", std::int64_t{calendar}},
        {"orig_item_id", std::int64_t{0}},
        {"orig_date", std::int64_t{0}},
        {"organizer_id", std::int64_t{0}},
        {"status", std::int64_t{n % 3}},
        {"availability", std::int64_t{0}},
        {"last_modified", 400000000.25 + n},
        {"sequence_num", std::int64_t{n % 4}},
        {"unique_identifier", FixtureGuid(random)},
        {"external_rep", n % 2 == 0 ? TFixtureValue{rep} : TFixtureValue{}},
        {"hidden", std::int64_t{0}},
        {"has_recurrences", std::int64_t{n % 9 == 0 ? 1 : 0}},
        {"UUID", FixtureGuid(random)},
        {"entity_type", std::int64_t{reminder ? 3 : 2}},
        {"priority", std::int64_t{0}},
        {"completion_date", reminder && n % 2 == 0 ? date(start + 7200.75) : TFixtureValue{}},
        {"creation_date", date(start - 86400)},
        {"display_order", std::int64_t{n % 11}},
        {"flags", std::int64_t{0}},
        {"junk_status", std::int64_t{0}},
    };
    if (is_big(n)) {
      v["description"] = FixtureWords(random, static_cast<std::size_t>(page_size) * 3 / 2);
    } else if (n % 3 != 0) {
      v["description"] = FixtureWords(random, 20 + random() % 120);
    }
    if (n % 13 == 4) v.erase("entity_type");  // an item without entity type (shown as 2)
    const int layout = history.LayoutOfRow(n);
    if (layout >= 10)
      for (const char* name :
           {"disallow_proposals", "conference_url_detected", "recurrence_mismatch", "image_id", "last_sync_error"})
        v[name] = std::int64_t{0};
    return ValuesInLayout(LayoutOf(layout), v);
  };
  // Some of the first items are short ones: a title and their dates, no time zones or ids.
  ShortenRows(recipe, [is_big = recipe.is_big](int n) { return n < 100 && n % 4 == 2 && !is_big(n); }, {});
  return recipe;
}

}  // namespace

TFixtureRecipe CalendarFixture7(const TFixtureOptions& options) {
  return CalendarRecipe(options, 7);
}
TFixtureRecipe CalendarFixture8(const TFixtureOptions& options) {
  return CalendarRecipe(options, 8);
}
TFixtureRecipe CalendarFixture9(const TFixtureOptions& options) {
  return CalendarRecipe(options, 9);
}
TFixtureRecipe CalendarFixture10(const TFixtureOptions& options) {
  return CalendarRecipe(options, 10);
}
