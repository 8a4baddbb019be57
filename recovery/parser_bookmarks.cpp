#include "recovery/parser_bookmarks.h"

#include <algorithm>

namespace {

// A bookmark begins with its id (NULL) and a small integer that is mostly 0 (serial type 8),
// sometimes 1 (9) or another small number (1). The record starts at the pair.
bool IsSpecialIdSerialType(int byte) {
  return byte == 8 || byte == 1 || byte == 9;
}

// What the columns hold (see DecodeRecord).
constexpr std::string_view kBookmarkKinds = "NIIITTIIIIIITIITTBIIBBIBIIIII";
static_assert(kBookmarkKinds.size() == 29);

enum class TKind : std::uint8_t { Integer, Text, Real, Blob };

// What each of the 29 columns holds, for reading the values.
constexpr std::array<TKind, 29> kBookmarkColumns = [] {
  std::array<TKind, 29> kinds{};
  kinds.fill(TKind::Integer);
  for (const int column : {4, 5, 12, 15, 16}) kinds[static_cast<std::size_t>(column)] = TKind::Text;
  for (const int column : {17, 20, 21, 23}) kinds[static_cast<std::size_t>(column)] = TKind::Blob;
  kinds[14] = TKind::Real;
  return kinds;
}();

}  // namespace

TParserBookMarks::TParserBookMarks(const std::string& database_path, int threads)
    : TTableCarver(database_path, "bookmarks", threads) {
  Start();
}

TParserBookMarks::TParserBookMarks(std::vector<std::uint8_t> image, std::int32_t column_count)
    : TTableCarver(std::move(image), "bookmarks", column_count) {
  Start();
}

void TParserBookMarks::Start() {
  UseLayoutColumns(static_cast<std::int32_t>(kBookmarkKinds.size()));
  // The pair above; or, in a small freed cell, the pair with the id's NULL overwritten by the
  // low byte of the freeblock's size (its high byte before it).
  Carve(
      [this](TRecordStream& stream) -> std::int32_t {
        const std::int64_t begin = stream.Position();
        const std::int64_t end = std::min<std::int64_t>(stream.Size(), begin + 20);
        for (std::int64_t i = begin; i < end; ++i) {
          if (!IsSpecialIdSerialType(stream.ByteAt(i))) continue;
          const int previous = stream.ByteAt(i - 1);
          if (previous == 0 || IsFreeblockSize(stream.ByteAt(i - 2), previous)) {
            stream.Seek(i + 1);
            return static_cast<std::int32_t>(i - begin);
          }
        }
        stream.Seek(end);
        return -1;
      },
      1, 0);
}

std::int32_t TParserBookMarks::ParseRecord(TRecordReader& reader, TRecordStream& stream, std::int64_t row_id,
                                           bool from_freeblock, std::vector<TBookMarksRecord>& records) const {
  const int count = reader.ColumnCount();
  // As the other carvers: a header of one byte a column passes at once, longer serial types
  // (titles and URLs of 57 bytes or more) as long as their extra bytes fit into ten more.
  if (!reader.DecodeRecord(stream, count, count - 1, kBookmarkKinds, from_freeblock)) return 3;
  TBookMarksRecord record;
  record.RowId = row_id > 0 ? row_id : 0;
  const int columns = std::min(count, 29);
  for (int column = 1; column < columns; ++column) {
    const TCarvedValue& value = reader.Value(column);
    const auto index = static_cast<std::size_t>(column);
    switch (kBookmarkColumns[index]) {
      case TKind::Integer: record.Integers[index] = CarvedInteger(value); break;
      case TKind::Text: record.Texts[index] = CarvedText(value); break;
      case TKind::Real: record.Real14 = CarvedReal(value); break;
      case TKind::Blob: record.Blobs[index] = CarvedBlob(value); break;
    }
  }
  record.Column1 = record.Integers[1];
  record.Parent = record.Integers[2];
  record.Type = record.Integers[3];
  record.Title = std::move(record.Texts[4]);
  record.Url = std::move(record.Texts[5]);
  record.NumChildren = record.Integers[6];
  record.UnknownColumns = reader.UnknownColumns();
  records.push_back(std::move(record));
  return 0;
}
