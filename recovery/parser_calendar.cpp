/*
 * Recovers deleted rows of the CalendarItem table, adds the rows that still exist and drops
 * recovered ones that repeat others. The version picks a column layout, and TCalendarCarver hooks
 * its start finder and record parser into a TParserInfo engine. The finder spots a likely record
 * start, ReadHeader settles which layout its serial types fit, and the parser turns the values
 * into an item. TParserCalendar runs these stages in a fixed order, because duplicate removal
 * needs the carved items ahead of the existing ones in Items. TParserCalendar_ reads only the live
 * rows of the Calendar table.
 */
#include "recovery/parser_calendar.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "foundation/log.h"
#include "foundation/text_helpers.h"
#include "platform/base/files.h"
#include "platform/base/text.h"
#include "platform/sqlite/sqlite_table.h"
#include "recovery/carved_duplicates.h"
#include "recovery/carved_marks.h"
#include "recovery/database_copy.h"
#include "recovery/live_fields.h"
#include "recovery/live_table.h"
#include "recovery/scan_budget.h"
#include "recovery/scan_database.h"

namespace {

// The column kinds of a layout, one letter per column: A the row id (NULL), I integer,
// R real (dates), T text, B blob.
std::vector<TColumnKind> Kinds(std::string_view letters) {
  std::vector<TColumnKind> kinds;
  for (const char c : letters) {
    switch (c) {
      case 'I': kinds.push_back(TColumnKind::Integer); break;
      case 'R': kinds.push_back(TColumnKind::Real); break;
      case 'T': kinds.push_back(TColumnKind::Text); break;
      case 'B': kinds.push_back(TColumnKind::Blob); break;
      // The letter A lands here too, so matching the kinds does not prove that column 0 is NULL;
      // ParseCalendarItem tests that type itself.
      default: kinds.push_back(TColumnKind::Any); break;
    }
  }
  return kinds;
}

}  // namespace

// One table layout: its column kinds, the header sizes that hint at it, and where the wanted
// values stand. With 52 columns of one-byte serial types the header takes 53 bytes, its own size
// byte included; the upper bound of 55 leaves room for two longer types, such as a summary and a
// description of 58 bytes or more each.
struct TCalendarLayoutInfo {
  TCalendarLayout layout;
  std::vector<TColumnKind> kinds;  // one per column
  std::uint8_t first_header_size;  // the header sizes the start finder accepts
  std::uint8_t last_header_size;
  int summary, description, start_date, end_date, all_day, calendar_id, entity_type, completion_date;
};

namespace {

// iOS 7: 52 columns.
constexpr std::string_view kIos7 =
    "ATITRTRIIIR"
    "IIIIII"
    "TR"
    "IIII"
    "TTTT"
    "BT"
    "III"
    "TIIRTIRRT"
    "III"
    "RTRT"
    "III"
    "R";
// iOS 8: 59 columns, a text at 7 and at 30 more, five columns at the end.
constexpr std::string_view kIos8 =
    "ATITRTR"
    "T"
    "IIIR"
    "IIIIII"
    "TR"
    "IIII"
    "TTTT"
    "BT"
    "T"
    "III"
    "TIIRTIRRT"
    "III"
    "RTRT"
    "III"
    "R"
    "TIIIT";
// iOS 9: 61 columns, an integer at 3 and a blob at 44 more, the last text of iOS 8 gone, an
// integer at the end.
constexpr std::string_view kIos9 =
    "ATI"
    "I"
    "TRTR"
    "T"
    "IIIR"
    "IIIIII"
    "TR"
    "IIII"
    "TTTT"
    "BT"
    "T"
    "III"
    "TIIRTIRRT"
    "B"
    "III"
    "RTRT"
    "III"
    "R"
    "T"
    "III"
    "I";
// iOS 10: those of iOS 9 and six more.
constexpr std::string_view kIos10Added = "IIITII";

// Kept from oldest to newest, because ReadHeader walks it backwards to try the newest first. The
// list is static, so the pointers handed out by LayoutInfo and ReadHeader stay valid.
const std::vector<TCalendarLayoutInfo>& Layouts() {
  static const std::vector<TCalendarLayoutInfo> layouts = {
      {TCalendarLayout::Ios7, Kinds(kIos7), 52, 55, 1, 3, 4, 6, 7, 8, 33, 38},
      {TCalendarLayout::Ios8, Kinds(kIos8), 59, 62, 1, 3, 4, 6, 8, 9, 35, 40},
      {TCalendarLayout::Ios9, Kinds(kIos9), 61, 64, 1, 4, 5, 7, 9, 10, 36, 41},
      {TCalendarLayout::Ios10, Kinds(std::string(kIos9) + std::string(kIos10Added)), 66, 69, 1, 4, 5, 7, 9, 10, 36, 41},
  };
  return layouts;
}

// Gives nullptr for None. The callers here dereference the result at once, so None has to be
// turned away before, as the TParserCalendar constructor does.
const TCalendarLayoutInfo* LayoutInfo(TCalendarLayout layout) {
  for (const auto& info : Layouts())
    if (info.layout == layout) return &info;
  return nullptr;
}

}  // namespace

// Versions above the last known step share its layout and those below 7 have none: "11.2" gives
// Ios10, "9.3" gives Ios9 and "6.1" gives None.
TCalendarLayout CalendarLayoutForVersion(const std::string& version) {
  if (CompareVersionParts(version, "10.0", 1) >= 0) return TCalendarLayout::Ios10;
  if (CompareVersionParts(version, "9.0", 1) >= 0) return TCalendarLayout::Ios9;
  if (CompareVersionParts(version, "8.0", 1) < 0)
    return CompareVersionParts(version, "7.0", 1) < 0 ? TCalendarLayout::None : TCalendarLayout::Ios7;
  return TCalendarLayout::Ios8;
}

TCalendarCarver::TCalendarCarver(TParserInfo& engine, std::vector<TCalendarItem>& items, TCalendarLayout layout)
    : engine_(engine), items_(items), layout_(layout) {
  // The header sizes of this layout and of the older ones its records may have.
  engine.RecordColumnCounts.clear();
  // Older layouts are let in because a database can still hold records written before an upgrade.
  // For Ios9 this accepts sizes 52 to 55 and 59 to 64, with column counts 52, 59 and 61. The iOS 8
  // and iOS 9 ranges overlap at 61 and 62, so a size only hints at a layout and ReadHeader has to
  // decide.
  for (const auto& info : Layouts())
    if (info.layout <= layout) {
      for (int size = info.first_header_size; size <= info.last_header_size; ++size) header_sizes_[size] = true;
      engine.RecordColumnCounts.push_back(static_cast<std::int32_t>(info.kinds.size()));
    }
  // Both callbacks hold this object's address, so the carver must neither move nor be destroyed
  // while the engine may still call them.
  engine.SetStartFinder([this](TRecordStream& stream) { return CalendarStartFinder(stream); });
  engine.SetRecordParser([this](TRecordStream& stream, std::int64_t row_id, bool from_freeblock) {
    return ParseCalendarItem(stream, row_id, from_freeblock);
  });
  engine.RowIdEndOffset = 0;
  // The finder stops one byte past the row id's NULL, but ParseCalendarItem must begin on that
  // NULL; the offset accounts for this.
  engine.StartBackOffset = -1;
}

// Searches at most 20 bytes for the row id's NULL type. On a hit it returns the distance from
// where it began and leaves the stream just after the zero; otherwise it returns -1 with the
// stream at the window's end. For the bytes 2A 35 00, 0x35 is 53, an accepted header size, and 2A
// is not zero, so the result is 2 and the stream has moved on by 3.
std::int32_t TCalendarCarver::CalendarStartFinder(TRecordStream& stream) {
  const std::int64_t begin = stream.Position();
  const std::int64_t end = std::min(stream.Size(), begin + 20);
  const std::uint8_t* bytes = stream.Bytes().data();
  for (std::int64_t i = begin; i < end;) {
    const void* hit = std::memchr(bytes + i, 0x00, static_cast<std::size_t>(end - i));
    if (hit == nullptr) break;
    i = static_cast<const std::uint8_t*>(hit) - bytes;
    const int size = stream.ByteAt(i - 1);
    const int before = stream.ByteAt(i - 2);  // -1 (none) counts as not 0x00
    // In a table leaf cell the row id comes right before the header size, so these two bytes are
    // its last byte and the size. The test for a negative size must come first, as ByteAt gives -1
    // where there is no byte and the size is used as an index.
    if (size >= 0 && header_sizes_[size] && before != 0) {
      stream.Seek(i + 1);
      return static_cast<std::int32_t>(i - begin);
    }
    // A record whose header size a freeblock header overwrote (a deleted cell that was a
    // freeblock before the cell content area moved past it): the row id's NULL, a text
    // (the summary), and serial types that fit one of the layouts.
    const int summary = stream.ByteAt(i + 1);
    // Type 13 is an empty text and is refused: without a header size to vouch for it, a lone zero
    // needs a summary with content. The cheap byte tests come first because zeros are frequent and
    // LooksLikeRecordAt may read a whole header for each layout.
    if (summary > 13 && (summary & 1) == 1 && LooksLikeRecordAt(stream, i)) {
      stream.Seek(i + 1);
      return static_cast<std::int32_t>(i - begin);
    }
    ++i;
  }
  stream.Seek(end);
  return -1;
}

// Tries the carver's own layout and the older ones; one fit is enough, since ReadHeader later
// picks the layout. It reads into probe_, so record_ is left alone.
bool TCalendarCarver::LooksLikeRecordAt(const TRecordStream& stream, std::int64_t start) {
  for (const auto& info : Layouts()) {
    if (info.layout > layout_) continue;
    probe_.Reset(stream, start);
    if (probe_.ReadTypeCount(static_cast<int>(info.kinds.size())) && probe_.KindsMatch(info.kinds)) return true;
  }
  return false;
}

// Reads the serial types into record_ and returns the layout they fit, or nullptr. Three readings
// are tried in turn: after a head lost to a freeblock, by the header size, and by the bare number
// of types.
const TCalendarLayoutInfo* TCalendarCarver::ReadHeader(TRecordStream& stream, bool from_freeblock) {
  const std::int64_t start = stream.Position();
  if (StartsAfterFreedHead(stream, from_freeblock)) {
    // A small item of a small row id whose cell a freeblock's header took the head of: this
    // layout, or an older one, read after the row id's NULL.
    for (auto it = Layouts().rbegin(); it != Layouts().rend(); ++it) {
      if (it->layout > layout_) continue;
      record_.Reset(stream, start);
      if (record_.ReadTypesAfterFreedHead(static_cast<int>(it->kinds.size())) && record_.KindsMatch(it->kinds))
        return &*it;
    }
    return nullptr;
  }
  if (ReadTypesByHeaderSize(record_, stream, start, static_cast<int>(LayoutInfo(layout_)->kinds.size()))) {
    // The four layouts have 52, 59, 61 and 67 columns, so the count singles out one at most, and
    // the order of the search does not matter here.
    for (const auto& info : Layouts())
      if (info.layout <= layout_ && static_cast<std::size_t>(record_.Count()) == info.kinds.size() &&
          record_.KindsMatch(info.kinds))
        return &info;
  }
  // No header size (a freeblock's header overwrote it): the count of serial types of this
  // layout, or of an older one, whose types fit that layout's columns.
  for (auto it = Layouts().rbegin(); it != Layouts().rend(); ++it) {
    if (it->layout > layout_) continue;
    record_.Reset(stream, start);
    if (record_.ReadTypeCount(static_cast<int>(it->kinds.size())) && record_.KindsMatch(it->kinds)) return &*it;
  }
  return nullptr;
}

// Decodes one candidate. A refusal returns 3, or 1 for an empty summary, and puts the stream back
// at the start; 0 means the record was used up, which does not always add an item.
std::int32_t TCalendarCarver::ParseCalendarItem(TRecordStream& stream, std::int64_t row_id, bool from_freeblock) {
  const std::int64_t start = stream.Position();
  const TCalendarLayoutInfo* info = ReadHeader(stream, from_freeblock);
  if (info == nullptr || record_.Type(0) != 0 || record_.AllNull()) {
    stream.Seek(start);
    return 3;
  }
  KeepRecordToPage(record_, engine_);
  TCalendarItem item;
  item.Deleted = true;
  item.RowId = row_id;
  if (!record_.ValidText(info->summary) || !record_.ValidText(info->description)) {
    stream.Seek(start);
    return 3;
  }
  std::uint32_t& unknown = item.Unknown;
  item.Summary = record_.KnownText(info->summary, unknown, TCalendarItem::kSummaryUnknown, TCalendarItem::kSummaryCut);
  // An item without a summary is kept only when its row id is 0.
  if (item.Summary.empty() && row_id != 0) {
    stream.Seek(start);
    return 1;
  }
  // A record cut off before its start date has too little left to show.
  if (record_.Truncated() && !record_.Complete(info->start_date)) {
    stream.Seek(record_.End());
    return 0;
  }
  item.Description = record_.KnownText(info->description, unknown, TCalendarItem::kDescriptionUnknown,
                                       TCalendarItem::kDescriptionCut);
  item.StartDate = record_.KnownReal(info->start_date, unknown, TCalendarItem::kStartUnknown);
  item.EndDate = record_.KnownReal(info->end_date, unknown, TCalendarItem::kEndUnknown);
  // A date no calendar keeps is none of this item's.
  if (!IsPlausibleCalendarTime(item.StartDate)) {
    item.StartDate = 0;
    unknown |= TCalendarItem::kStartUnknown;
  }
  // An end or completion date of 0 stands as it is and is not marked unknown by this check; the
  // start date has no such exception.
  if (item.EndDate != 0 && !IsPlausibleCalendarTime(item.EndDate)) {
    item.EndDate = 0;
    unknown |= TCalendarItem::kEndUnknown;
  }
  item.AllDay = static_cast<std::int32_t>(record_.KnownInteger(info->all_day, unknown, TCalendarItem::kAllDayUnknown));
  item.CalendarId = record_.KnownInteger(info->calendar_id, unknown, TCalendarItem::kCalendarUnknown);
  item.EntityType =
      static_cast<std::int32_t>(record_.KnownInteger(info->entity_type, unknown, TCalendarItem::kKindUnknown));
  item.CompletionDate = record_.KnownReal(info->completion_date, unknown, TCalendarItem::kCompletionUnknown);
  if (item.CompletionDate != 0 && !IsPlausibleCalendarTime(item.CompletionDate)) {
    item.CompletionDate = 0;
    unknown |= TCalendarItem::kCompletionUnknown;
  }
  items_.push_back(std::move(item));
  // One flag per item, pushed together with it: RemoveCarvedDuplicates matches flags to items by
  // index.
  Truncated.push_back(record_.Truncated());
  stream.Seek(record_.End());
  return 0;
}

TParserCalendar::TParserCalendar(const std::string& database_path, const std::string& version, TBudgetAccount* budget)
    : DatabasePath(database_path), Layout(CalendarLayoutForVersion(version)) {
  // Without a layout nothing is read, not even the existing rows, and Items stays empty.
  if (Layout == TCalendarLayout::None) return;
  std::vector<bool> truncated;
  {
    // The block ends the engine and then its budget charge before ReadExistingRows makes a copy of
    // the file on the same budget.
    const TBudgetCharge read_in = ChargeFileTo(budget, database_path, "reading in Calendar.sqlitedb");
    TParserInfo engine(database_path, "CalendarItem");
    // A damaged file whose columns cannot be counted is read with the version's layout.
    if (!engine.ColumnCountKnown()) engine.ColumnCount = static_cast<std::int32_t>(LayoutInfo(Layout)->kinds.size());
    truncated = CarveTable<TCalendarCarver>(engine, 0, Items, Layout);
    carve_stats_ = engine.Stats();
    Damage.Merge(engine.Damage());
  }
  // Marks the border in Items: carved items lie below this index, existing rows from it on. It has
  // to be taken before ReadExistingRows appends.
  const std::size_t carved = Items.size();
  ReadExistingRows(budget);
  RemoveCarvedDuplicates(carved, truncated);
}

TParserCalendar::~TParserCalendar() = default;

// Appends the table's live rows to Items, reading from a copy of the database. When the copy
// fails, the reason goes into Damage and the carved items remain.
void TParserCalendar::ReadExistingRows(TBudgetAccount* budget) {
  if (!FileExists(DatabasePath)) return;
  const TDatabaseCopy copy(DatabasePath, "tl_cr_", budget);
  if (!copy.Ok()) {
    copy.Failure().NoteIn(Damage);
    return;
  }
  const TCalendarLayoutInfo& info = *LayoutInfo(Layout);
  // The callback below reads values by their position in this list, 0 for ROWID up to 8 for
  // all_day, and the unknown bits use the same numbers. Reordering the entries means changing
  // both.
  const TLiveColumn columns[] = {
      {"ROWID", TLiveColumn::kRowIdColumn}, {"summary", info.summary},
      {"start_date", info.start_date},      {"end_date", info.end_date},
      {"entity_type", info.entity_type},    {"calendar_id", info.calendar_id},
      {"completion_date", info.completion_date}, {"description", info.description},
      {"all_day", info.all_day},
  };
  // Anything the carver decodes goes into this list, which is not read: the carver is here to set
  // up the reader's engine with the finder, parser and column counts. Both are declared before the
  // reader so that they outlive it.
  std::vector<TCalendarItem> scratch;
  std::optional<TCalendarCarver> carver;
  TLiveTableReader reader(copy.Path(), budget);
  reader.Read(
      "CalendarItem", columns,
      [&](const TLiveRow& row) {
        TCalendarItem item;
        item.RowId = LiveInteger(row, 0, 0);
        item.Summary = LiveTrimmedText(row, 1);
        item.StartDate = LiveReal(row, 2, 0);
        item.EndDate = LiveReal(row, 3, 0);
        item.EntityType = static_cast<std::int32_t>(LiveInteger(row, 4, 2));
        item.CalendarId = LiveInteger(row, 5, 0);
        item.CompletionDate = LiveReal(row, 6, 0);
        item.Description = LiveTrimmedText(row, 7);
        item.AllDay = static_cast<std::int32_t>(LiveInteger(row, 8, 0));
        item.Unknown = LiveUnknownBits(row, {{1, TCalendarItem::kSummaryUnknown},
                                             {2, TCalendarItem::kStartUnknown},
                                             {3, TCalendarItem::kEndUnknown},
                                             {4, TCalendarItem::kKindUnknown},
                                             {5, TCalendarItem::kCalendarUnknown},
                                             {6, TCalendarItem::kCompletionUnknown},
                                             {7, TCalendarItem::kDescriptionUnknown},
                                             {8, TCalendarItem::kAllDayUnknown}});
        Items.push_back(std::move(item));
      },
      [&](TParserInfo& engine) {
        // The count must be settled before the carver is bound to the engine, as in the
        // constructor, where it precedes CarveTable.
        if (!engine.ColumnCountKnown()) engine.ColumnCount = static_cast<std::int32_t>(info.kinds.size());
        carver.emplace(engine, scratch, Layout);
      });
  Damage.Merge(reader.Damage);
}

void TParserCalendar::RemoveCarvedDuplicates(std::size_t carved_count, const std::vector<bool>& truncated) {
  // Copies of existing items (left by the rebuilt tables of system upgrades, or by the
  // b-tree), the same record found twice, and cut-off copies of complete ones are dropped.
  RemoveCoveredCarvedRecords(
      Items, carved_count, truncated, [](const TCalendarItem& item) { return Trim(item.Summary); },
      [](const TCalendarItem& full, const TCalendarItem& part, bool cut) {
        // Between two carved items every field must be covered, so two records that share a
        // summary but differ in calendar or end date both stay.
        return TextCovers(Trim(full.Summary), Trim(part.Summary), cut) &&
               TextCovers(Trim(full.Description), Trim(part.Description), cut) &&
               ValueCovers(full.StartDate, part.StartDate, cut) && ValueCovers(full.EndDate, part.EndDate, cut) &&
               ValueCovers(full.AllDay, part.AllDay, cut) && ValueCovers(full.CalendarId, part.CalendarId, cut) &&
               ValueCovers(full.EntityType, part.EntityType, cut) &&
               ValueCovers(full.CompletionDate, part.CompletionDate, cut);
      },
      [](const TCalendarItem& existing, const TCalendarItem& item, bool cut) {
        // Against an existing row, the summary and an equal start date are enough: a carved older
        // state of an event whose description or end was changed later counts as a copy of it.
        return TextCovers(Trim(existing.Summary), Trim(item.Summary), cut) && existing.StartDate == item.StartDate;
      });
}

TParserCalendar_::TParserCalendar_(const std::string& database_path, TBudgetAccount* budget)
    : DatabasePath(database_path) {
  if (!FileExists(database_path)) return;
  const TDatabaseCopy copy(database_path, "tl_cr_", budget);
  if (!copy.Ok()) {
    copy.Failure().NoteIn(Damage);
    return;
  }
  // These positions are fixed, as no version is passed in to choose a layout by.
  static constexpr TLiveColumn kColumns[] = {{"ROWID", TLiveColumn::kRowIdColumn},
                                             {"title", 2},
                                             {"self_identity_email", 6},
                                             {"owner_identity_email", 7}};
  TLiveTableReader reader(copy.Path(), budget);
  reader.Read("Calendar", kColumns, [&](const TLiveRow& row) {
    Items.push_back(
        {LiveInteger(row, 0, 0), LiveTrimmedText(row, 1), LiveTrimmedText(row, 2), LiveTrimmedText(row, 3)});
  });
  Damage.Merge(reader.Damage);
}

// Linear search that returns the first match, or nullptr for an unknown id. The pointer refers
// into Items and holds only until that list changes.
const TCalendar* TParserCalendar_::Find(std::int64_t row_id) const {
  for (const TCalendar& calendar : Items)
    if (calendar.RowId == row_id) return &calendar;
  return nullptr;
}
