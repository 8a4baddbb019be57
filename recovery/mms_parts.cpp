/*
 * Collects the deleted and existing rows of msg_pieces and answers queries by message id.
 * TParserMsgPieces does the work in its constructor: TMsgPieceCarver decodes deleted records into
 * Items, the existing rows are read next, repeats among the carved pieces are dropped, and
 * by_message_ is built over the final list. TextOf and AttachmentsOf then go through PiecesOf,
 * which looks up that index and sorts. The index holds positions in Items, so the list must not be
 * reordered or shortened afterwards.
 */
#include "recovery/mms_parts.h"

#include <algorithm>
#include <array>
#include <exception>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_set>

#include "foundation/log.h"
#include "platform/base/files.h"
#include "platform/base/text.h"
#include "platform/base/utf.h"
#include "recovery/carved_marks.h"
#include "recovery/live_table.h"
#include "recovery/record_decoders.h"
#include "recovery/unread_reason.h"

namespace {

constexpr std::int32_t kColumns = 12;

enum : int { kMessageId = 1, kData = 2, kPartId = 3, kContentType = 5, kContentLocation = 10 };

using K = TColumnKind;
constexpr K A = K::Any, I = K::Integer, T = K::Text;  // NOLINT: one letter per column
// Row id, message id, data, part id, preview part, content type, height, version, flags,
// content id, content location, headers.
constexpr std::array<K, kColumns> kKinds = {A, I, A, I, I, T, I, I, I, T, T, A};

// SQLite serial types that fit an integer column: 0 is NULL, 1 to 6 are stored integers, 8 and 9
// the constants 0 and 1. Type 7 is a floating-point number.
bool IsIntegerType(int type) {
  return type >= 0 && type <= 9 && type != 7;
}

// The bytes of `data` as text: stored as a blob or as a text.
std::string DataText(const TCarvedRecord& record, int column) {
  const std::int64_t type = record.Type(column);
  return type >= 13 && type % 2 == 1 ? record.Text(column) : record.BlobText(column);
}

}  // namespace

bool IsTextPiece(const TMsgPiece& piece) {
  return piece.ContentType == "text/plain";
}

bool IsAttachmentPiece(const TMsgPiece& piece) {
  return !piece.ContentType.empty() && !IsTextPiece(piece) && piece.ContentType != "application/smil";
}

TMsgPieceCarver::TMsgPieceCarver(TParserInfo& engine, std::vector<TMsgPiece>& items) : engine_(engine), items_(items) {
  // Both callbacks hold `this`, so the carver must be neither moved nor destroyed while the engine
  // can still call them.
  engine.SetStartFinder([this](TRecordStream& stream) { return PieceStartFinder(stream); });
  engine.SetRecordParser([this](TRecordStream& stream, std::int64_t row_id, bool from_freeblock) {
    return ParsePieceRecord(stream, row_id, from_freeblock);
  });
  engine.RowIdEndOffset = -1;
  engine.StartBackOffset = 0;
  engine.RecordColumnCounts = {kColumns};
}

// Tries up to 20 positions for a record's first six serial types. The bytes 00 01 17 08 01 21
// match at once: NULL, an integer, a text of (23 - 13) / 2 = 5 bytes, two integers and a text of
// 10 bytes, as long as "text/plain". The result is 1 and the stream stands at the data's type.
// Without a match it is -1, with the stream at the end of the window.
std::int32_t TMsgPieceCarver::PieceStartFinder(TRecordStream& stream) {
  const std::int64_t begin = stream.Position();
  const std::int64_t end = std::min(stream.Size(), begin + 20);
  const std::span<const std::uint8_t> bytes = stream.Bytes();
  for (std::int64_t i = begin; i < end; ++i) {
    if (stream.ByteAt(i) != 0) continue;
    const int message = stream.ByteAt(i + 1);
    if (message < 1 || message > 6) continue;
    int length = 0;
    const std::int64_t data = DecodeVarint(bytes, i + 2, length);
    if (length == 0 || length > 4 || (data != 0 && data < 12)) continue;
    const std::int64_t after = i + 2 + length;
    const int type = stream.ByteAt(after + 2);
    if (!IsIntegerType(stream.ByteAt(after)) || !IsIntegerType(stream.ByteAt(after + 1)) || type < 13 || type >= 0x80 ||
        type % 2 == 0)
      continue;
    stream.Seek(i + 2);
    return static_cast<std::int32_t>(i + 1 - begin);
  }
  stream.Seek(end);
  return -1;
}

// Returns 3 with the stream back at the start when the bytes are no such record. Otherwise returns
// 0 with the stream behind the record, even when no piece was kept.
std::int32_t TMsgPieceCarver::ParsePieceRecord(TRecordStream& stream, std::int64_t row_id, bool from_freeblock) {
  const std::int64_t start = stream.Position();
  int first_length = 0;
  // SQLite writes a freeblock's link and size over the first four bytes of a freed cell. An intact
  // record has type 0 for the row id here, so another value shows that the types were hit.
  const bool overwritten = from_freeblock && DecodeVarint(stream.Bytes(), start, first_length) != 0;
  const auto refuse = [&] {
    stream.Seek(start);
    return 3;
  };
  bool read = !overwritten && ReadTypesByHeaderSize(record_, stream, start, kColumns) && record_.Count() == kColumns &&
              record_.KindsMatch(kKinds);
  if (!read) {
    record_.Reset(stream, start);
    read = (overwritten ? record_.ReadTypesAfterFreedHead(kColumns) : record_.ReadTypeCount(kColumns)) &&
           record_.KindsMatch(kKinds);
  }
  // kKinds accepts any type for the row id, so its NULL is checked here. A run of zero bytes reads
  // as twelve NULLs and is refused too.
  if (!read || record_.Type(0) != 0 || record_.AllNull()) return refuse();
  KeepRecordToPage(record_, engine_);
  if (!record_.Complete(kContentType) || !record_.ValidText(kContentType) || record_.HasControlCharacters(kContentType))
    return refuse();
  TMsgPiece piece;
  piece.Deleted = true;
  piece.RowId = row_id;
  piece.ContentType = AsciiLower(Trim(record_.Text(kContentType)));
  stream.Seek(record_.End());
  // Only a text part tells something of a deleted message; a text that is no UTF-8 is none.
  if (!IsTextPiece(piece) || !record_.ValidText(kData)) return 0;
  // A cut-off message id becomes 0 and drops the piece below, as no query could find it. An
  // unknown part id only sorts as 0.
  piece.MessageId = record_.Complete(kMessageId) ? record_.Integer(kMessageId) : 0;
  piece.PartId = record_.Complete(kPartId) ? record_.Integer(kPartId) : 0;
  piece.Truncated = !record_.Complete(kData);
  piece.Data = DataText(record_, kData);
  if (piece.MessageId <= 0 || Trim(piece.Data).empty()) return 0;
  if (record_.Complete(kContentLocation)) piece.Location = record_.Text(kContentLocation);
  items_.push_back(std::move(piece));
  Truncated.push_back(record_.Truncated());
  return 0;
}

TParserMsgPieces::TParserMsgPieces(const std::string& database_path) {
  if (!FileExists(database_path)) return;
  static constexpr TLiveColumn kLiveColumns[] = {
      {"ROWID", TLiveColumn::kRowIdColumn}, {"message_id", kMessageId},        {"data", kData}, {"part_id", kPartId},
      {"content_type", kContentType},       {"content_loc", kContentLocation},
  };
  // Stands outside the try, so rows read before an error are still merged and indexed below.
  std::vector<TMsgPiece> existing;
  try {
    TLiveTableReader reader(database_path);
    // A database before iOS 5's MMS has no such table.
    if (!reader.HasTable("msg_pieces")) return;
    {
      TParserInfo engine(database_path, "msg_pieces");
      if (!engine.ColumnCountKnown()) engine.ColumnCount = kColumns;
      CarveTable<TMsgPieceCarver>(engine, 0, Items);
      Damage.Merge(engine.Damage());
      reader.TreeDamaged = Damage.Damaged;
    }
    std::vector<TMsgPiece> scratch;
    // The callbacks point into the carver and the carver into `scratch`, so both must outlast
    // Read. Pieces landing in `scratch` are discarded; the deleted ones were gathered above.
    std::optional<TMsgPieceCarver> carver;
    reader.Read(
        "msg_pieces", kLiveColumns,
        [&](const TLiveRow& row) {
          TMsgPiece piece;
          piece.RowId = LiveInteger(row, 0, 0);
          piece.MessageId = LiveInteger(row, 1, 0);
          piece.Data = LiveText(row, 2);
          piece.PartId = LiveInteger(row, 3, 0);
          piece.ContentType = AsciiLower(LiveTrimmedText(row, 4));
          piece.Location = LiveTrimmedText(row, 5);
          existing.push_back(std::move(piece));
        },
        [&](TParserInfo& engine) {
          if (!engine.ColumnCountKnown()) engine.ColumnCount = kColumns;
          carver.emplace(engine, scratch);
        });
    Damage.Merge(reader.Damage);
  } catch (const std::exception& e) {
    WriteLog(std::string("Read message parts failed: ") + e.what());
    Damage.NoteUnread(UnreadReasonOf(std::current_exception()));
  }
  // A carved part that an existing one has (by row id), or that another carved one covers, is
  // listed once.
  std::unordered_set<std::int64_t> live_rows;
  for (const TMsgPiece& piece : existing) live_rows.insert(piece.RowId);
  std::set<std::tuple<std::int64_t, std::int64_t, std::string>> seen;
  std::erase_if(Items, [&](const TMsgPiece& piece) {
    // Carved row 7 goes when row 7 still exists. A piece without a positive row id is compared
    // with other carved ones only, where the first of equal message id, part id and data stays.
    return (piece.RowId > 0 && live_rows.count(piece.RowId) != 0) ||
           !seen.emplace(piece.MessageId, piece.PartId, piece.Data).second;
  });
  Items.insert(Items.end(), std::make_move_iterator(existing.begin()), std::make_move_iterator(existing.end()));
  for (std::size_t i = 0; i < Items.size(); ++i) by_message_.emplace(Items[i].MessageId, i);
}

// The pointers lead into Items and hold only while that list is unchanged.
std::vector<const TMsgPiece*> TParserMsgPieces::PiecesOf(std::int64_t message_id) const {
  std::vector<const TMsgPiece*> pieces;
  if (message_id <= 0) return pieces;
  const auto [first, last] = by_message_.equal_range(message_id);
  for (auto it = first; it != last; ++it) pieces.push_back(&Items[it->second]);
  std::stable_sort(pieces.begin(), pieces.end(), [](const TMsgPiece* a, const TMsgPiece* b) {
    // The multimap promises no useful order. Part 0 in row 12 comes before part 1 in row 9.
    return std::tie(a->PartId, a->RowId) < std::tie(b->PartId, b->RowId);
  });
  return pieces;
}

std::string TParserMsgPieces::TextOf(std::int64_t message_id) const {
  std::string text;
  for (const TMsgPiece* piece : PiecesOf(message_id)) {
    if (!IsTextPiece(*piece)) continue;
    const std::string part = Trim(piece->Data);
    if (part.empty()) continue;
    if (!text.empty()) text += "\n";
    text += piece->Truncated && !IsFragmentText(part) ? MarkFragment(part) : part;
  }
  return text;
}

// In effect lists existing parts only, since the carver keeps nothing but text parts.
std::vector<const TMsgPiece*> TParserMsgPieces::AttachmentsOf(std::int64_t message_id) const {
  std::vector<const TMsgPiece*> attachments;
  for (const TMsgPiece* piece : PiecesOf(message_id))
    if (IsAttachmentPiece(*piece)) attachments.push_back(piece);
  return attachments;
}
