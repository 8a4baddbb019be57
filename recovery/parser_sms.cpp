#include "recovery/parser_sms.h"

#include <algorithm>
#include <cctype>
#include <array>
#include <iterator>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_set>

#include "foundation/flags.h"
#include "foundation/log.h"
#include "platform/base/files.h"
#include "platform/base/text.h"
#include "platform/sqlite/sqlite_table.h"
#include "recovery/attributed_body.h"
#include "recovery/carved_duplicates.h"
#include "recovery/carved_marks.h"
#include "recovery/live_fields.h"
#include "recovery/live_table.h"
#include "recovery/parser_helpers.h"
#include "recovery/parser_sms_ios5.h"
#include "recovery/scan_database.h"
#include "recovery/schema_sql.h"
#include "recovery/start_finders.h"
#include "recovery/unread_reason.h"

namespace {

constexpr std::int32_t kIos5Columns = 33;  // the layout of iOS 5
constexpr std::int32_t kIos6Columns = 36;
constexpr std::int32_t kOldColumns = 38;  // iOS 7
constexpr std::int32_t kNewColumns = 51;  // iOS 8 to 10

// Columns of the message table that the messages page reads.
enum : int {
  kGuid = 1,
  kText = 2,
  kHandleId = 5,
  kAttributedBody = 8,
  kService = 11,
  kDate = 15,
  kDateRead = 16,
  kIsFromMe = 21,
  kHasAttachments = 34,
  kRoomNames = 35,
};

// What each column holds: 0 the row id (NULL), texts, integers, the attributed body (a
// blob); columns after the 51st are whatever later versions added.
const std::array<TColumnKind, TCarvedRecord::kMaxColumns>& MessageKinds() {
  static const auto kinds = [] {
    std::array<TColumnKind, TCarvedRecord::kMaxColumns> k{};
    k.fill(TColumnKind::Any);
    for (int i = 1; i < kNewColumns; ++i) k[static_cast<std::size_t>(i)] = TColumnKind::Integer;
    for (const int text : {1, 2, 4, 6, 7, 11, 12, 13, 35, 43}) k[static_cast<std::size_t>(text)] = TColumnKind::Text;
    k[8] = TColumnKind::Blob;
    return k;
  }();
  return kinds;
}

constexpr TSerialTypePair kMessagePairs[] = {{0x00, 0x55}};

// A message whose text holds no words (iOS 15/16 on often leave it NULL or "") takes those of its
// attributed body; where the text holds words, it stands. `whole`: the body's bytes are all there
// (a carved record's may end early: its string's start is then taken, marked as a fragment). A
// body that cannot be read leaves an empty text unknown. True when the body gave the text.
bool TakeAttributedBodyText(TMessage& message, std::span<const std::uint8_t> body, bool whole) {
  if (body.empty() || HasTextBesideObjectReplacement(message.Text)) return false;
  TAttributedBodyText read = ReadAttributedBodyText(body, whole);
  // A body cut off before its string, or that cannot be read: the words are unknown (an empty
  // text a row shows stays empty rather than taken for the message's words).
  if (read.Read == TAttributedBodyText::TRead::Unreadable ||
      (read.Read == TAttributedBodyText::TRead::Cut && read.Text.empty())) {
    if (message.Text.empty()) {
      // All of the body is there and still holds no string, beside a text known to be empty: its
      // words cannot be read, which the message's row says (a body cut off, or beside a text that
      // is itself unknown, is only unknown).
      if (whole && read.Read == TAttributedBodyText::TRead::Unreadable &&
          (message.Unknown & TMessage::kTextUnknown) == 0)
        message.Unknown |= TMessage::kTextUnreadable;
      message.Unknown |= TMessage::kTextUnknown;
    }
    return false;
  }
  if (read.Read == TAttributedBodyText::TRead::Cut) {
    message.Text = MarkFragment(std::move(read.Text));
    message.Unknown |= TMessage::kTextCut;
  } else {
    // A body without words of its own (an attachment's placeholder) is taken only for an empty text.
    if (!message.Text.empty() && !HasTextBesideObjectReplacement(read.Text)) return false;
    message.Text = std::move(read.Text);
  }
  message.Unknown &= ~TMessage::kTextUnknown;
  return true;
}

// Whether a guid has the form of a message's: a UUID (8-4-4-4-12 hexadecimal digits) at its end
// (older services put a prefix before it).
bool IsMessageGuid(std::string_view guid) {
  constexpr std::size_t kUuid = 36;
  if (guid.size() < kUuid) return false;
  const std::string_view uuid = guid.substr(guid.size() - kUuid);
  for (std::size_t i = 0; i < kUuid; ++i) {
    const char c = uuid[i];
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? c != '-' : !std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// A carved record without words is a message's row only where its other columns say so: a
// guid of a message's form, and a date these devices can have written or a body that begins as
// a message's archive.
bool IsMessageRow(const TMessage& message, std::span<const std::uint8_t> body) {
  return IsMessageGuid(message.Guid) &&
         ((message.Unknown & TMessage::kDateUnknown) == 0 || BeginsAsTypedStream(body));
}

}  // namespace

TMessageLayout MessageLayoutOf(std::string_view create_table_sql) {
  const TTableColumns columns = ParseCreateTable(create_table_sql);
  return columns.IndexOf("address") >= 0 && columns.IndexOf("handle_id") < 0 ? TMessageLayout::Addresses
                                                                             : TMessageLayout::Handles;
}

std::int64_t MessageTimeToAppleSeconds(std::int64_t value) {
  // 10^11 seconds lie some three thousand years ahead; nanosecond values are above it from
  // the year 2001 on.
  constexpr std::int64_t kLargestSeconds = 100'000'000'000;
  return value > kLargestSeconds || value < -kLargestSeconds ? value / 1'000'000'000 : value;
}

TMessageCarver::TMessageCarver(TParserInfo& engine, std::vector<TMessage>& items, std::int32_t live_column_count,
                               bool take_engine_types)
    : engine_(engine), items_(items), live_columns_(live_column_count), take_engine_types_(take_engine_types) {
  engine.SetStartFinder([this](TRecordStream& stream) { return MessageStartFinder(stream); });
  if (live_column_count == kOldColumns) {
    engine.SetRecordParser([this](TRecordStream& stream, std::int64_t row_id, bool from_freeblock) {
      return ParseMessageRecord38(stream, row_id, from_freeblock);
    });
  } else {
    engine.SetRecordParser([this](TRecordStream& stream, std::int64_t row_id, bool from_freeblock) {
      return ParseMessageRecord51(stream, row_id, from_freeblock);
    });
  }
  engine.RowIdEndOffset = -1;
  engine.StartBackOffset = 0;
  engine.RecordColumnCounts = {kIos6Columns, kOldColumns, kNewColumns, live_column_count};
}

std::int32_t TMessageCarver::MessageStartFinder(TRecordStream& stream) {
  return FindSerialTypePair(stream, kMessagePairs, 20);
}

std::int32_t TMessageCarver::ParseMessageRecord38(TRecordStream& stream, std::int64_t row_id, bool from_freeblock) {
  // Freeblock candidates are read like any other: the record's serial types say what it is.
  return Parse(stream, row_id, kOldColumns, from_freeblock);
}

std::int32_t TMessageCarver::ParseMessageRecord51(TRecordStream& stream, std::int64_t row_id, bool from_freeblock) {
  // A table that grew past 51 columns keeps the first 51 as they were.
  return Parse(stream, row_id, std::max(live_columns_, kNewColumns), from_freeblock);
}

bool TMessageCarver::TakeEngineTypes(const TRecordStream& stream, std::int64_t start, std::int32_t layout_columns) {
  // The engine read the candidate's serial types before handing it over: they are the
  // varints from the start to where it stopped, all of them valid. Where that is where the
  // header size before the start says the types end, and all lie within the bytes handed
  // over (the engine's own bytes there, unless the record was joined with its overflow
  // pages), reading them by the header size gives exactly these.
  const TCarveCandidate& candidate = engine_.CurrentCandidate();
  const std::span<const std::int64_t> types = candidate.serial_types;
  if (!take_engine_types_ || types.empty() || candidate.joined_overflow || candidate.serial_types_begin != start ||
      candidate.serial_types_end > stream.Size() || static_cast<std::int64_t>(types.size()) > layout_columns)
    return false;
  int length = 0;
  const std::int64_t header_size = HeaderSizeBefore(stream, start, length);
  if (header_size <= length || start - length + header_size != candidate.serial_types_end ||
      candidate.serial_types_end - start > static_cast<std::int64_t>(layout_columns) * 9)
    return false;
  record_.Reset(stream, start);
  return record_.TakeTypes(types, candidate.serial_types_end);
}

bool TMessageCarver::HeaderFits() {
  // The record's bytes end with its page's part of it. Bytes that are no text where the guid and
  // the text should be: no message (or the record's length read wrongly: a freeblock's header
  // where its header size was may name a length the table has had).
  KeepRecordToPage(record_, engine_);
  return record_.KindsMatch(MessageKinds()) && record_.ValidText(kGuid) && record_.ValidText(kText) &&
         !record_.HasControlCharacters(kGuid);
}

bool TMessageCarver::ReadHeader(TRecordStream& stream, std::int32_t layout_columns, bool from_freeblock) {
  const std::int64_t start = stream.Position();
  if (StartsAfterFreedHead(stream, from_freeblock)) {
    // A short message of a small row id whose cell a freeblock's header took the head of:
    // the lengths the table has had, each read after the row id's NULL.
    std::int32_t tried = 0;
    for (const std::int32_t columns : {layout_columns, kNewColumns, kOldColumns, kIos6Columns}) {
      if (columns > layout_columns || columns == tried) continue;
      tried = columns;
      record_.Reset(stream, start);
      if (record_.ReadTypesAfterFreedHead(columns) && HeaderFits()) return true;
    }
    return false;
  }
  // With its header size the record tells its own length: one of the lengths the table has
  // had. (Where a freeblock header overwrote the header size, the byte before the start is
  // part of that header and names some other length.)
  const bool by_header_size =
      TakeEngineTypes(stream, start, layout_columns) || ReadTypesByHeaderSize(record_, stream, start, layout_columns);
  if (by_header_size &&
      (record_.Count() == kIos6Columns || record_.Count() == kOldColumns || record_.Count() == kNewColumns ||
       record_.Count() == layout_columns) &&
      record_.Count() <= layout_columns && HeaderFits())
    return true;
  // Without it (a freeblock's header took its place) the lengths the table has had are
  // tried, longest first, each once; a record read with too many columns shows body bytes
  // where the added columns' types should be.
  std::int32_t tried = 0;
  for (const std::int32_t columns : {layout_columns, kNewColumns, kOldColumns, kIos6Columns}) {
    if (columns > layout_columns || columns == tried) continue;
    tried = columns;
    record_.Reset(stream, start);
    if (record_.ReadTypeCount(columns) && HeaderFits()) return true;
  }
  return false;
}

std::int32_t TMessageCarver::Refuse(TRecordStream& stream, std::int64_t start, std::int32_t result) {
  stream.Seek(start);
  refused_at_ = start;
  return result;
}

std::int32_t TMessageCarver::Parse(TRecordStream& stream, std::int64_t row_id, std::int32_t layout_columns,
                                   bool from_freeblock) {
  const std::int64_t start = stream.Position();
  // The engine's retry of a record just refused: the row id it no longer knows changes
  // nothing that refused it (an empty guid is refused with any row id but 0, and -1 is none),
  // so it is refused again without reading it again.
  if (row_id == -1 && refused_at_ == start) return 3;
  refused_at_ = -1;
  if (!ReadHeader(stream, layout_columns, from_freeblock) || record_.Type(0) != 0 || record_.AllNull())
    return Refuse(stream, start, 3);
  TMessage message;
  message.Deleted = true;
  message.RowId = row_id;
  message.Guid = record_.Text(kGuid);
  if (!record_.Known(kGuid)) message.Unknown |= TMessage::kGuidUnknown;
  if (message.Guid.empty() && row_id != 0) return Refuse(stream, start, 1);
  std::uint32_t& unknown = message.Unknown;
  message.Text = record_.KnownText(kText, unknown, TMessage::kTextUnknown, TMessage::kTextCut);
  // The words may lie only in the attributed body, whose bytes the record may hold in part.
  const std::span<const std::uint8_t> body = record_.ColumnBytes(kAttributedBody);
  TakeAttributedBodyText(message, body, record_.Complete(kAttributedBody));
  message.HandleId = record_.KnownInteger(kHandleId, unknown, TMessage::kHandleUnknown);
  message.Service = record_.Known(kService) ? record_.Text(kService) : std::string();
  if (!record_.Known(kService)) unknown |= TMessage::kServiceUnknown;
  message.Date = MessageTimeToAppleSeconds(record_.KnownInteger(kDate, unknown, TMessage::kDateUnknown));
  message.DateRead = MessageTimeToAppleSeconds(record_.KnownInteger(kDateRead, unknown, TMessage::kDateReadUnknown));
  // A time no device of these can have written is no date of this message.
  if (!IsPlausibleRecordTime(static_cast<double>(message.Date))) {
    message.Date = 0;
    unknown |= TMessage::kDateUnknown;
  }
  if (message.DateRead != 0 && !IsPlausibleRecordTime(static_cast<double>(message.DateRead))) {
    message.DateRead = 0;
    unknown |= TMessage::kDateReadUnknown;
  }
  message.IsFromMe = static_cast<std::int32_t>(record_.KnownInteger(kIsFromMe, unknown, TMessage::kFromMeUnknown));
  message.HasAttachments =
      static_cast<std::int32_t>(record_.KnownInteger(kHasAttachments, unknown, TMessage::kAttachmentsUnknown));
  message.RoomNames = record_.Known(kRoomNames) ? record_.Text(kRoomNames) : std::string();
  if (!record_.Known(kRoomNames)) unknown |= TMessage::kRoomNamesUnknown;
  stream.Seek(record_.End());
  // A record whose body is there but gave no words (it cannot be read, or what is left of it
  // ends before them) is a message whose words cannot be read, where its row is a message's;
  // else (and a record cut off before its body) it holds nothing to show.
  unknown &= ~TMessage::kTextUnreadable;
  if (message.Text.empty() && !body.empty()) {
    if (!IsMessageRow(message, body)) return 0;
    unknown |= TMessage::kTextUnreadable;
  }
  if (record_.Truncated() && message.Text.empty() && (unknown & TMessage::kTextUnreadable) == 0) return 0;
  items_.push_back(std::move(message));
  Truncated.push_back(record_.Truncated());
  return 0;
}

TParserSMS::TParserSMS(const std::string& database_path, int carve_threads) : DatabasePath(database_path) {
  // The engine (with the file mapped) lives only while it carves.
  std::vector<bool> truncated;
  std::size_t live_rows = 0;  // as the engine counted them: room for the existing messages
  const bool exists = FileExists(database_path);
  {
    TParserInfo engine(database_path, "message");
    if (exists) Layout = MessageLayoutOf(engine.TableSql());
    const bool addresses = Layout == TMessageLayout::Addresses;
    // A damaged file whose columns cannot be counted is read with the newest layout known.
    if (exists && !engine.ColumnCountKnown()) engine.ColumnCount = addresses ? kIos5Columns : kNewColumns;
    const std::int32_t live_columns = exists ? engine.ColumnCount : kOldColumns;
    WriteLog("Start Scan SMS delect data---");
    truncated = addresses ? CarveTable<TMessageCarverIos5>(engine, carve_threads, Items, live_columns)
                          : CarveTable<TMessageCarver>(engine, carve_threads, Items, live_columns);
    live_rows = engine.LiveRowCount();
    carve_stats_ = engine.Stats();
    Damage.Merge(engine.Damage());
  }
  WriteLog("End Scan SMS delect data---");
  std::vector<TMessage> existing;
  std::vector<std::string> guids;
  existing.reserve(live_rows);
  guids.reserve(live_rows);
  WriteLog("Start Scan SMS exist data---");
  ReadExistingRows(existing, guids);
  RemoveCarvedDuplicates(truncated, existing, guids);
  Items.reserve(Items.size() + existing.size());
  std::move(existing.begin(), existing.end(), std::back_inserter(Items));
  WriteLog("End Scan SMS exist data---");
}

TParserSMS::~TParserSMS() = default;

void TParserSMS::RemoveCarvedDuplicates(const std::vector<bool>& truncated, const std::vector<TMessage>& existing,
                                        const std::vector<std::string>& existing_guids) {
  if (Items.empty()) return;
  // The same record found twice, or cut off where a complete copy was found too, is listed once.
  // Messages without a guid (the SMS of iOS 5) are told by their address and date.
  const bool addresses = Layout == TMessageLayout::Addresses;
  RemoveCoveredCarvedRecords(
      Items, Items.size(), truncated,
      [addresses](const TMessage& m) {
        return addresses && m.Guid.empty() ? m.Address + "\n" + std::to_string(m.Date) : m.Guid;
      },
      [](const TMessage& full, const TMessage& part, bool cut) {
        return full.Guid == part.Guid && TextCovers(full.Text, part.Text, cut) &&
               TextCovers(full.Service, part.Service, cut) && TextCovers(full.RoomNames, part.RoomNames, cut) &&
               TextCovers(full.Address, part.Address, cut) && ValueCovers(full.GroupId, part.GroupId, cut) &&
               ValueCovers(full.HandleId, part.HandleId, cut) && ValueCovers(full.Date, part.Date, cut) &&
               ValueCovers(full.DateRead, part.DateRead, cut) && ValueCovers(full.IsFromMe, part.IsFromMe, cut) &&
               ValueCovers(full.HasAttachments, part.HasAttachments, cut);
      },
      [](const TMessage& existing_message, const TMessage& m, bool) { return existing_message.Guid == m.Guid; });
  // A carved message whose guid (or row id) an existing message has is an old copy of that
  // message (an edited text leaves one behind).
  std::unordered_set<std::string_view> live_guids;
  live_guids.reserve(existing_guids.size());
  live_guids.insert(existing_guids.begin(), existing_guids.end());
  std::unordered_set<std::int64_t> live_rows;
  live_rows.reserve(existing.size());
  for (const TMessage& m : existing) live_rows.insert(m.RowId);
  std::erase_if(Items, [&](const TMessage& m) {
    return (!m.Guid.empty() && live_guids.count(m.Guid) != 0) || (m.RowId > 0 && live_rows.count(m.RowId) != 0);
  });
}

namespace {

// Reads the existing rows of the message table with `row`; where the file is damaged its pages
// are read as `TCarver` reads them (its start finder tells the leaves a damaged tree lost), the
// engine counting `layout_columns` where it could not count them. A failure keeps the rows read
// so far and says that not all were read.
template <typename TCarver, typename TRow>
void ReadMessageRows(const std::string& path, TDatabaseDamage& damage, std::span<const TLiveColumn> columns,
                     std::int32_t layout_columns, TRow row) {
  std::vector<TMessage> scratch;
  std::optional<TCarver> carver;
  try {
    TLiveTableReader reader(path);
    // Where the carve found the file damaged, SQLite's reading of the table is not trusted (it
    // follows a page's type byte where the page's cells say otherwise): the rows come from the
    // pages as the carve read them.
    reader.TreeDamaged = damage.Damaged;
    reader.Read("message", columns, row, [&](TParserInfo& engine) {
      if (!engine.ColumnCountKnown()) engine.ColumnCount = layout_columns;
      carver.emplace(engine, scratch, engine.ColumnCount);
    });
    damage.Merge(reader.Damage);
  } catch (const std::exception& e) {
    WriteLog(std::string("Read existing messages failed: ") + e.what());
    damage.NoteUnread(UnreadReasonOf(std::current_exception()));
  }
}

}  // namespace

void TParserSMS::ReadExistingRows(std::vector<TMessage>& existing, std::vector<std::string>& guids) {
  if (!FileExists(DatabasePath)) return;
  if (Layout == TMessageLayout::Addresses) {
    ReadExistingIos5Rows(existing, guids);
    return;
  }
  // The layout's places of the columns, for a damaged file whose schema cannot be read.
  static constexpr TLiveColumn kColumns[] = {
      {"ROWID", TLiveColumn::kRowIdColumn},
      {"text", kText},
      {"is_from_me", kIsFromMe},
      {"handle_id", kHandleId},
      {"date", kDate},
      {"date_read", kDateRead},
      {"service", kService},
      {"cache_has_attachments", kHasAttachments},
      {"cache_roomnames", kRoomNames},
      {"guid", kGuid},
      {"attributedBody", kAttributedBody, true},
  };
  ReadMessageRows<TMessageCarver>(DatabasePath, Damage, kColumns, kNewColumns, [&](const TLiveRow& row) {
    TMessage message;
    message.RowId = LiveInteger(row, 0, 0);
    message.Text = LiveTrimmedText(row, 1);
    message.IsFromMe = static_cast<std::int32_t>(LiveInteger(row, 2, 1));
    message.HandleId = LiveInteger(row, 3, -1);
    message.Date = MessageTimeToAppleSeconds(LiveInteger(row, 4, 0));
    message.DateRead = MessageTimeToAppleSeconds(LiveInteger(row, 5, 0));
    message.Service = LiveTrimmedText(row, 6);
    message.HasAttachments = static_cast<std::int32_t>(LiveInteger(row, 7, 0));
    message.RoomNames = LiveTrimmedText(row, 8);
    message.Unknown = LiveUnknownBits(row, {{1, TMessage::kTextUnknown},
                                            {2, TMessage::kFromMeUnknown},
                                            {3, TMessage::kHandleUnknown},
                                            {4, TMessage::kDateUnknown},
                                            {5, TMessage::kDateReadUnknown},
                                            {6, TMessage::kServiceUnknown},
                                            {7, TMessage::kAttachmentsUnknown},
                                            {8, TMessage::kRoomNamesUnknown},
                                            {9, TMessage::kGuidUnknown}});
    // Only where the text holds no words is the body read, in place: only its string is copied.
    if (!HasTextBesideObjectReplacement(message.Text) && row.FieldKnown(10) &&
        (row.FieldType(10) == TSQLiteFieldType::Blob || row.FieldType(10) == TSQLiteFieldType::Text)) {
      if (TakeAttributedBodyText(message, row.FieldAsBytes(10), true)) TrimInPlace(message.Text);
    }
    guids.push_back(LiveText(row, 9));
    existing.push_back(std::move(message));
  });
}

void TParserSMS::ReadExistingIos5Rows(std::vector<TMessage>& existing, std::vector<std::string>& guids) {
  // The layout's places of the columns, for a damaged file whose schema cannot be read. The
  // iMessage columns came with iOS 5: a table of iOS 4 has none of them.
  static constexpr TLiveColumn kColumns[] = {
      {"ROWID", TLiveColumn::kRowIdColumn},
      {"address", 1},
      {"date", 2},
      {"text", 3},
      {"flags", 4},
      {"group_id", 7},
      {"is_madrid", 30, true},
      {"madrid_handle", 18, true},
      {"madrid_flags", 26, true},
      {"madrid_guid", 20, true},
      {"madrid_date_read", 31, true},
      {"madrid_service", 23, true},
      {"madrid_roomname", 22, true},
  };
  ReadMessageRows<TMessageCarverIos5>(DatabasePath, Damage, kColumns, kIos5Columns, [&](const TLiveRow& row) {
    TIos5MessageValues v;
    v.Address = LiveTrimmedText(row, 1);
    v.Date = LiveInteger(row, 2, 0);
    v.Text = LiveTrimmedText(row, 3);
    v.Flags = LiveInteger(row, 4, 0);
    v.GroupId = LiveInteger(row, 5, 0);
    // A table without is_madrid holds SMS only.
    v.IsMadrid = LiveInteger(row, 6, 0);
    v.MadridHandle = LiveTrimmedText(row, 7);
    v.MadridFlags = LiveInteger(row, 8, 0);
    v.MadridGuid = LiveTrimmedText(row, 9);
    v.MadridDateRead = LiveInteger(row, 10, 0);
    v.MadridService = LiveTrimmedText(row, 11);
    v.MadridRoomName = LiveTrimmedText(row, 12);
    v.Unknown = LiveUnknownBits(row, {{1, TMessage::kAddressUnknown},
                                      {2, TMessage::kDateUnknown},
                                      {3, TMessage::kTextUnknown},
                                      {5, TMessage::kGroupUnknown}});
    v.SmsUnknown = LiveUnknownBits(row, {{4, TMessage::kFromMeUnknown}});
    if (row.FieldKnown(6))
      v.MadridUnknown = LiveUnknownBits(row, {{7, TMessage::kAddressUnknown},
                                              {8, TMessage::kFromMeUnknown},
                                              {9, TMessage::kGuidUnknown},
                                              {10, TMessage::kDateReadUnknown},
                                              {11, TMessage::kServiceUnknown},
                                              {12, TMessage::kRoomNamesUnknown}});
    TMessage message = Ios5Message(v);
    message.RowId = LiveInteger(row, 0, 0);
    // Whether it has parts or attachments is told by their tables.
    message.HasAttachments = 0;
    guids.push_back(message.Guid);
    existing.push_back(std::move(message));
  });
}
