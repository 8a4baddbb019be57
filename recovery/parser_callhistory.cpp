/*
 * Rebuilds a device's call history by carving deleted rows out of the database file and then
 * reading the existing rows with SQL. The system version picks a record layout, and with it the
 * table, the start finder and the record parser that TCallCarver hooks into the engine. A finder
 * proposes a place, the parser checks the header there against the layout's column kinds, and an
 * accepted record is appended together with a flag telling whether it was cut off. Carving must
 * come first: the existing rows go behind the carved ones in the same list, and the carved count
 * and flags then drive the removal of carved duplicates.
 */
#include "recovery/parser_callhistory.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <unordered_set>

#include "foundation/log.h"
#include "foundation/text_helpers.h"
#include "platform/base/datetime.h"
#include "platform/base/files.h"
#include "platform/base/text.h"
#include "platform/sqlite/sqlite_table.h"
#include "recovery/carved_duplicates.h"
#include "recovery/carved_marks.h"
#include "recovery/live_table.h"
#include "recovery/record_decoders.h"
#include "recovery/scan_database.h"
#include "recovery/start_finders.h"

namespace {

constexpr int kCallColumns = 14;     // "call", iOS 7
constexpr int kRecordColumns8 = 17;  // ZCALLRECORD, iOS 8
constexpr int kRecordColumns9 = 18;  // ZCALLRECORD, iOS 9 and later

using K = TColumnKind;
constexpr K A = K::Any, I = K::Integer, R = K::Real, T = K::Text, B = K::Blob;  // NOLINT: one letter per column
// "call": row id, address, date, duration, flags, id, name, country code, network code, read,
// assisted, face-time data, original address, answered.
constexpr std::array<K, kCallColumns> kCallKinds = {A, T, I, R, I, I, T, T, T, I, I, A, T, I};
// ZCALLRECORD: primary key, entity, lock, answered, four integers, originated, read, date,
// duration, then texts (iOS 8: address, device id, country code, name, unique id; iOS 9:
// device id, country code, location, name, unique id, and the address as a blob).
constexpr std::array<K, kRecordColumns8> kRecord8Kinds = {A, I, I, I, I, I, I, I, I, I, R, R, T, T, T, T, T};
// The first 17 kinds equal those of iOS 8, so an 18-column header also passes as a 17-column one.
// Code that tries both counts has to try 18 first.
constexpr std::array<K, kRecordColumns9> kRecord9Kinds = {A, I, I, I, I, I, I, I, I, I, R, R, T, T, T, T, T, B};

// A count without a layout gives an empty span; ReadHeader checks a count against its own list
// before asking for its kinds.
std::span<const K> KindsOf(int count) {
  switch (count) {
    case kCallColumns: return kCallKinds;
    case kRecordColumns8: return kRecord8Kinds;
    case kRecordColumns9: return kRecord9Kinds;
    default: return {};
  }
}

// Zero-based positions in the stored record, used for carved records and for the live reader's
// column lists alike. The address is the one value that moves between iOS 8 (12) and iOS 9 (17).
enum : int { kAnswered = 3, kOriginated = 8, kDate = 10, kDuration = 11, kAddress8 = 12, kAddress9 = 17 };
enum : int { kCallAddress = 1, kCallDate = 2, kCallDuration = 3, kCallAnswered = 13 };
// The unique id sits at position 16 in both ZCALLRECORD layouts, so one check serves records of
// either.
constexpr int kUniqueIdColumn = 16;
// SQLite stores a text of n bytes as type 13 + 2n, here 13 + 72 = 85. That is below 0x80, so the
// type takes a single byte and can be compared with one.
constexpr std::int64_t kUniqueIdType = 13 + 2 * 36;  // a 36-character text (0x55)

constexpr TSerialTypePair kPairs8[] = {{0x00, 0x01}};
// SQLite has two ways to store an integer 1: type 0x01 with a byte in the body, or type 0x09 with
// no body at all. The entity column may use either here.
constexpr TSerialTypePair kPairs9[] = {{0x00, 0x01}, {0x00, 0x09}};

// Stands in only when the engine could not learn the table's column count itself.
int LayoutColumns(TCallLayout layout) {
  switch (layout) {
    case TCallLayout::Ios7: return kCallColumns;
    case TCallLayout::Ios8: return kRecordColumns8;
    case TCallLayout::Ios9:
    case TCallLayout::None: break;
  }
  return kRecordColumns9;
}

// Peeks at the value under the stream's position without moving it, so the caller can still read
// the header from there.
std::int64_t FirstVarint(const TRecordStream& stream) {
  int length = 0;
  return DecodeVarint(stream.Bytes(), stream.Position(), length);
}

}  // namespace

// Tested from the newest down, because a version that reaches 9 would pass the lower tests as
// well.
TCallLayout CallLayoutForVersion(const std::string& version) {
  if (CompareVersionParts(version, "9.0", 1) >= 0) return TCallLayout::Ios9;
  if (CompareVersionParts(version, "8.0", 1) >= 0) return TCallLayout::Ios8;
  if (CompareVersionParts(version, "7.0", 1) >= 0) return TCallLayout::Ios7;
  return TCallLayout::None;
}

// The hooks capture this object's address, so the carver must stay alive and in place for as long
// as the engine may call them.
TCallCarver::TCallCarver(TParserInfo& engine, std::vector<TZCallRecord>& records, std::vector<TCall>& calls,
                         TCallLayout layout)
    : engine_(engine), records_(records), calls_(calls) {
  engine.RowIdEndOffset = 1;
  // The iOS 9 table keeps records of the iOS 8 one in the pages the old table left.
  engine.RecordColumnCounts = layout == TCallLayout::Ios7   ? std::vector<std::int32_t>{kCallColumns}
                              : layout == TCallLayout::Ios8 ? std::vector<std::int32_t>{kRecordColumns8}
                                                            : std::vector<std::int32_t>{kRecordColumns8, kRecordColumns9};
  switch (layout) {
    case TCallLayout::Ios7:
      engine.SetStartFinder([this](TRecordStream& s) { return CallStartFinder7(s); });
      engine.SetRecordParser(
          [this](TRecordStream& s, std::int64_t id, bool fb) { return ParseCallRecord7(s, id, fb); });
      engine.StartBackOffset = 1;  // the finder's signature begins at the address's type
      break;
    case TCallLayout::Ios8:
      engine.SetStartFinder([this](TRecordStream& s) { return CallStartFinder8(s); });
      engine.SetRecordParser(
          [this](TRecordStream& s, std::int64_t id, bool fb) { return ParseCallRecord8(s, id, fb); });
      engine.StartBackOffset = 0;
      break;
    case TCallLayout::Ios9:
      engine.SetStartFinder([this](TRecordStream& s) { return CallStartFinder9(s); });
      engine.SetRecordParser(
          [this](TRecordStream& s, std::int64_t id, bool fb) { return ParseCallRecord9(s, id, fb); });
      engine.RowIdEndOffset = -1;
      engine.StartBackOffset = 0;
      break;
    case TCallLayout::None: break;
  }
}

// Looks for three types in a row: the row id's NULL, a one-byte text type for the address, and a
// 4- or 6-byte integer for the date. For example 00 21 04 is a 10-character address (0x21 = 33 =
// 13 + 2 * 10) with a 4-byte date. The result is the offset of the date's type from where the
// search began, and the stream is left just behind it.
std::int32_t TCallCarver::CallStartFinder7(TRecordStream& stream) {
  const std::int64_t begin = stream.Position();
  const std::int64_t end = std::min(stream.Size(), begin + 20);
  for (std::int64_t i = begin; i < end; ++i) {
    const int date = stream.ByteAt(i);
    if (date != 4 && date != 5) continue;
    // Looking back from the date also finds a signature whose first bytes lie before this window.
    const int address = stream.ByteAt(i - 1);
    if (address >= 13 && address < 0x80 && address % 2 == 1 && stream.ByteAt(i - 2) == 0) {
      stream.Seek(i + 1);
      return static_cast<std::int32_t>(i - begin);
    }
  }
  stream.Seek(end);
  return -1;
}

std::int32_t TCallCarver::CallStartFinder8(TRecordStream& stream) {
  return FindSerialTypePair(stream, kPairs8, 20);
}

// The two-byte pair alone is common in arbitrary data, so each hit must also have a unique id's
// type in the right column. With the search begun at 100 and a pair at 103 and 104, the stream
// stands at 105, the walk starts at 103 and the result is 4, the offset of the pair's second byte.
std::int32_t TCallCarver::CallStartFinder9(TRecordStream& stream) {
  const std::int64_t begin = stream.Position();
  // The window limits only where a pair may be found; the walk over the types may read beyond it.
  const std::int64_t end = std::min(stream.Size(), begin + 10);
  while (stream.Position() < end) {
    if (FindSerialTypePair(stream, kPairs9, static_cast<int>(end - stream.Position())) < 0) return -1;
    // The unique id's type must follow sixteen serial types from the row id's NULL on.
    std::int64_t at = stream.Position() - 2;
    bool complete = true;
    // Types can take several bytes, so they are decoded one by one instead of skipping 16 bytes. A
    // length of 0 means nothing could be decoded, and the hit is dropped.
    for (int column = 0; column < kUniqueIdColumn && complete; ++column) {
      int length = 0;
      DecodeVarint(stream.Bytes(), at, length);
      at += length;
      complete = length > 0;
    }
    if (complete && stream.ByteAt(at) == kUniqueIdType) return static_cast<std::int32_t>(stream.Position() - 1 - begin);
  }
  return -1;
}

// Returns the column count of the header at the stream's position, or 0 when none fits, and leaves
// the header in record_ for the caller. A header size that can be read decides first; otherwise
// the counts are tried in the order given, so a longer layout must precede one that is its prefix.
int TCallCarver::ReadHeader(TRecordStream& stream, bool overwritten_first, std::initializer_list<int> counts) {
  const std::int64_t start = stream.Position();
  int count = 0;
  if (!overwritten_first &&
      ReadTypesByHeaderSize(record_, stream, start, *std::max_element(counts.begin(), counts.end())) &&
      std::find(counts.begin(), counts.end(), record_.Count()) != counts.end() &&
      record_.KindsMatch(KindsOf(record_.Count())))
    count = record_.Count();
  // Skipped when the header size already settled the count. Each try starts from a reset record,
  // so types read for one count do not leak into the next.
  for (auto it = counts.begin(); count == 0 && it != counts.end(); ++it) {
    record_.Reset(stream, start);
    const bool read = overwritten_first ? record_.ReadTypesAfterFreedHead(*it) : record_.ReadTypeCount(*it);
    if (read && record_.KindsMatch(KindsOf(*it))) count = *it;
  }
  // Zero bytes decode as NULL types, so a zeroed area could otherwise pass for a row.
  if (count != 0 && record_.AllNull()) count = 0;
  if (count != 0) KeepRecordToPage(record_, engine_);
  return count;
}

// Returns 0 after adding a call and moving the stream to the record's end. With any other result
// nothing is added and the stream is back where it started.
std::int32_t TCallCarver::ParseCallRecord7(TRecordStream& stream, std::int64_t row_id, bool from_freeblock) {
  const std::int64_t start = stream.Position();
  // In a freeblock the row id's NULL was overwritten unless the candidate starts with it.
  const bool overwritten = from_freeblock && FirstVarint(stream) != 0;
  // SQLite stores NULL in the record for an integer primary key, so a first type other than 0 is
  // no row of this table. The id itself comes from the engine through row_id.
  if (ReadHeader(stream, overwritten, {kCallColumns}) == 0 || record_.Type(0) != 0) {
    stream.Seek(start);
    return 3;
  }
  TCall call;
  call.Deleted = true;
  call.RowId = row_id;
  // An address cut off, or bytes that are no address: no call.
  if (!record_.Complete(kCallAddress) || !record_.ValidText(kCallAddress) ||
      record_.HasControlCharacters(kCallAddress)) {
    stream.Seek(start);
    return 3;
  }
  call.Address = record_.Text(kCallAddress);
  if (Trim(call.Address).empty()) {
    stream.Seek(start);
    return 1;
  }
  // The date is stored in Unix seconds, while the check below takes seconds from 2001: 1400000000
  // becomes 1400000000 - 978307200 = 421692800.
  call.CallDate = record_.KnownInteger(kCallDate, call.Unknown, kCallDateUnknown);
  // This table counts from 1970.
  if (!IsPlausibleRecordTime(static_cast<double>(call.CallDate) - static_cast<double>(kAppleEpochUnixSeconds))) {
    // An implausible date costs only the date; the call is kept for its address.
    call.CallDate = 0;
    call.Unknown |= kCallDateUnknown;
  }
  call.CallDuration = record_.KnownReal(kCallDuration, call.Unknown, kCallDurationUnknown);
  call.Answered = static_cast<std::int32_t>(record_.KnownInteger(kCallAnswered, call.Unknown, kCallAnsweredUnknown));
  calls_.push_back(std::move(call));
  // Pushed together with the call, so that an index means the same record in both lists.
  Truncated.push_back(record_.Truncated());
  stream.Seek(record_.End());
  return 0;
}

// The common tail of the iOS 8 and 9 parsers. It needs record_ filled by ReadHeader, and on
// failure it leaves restoring the stream to its caller.
std::int32_t TCallCarver::AddRecord(TRecordStream& stream, std::int64_t row_id, int address_column) {
  // An address cut off, or bytes that are no address: no call.
  if (!record_.Complete(address_column) || !record_.ValidText(address_column) ||
      record_.HasControlCharacters(address_column))
    return 3;
  TZCallRecord record;
  record.Deleted = true;
  record.RowId = row_id;
  // Refers into record, so it must not be used once record has been moved into the list.
  std::uint32_t& unknown = record.Unknown;
  record.Answered = static_cast<std::int32_t>(record_.KnownInteger(kAnswered, unknown, kCallAnsweredUnknown));
  record.Originated = static_cast<std::int32_t>(record_.KnownInteger(kOriginated, unknown, kCallDirectionUnknown));
  // ZDATE already counts from 2001 and is checked without the shift that the iOS 7 date needs.
  record.ZDate = record_.KnownReal(kDate, unknown, kCallDateUnknown);
  if (!IsPlausibleRecordTime(record.ZDate)) {
    record.ZDate = 0;
    unknown |= kCallDateUnknown;
  }
  record.ZDuration = record_.KnownReal(kDuration, unknown, kCallDurationUnknown);
  // iOS 8 keeps the address as a text; iOS 9 as a blob of UTF-8 bytes, and any other type
  // there gives no address.
  record.ZAddress = address_column == kAddress8 ? record_.Text(address_column) : record_.BlobText(address_column);
  // A blank address is reported as 1 for the text column and as -1 for the blob column.
  if (Trim(record.ZAddress).empty()) return address_column == kAddress8 ? 1 : -1;
  records_.push_back(std::move(record));
  Truncated.push_back(record_.Truncated());
  stream.Seek(record_.End());
  return 0;
}

std::int32_t TCallCarver::ParseCallRecord8(TRecordStream& stream, std::int64_t row_id, bool from_freeblock) {
  const std::int64_t start = stream.Position();
  // In a freeblock a candidate that starts with the entity's type 0x01 lost its row id's NULL.
  const bool overwritten = from_freeblock && FirstVarint(stream) == 1;
  std::int32_t result = 3;
  if (ReadHeader(stream, overwritten, {kRecordColumns8}) != 0 && record_.Type(0) == 0)
    result = AddRecord(stream, row_id, kAddress8);
  if (result != 0) stream.Seek(start);
  return result;
}

// Differs from the iOS 8 parser in that either of two layouts may turn up in one file.
std::int32_t TCallCarver::ParseCallRecord9(TRecordStream& stream, std::int64_t row_id, bool from_freeblock) {
  const std::int64_t start = stream.Position();
  const std::int64_t first = FirstVarint(stream);
  // The same two entity types that kPairs9 accepts; finding one first in a freeblock means the
  // NULL before it was overwritten.
  const bool overwritten = from_freeblock && (first == 1 || first == 9);
  // Records written before the upgrade to iOS 9 (in the pages the old table left) have the
  // iOS 8 layout.
  const int count = ReadHeader(stream, overwritten, {kRecordColumns9, kRecordColumns8});
  // The count found in the record, not the device's version, picks the address column: 17 columns
  // mean the text at 12, 18 the blob at 17.
  std::int32_t result = 3;
  if (count != 0 && record_.Type(0) == 0) result = AddRecord(stream, row_id, count == kRecordColumns8 ? kAddress8 : kAddress9);
  if (result != 0) stream.Seek(start);
  return result;
}

TParserCallHistory::TParserCallHistory(const std::string& database_path, const std::string& version)
    : DatabasePath(database_path), Layout(CallLayoutForVersion(version)) {
  NewLayout = Layout != TCallLayout::Ios7;
  WriteLog("The IOS Version is : " + version);
  // Versions below 7 leave both lists empty.
  if (Layout == TCallLayout::None) return;
  // The table name is matched without regard to case.
  std::vector<bool> truncated;
  {
    // The engine lives only in this block, so its statistics and damage are taken over before it
    // ends.
    TParserInfo engine(database_path, NewLayout ? "Zcallrecord" : "call");
    if (!engine.ColumnCountKnown()) engine.ColumnCount = LayoutColumns(Layout);
    truncated = CarveTable<TCallCarver>(engine, 0, Items, Calls, Layout);
    carve_stats_ = engine.Stats();
    Damage.Merge(engine.Damage());
  }
  ReadExistingRows(truncated);
}

TParserCallHistory::~TParserCallHistory() = default;

// Appends the existing rows behind the carved ones, then drops carved records that another record
// covers. The truncated flags must still match the carved records by index, so nothing may reorder
// or remove them before this call.
void TParserCallHistory::ReadExistingRows(const std::vector<bool>& truncated) {
  // Without the file the carved records stay as they are, duplicates included.
  if (!FileExists(DatabasePath)) return;
  TLiveTableReader reader(DatabasePath);
  // The carver's start finder tells the table's leaves that a damaged tree lost.
  std::vector<TZCallRecord> scratch_records;
  // Whatever the helper carver might add goes into these scratch lists and never into the results.
  std::vector<TCall> scratch_calls;
  // Declared outside the lambda because the engine's hooks point into the carver after setup has
  // returned.
  std::optional<TCallCarver> carver;
  const auto setup = [&](TParserInfo& engine) {
    if (!engine.ColumnCountKnown()) engine.ColumnCount = LayoutColumns(Layout);
    carver.emplace(engine, scratch_records, scratch_calls, Layout);
  };
  if (NewLayout) {
    // Taken before the read appends anything; it marks where the carved records end.
    const std::size_t carved = Items.size();
    const int address = Layout == TCallLayout::Ios8 ? kAddress8 : kAddress9;
    // The second value is the column's place in the stored record, but the row callback counts by
    // place in this list. ZDATE, for instance, is column 10 of the record and index 3 below.
    const TLiveColumn columns[] = {{"Z_PK", TLiveColumn::kRowIdColumn}, {"ZANSWERED", kAnswered},
                                   {"ZORIGINATED", kOriginated},        {"ZDATE", kDate},
                                   {"ZDURATION", kDuration},            {"ZADDRESS", address}};
    reader.Read(
        "ZCALLRECORD", columns,
        [&](const TLiveRow& t) {
          TZCallRecord record;
          record.RowId = LiveInteger(t, 0, 0);
          record.Answered = static_cast<std::int32_t>(LiveInteger(t, 1, 0));
          record.Originated = static_cast<std::int32_t>(LiveInteger(t, 2, 0));
          record.ZDate = LiveReal(t, 3, 0);
          record.ZDuration = LiveReal(t, 4, 0);
          record.ZAddress = LiveTrimmedText(t, 5);
          // The numbers are again places in the list above. The address has no bit, so a lost one
          // shows only as an empty text.
          record.Unknown = LiveUnknownBits(t, {{1, kCallAnsweredUnknown},
                                               {2, kCallDirectionUnknown},
                                               {3, kCallDateUnknown},
                                               {4, kCallDurationUnknown}});
          Items.push_back(std::move(record));
        },
        setup);
    // The two comparisons differ on purpose in strictness. Between records in general all five
    // values must be covered, while against an existing row the address and an equal date suffice,
    // so a carved copy with another duration still counts as that call.
    RemoveCoveredCarvedRecords(
        Items, carved, truncated, [](const TZCallRecord& r) { return Trim(r.ZAddress); },
        [](const TZCallRecord& full, const TZCallRecord& part, bool cut) {
          return TextCovers(Trim(full.ZAddress), Trim(part.ZAddress), cut) &&
                 ValueCovers(full.ZDate, part.ZDate, cut) && ValueCovers(full.ZDuration, part.ZDuration, cut) &&
                 ValueCovers(full.Answered, part.Answered, cut) && ValueCovers(full.Originated, part.Originated, cut);
        },
        [](const TZCallRecord& existing, const TZCallRecord& r, bool cut) {
          return TextCovers(Trim(existing.ZAddress), Trim(r.ZAddress), cut) && existing.ZDate == r.ZDate;
        });
  } else {
    // The iOS 7 branch follows the same steps on the other list, so a change to one branch usually
    // belongs in both.
    const std::size_t carved = Calls.size();
    // Can be constant, since no position here depends on the layout. The flags column is not read,
    // which is why these calls get no direction bit.
    static constexpr TLiveColumn kColumns[] = {{"ROWID", TLiveColumn::kRowIdColumn},
                                               {"address", kCallAddress},
                                               {"date", kCallDate},
                                               {"duration", kCallDuration},
                                               {"answered", kCallAnswered}};
    reader.Read(
        "call", kColumns,
        [&](const TLiveRow& t) {
          TCall call;
          call.RowId = LiveInteger(t, 0, 0);
          call.Address = LiveTrimmedText(t, 1);
          call.CallDate = LiveInteger(t, 2, 0);
          call.CallDuration = LiveReal(t, 3, 0);
          call.Answered = static_cast<std::int32_t>(LiveInteger(t, 4, 0));
          call.Unknown =
              LiveUnknownBits(t, {{2, kCallDateUnknown}, {3, kCallDurationUnknown}, {4, kCallAnsweredUnknown}});
          Calls.push_back(std::move(call));
        },
        setup);
    // As for ZCALLRECORD, but without a direction to compare; an existing call again needs only
    // the address and an equal date.
    RemoveCoveredCarvedRecords(
        Calls, carved, truncated, [](const TCall& c) { return Trim(c.Address); },
        [](const TCall& full, const TCall& part, bool cut) {
          return TextCovers(Trim(full.Address), Trim(part.Address), cut) &&
                 ValueCovers(full.CallDate, part.CallDate, cut) &&
                 ValueCovers(full.CallDuration, part.CallDuration, cut) &&
                 ValueCovers(full.Answered, part.Answered, cut);
        },
        [](const TCall& existing, const TCall& c, bool cut) {
          return TextCovers(Trim(existing.Address), Trim(c.Address), cut) && existing.CallDate == c.CallDate;
        });
  }
  // Adds what the SQL read met to the damage already noted while carving.
  Damage.Merge(reader.Damage);
}
