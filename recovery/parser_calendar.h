#pragma once
// The calendar events and reminders of a device's calendar database (Calendar.sqlitedb): the
// deleted rows of table "CalendarItem" carved with the record layout of the device's system
// version, then the existing rows read with SQL; and the table of calendars.
//
// Record layouts: 52 columns (iOS 7), 59 (iOS 8), 61 (iOS 9) and 67 (iOS 10, the 61 of iOS 9
// and six more at the end). The upgrades to iOS 8 and 9 rebuilt the table, so older records
// survive in the pages the old table left behind; the one to iOS 10 added columns, so rows
// written before it keep 61 columns in the table itself. A carved record is read with the
// layout its length names, as long as that layout is not newer than the device's.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/tobject.h"
#include "recovery/carved_record.h"
#include "recovery/database_damage.h"
#include "recovery/parser_info.h"

class TBudgetAccount;

// One row of the item table, carved or existing.
struct TCalendarItem {
  // The values a carved record cannot give (their bytes are gone, or a date holds no time a
  // calendar keeps); they read 0 or "". A text cut off ends with "…" (the *Cut bits).
  enum : std::uint32_t {
    kSummaryCut = 1 << 0,
    kDescriptionUnknown = 1 << 1,
    kDescriptionCut = 1 << 2,
    kStartUnknown = 1 << 3,
    kEndUnknown = 1 << 4,
    kAllDayUnknown = 1 << 5,
    kCalendarUnknown = 1 << 6,
    kKindUnknown = 1 << 7,
    kCompletionUnknown = 1 << 8,
    kSummaryUnknown = 1 << 9,
  };

  std::int64_t RowId = 0;  // carved: the engine's row id; existing: ROWID
  std::string Summary;
  std::string Description;
  double StartDate = 0;  // Apple absolute seconds
  double EndDate = 0;
  std::int32_t AllDay = 0;
  std::int64_t CalendarId = 0;
  std::int32_t EntityType = 0;  // 3 = reminder
  double CompletionDate = 0;    // not 0: completed
  bool Deleted = false;         // carved
  std::uint32_t Unknown = 0;
};

// One row of the calendar table.
struct TCalendar {
  std::int64_t RowId = 0;
  std::string Title;
  std::string SelfIdentityEmail;
  std::string OwnerIdentityEmail;
};

// The record layouts, oldest first.
enum class TCalendarLayout { None, Ios7, Ios8, Ios9, Ios10 };

// The layout of a device system version ("" selects the newest; below 7 none).
TCalendarLayout CalendarLayoutForVersion(const std::string& version);

struct TCalendarLayoutInfo;

// The start finder and record parser of one layout, bound to an engine; carved items are
// appended to `items`.
class TCalendarCarver {
 public:
  TCalendarCarver(TParserInfo& engine, std::vector<TCalendarItem>& items, TCalendarLayout layout);

  // A byte 0x00 (the row-id column's NULL) right after a header size of this layout (or of a
  // layout it falls back to) that does not follow a 0x00 itself.
  std::int32_t CalendarStartFinder(TRecordStream& stream);
  std::int32_t ParseCalendarItem(TRecordStream& stream, std::int64_t row_id, bool from_freeblock);

  // For each item added: whether its record was cut off by the end of its free area.
  std::vector<bool> Truncated;

 private:
  const TCalendarLayoutInfo* ReadHeader(TRecordStream& stream, bool from_freeblock);
  bool LooksLikeRecordAt(const TRecordStream& stream, std::int64_t start);

  TParserInfo& engine_;
  std::vector<TCalendarItem>& items_;
  TCalendarLayout layout_;
  bool header_sizes_[256] = {};
  TCarvedRecord record_;
  TCarvedRecord probe_;  // the start finder's
};

class TParserCalendar : public TObject {
 public:
  // Carves the item table and reads its existing rows (from a working copy of the file). A
  // version below 7 gives no items. A damaged file is read as far as its pages allow (Damage
  // says so); other SQLite errors reach the caller. With `budget` the file read in and the copy
  // are charged to the scan's budget while they last (EScanBudgetSpent when they do not fit).
  TParserCalendar(const std::string& database_path, const std::string& version, TBudgetAccount* budget = nullptr);
  ~TParserCalendar() override;

  std::string DatabasePath;
  TCalendarLayout Layout = TCalendarLayout::None;
  std::vector<TCalendarItem> Items;  // carved items first, then existing ones in query order
  TDatabaseDamage Damage;
  const TCarveStats& CarveStats() const { return carve_stats_; }

 private:
  void ReadExistingRows(TBudgetAccount* budget);
  void RemoveCarvedDuplicates(std::size_t carved_count, const std::vector<bool>& truncated);

  TCarveStats carve_stats_;
};

// The calendars, read from a working copy of the file (none when it is missing); with `budget`
// the copy is charged to the scan's budget while it lasts.
class TParserCalendar_ : public TObject {
 public:
  explicit TParserCalendar_(const std::string& database_path, TBudgetAccount* budget = nullptr);

  std::string DatabasePath;
  std::vector<TCalendar> Items;
  TDatabaseDamage Damage;
  // The first calendar with this row id, or nullptr.
  const TCalendar* Find(std::int64_t row_id) const;
};
