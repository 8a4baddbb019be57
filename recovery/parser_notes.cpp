#include "recovery/parser_notes.h"

namespace {

// A note record begins with its primary key (NULL), Z_ENT and Z_OPT: two small integers, the
// second one perhaps the constant 1 (serial type 9). The record starts one byte before them.
const std::vector<TSerialTypePair> kNotePairs = {{1, 1}, {1, 9}};
// A body record begins the same way.
const std::vector<TSerialTypePair> kNoteBodyPairs = {{1, 1}, {1, 9}};

// What the columns hold (see DecodeRecord): the row id, twelve integers, two dates, five texts.
constexpr std::string_view kNoteKinds = "NIIIIIIIIIIIIIITTTTT";
// The row id, three integers (the owner the last), two texts and a blob.
constexpr std::string_view kNoteBodyKinds = "NIIITTB";
static_assert(kNoteKinds.size() == 20 && kNoteBodyKinds.size() == 7);

}  // namespace

TParserNotes::TParserNotes(const std::string& database_path, int threads)
    : TTableCarver(database_path, "ZNote", threads) {
  Start();
}

TParserNotes::TParserNotes(std::vector<std::uint8_t> image, std::int32_t column_count)
    : TTableCarver(std::move(image), "ZNote", column_count) {
  Start();
}

void TParserNotes::Start() {
  UseLayoutColumns(static_cast<std::int32_t>(kNoteKinds.size()));
  Carve(kNotePairs, 2, 1);
}

std::int32_t TParserNotes::ParseRecord(TRecordReader& reader, TRecordStream& stream, std::int64_t row_id,
                                       bool from_freeblock, std::vector<TNoteRecord>& records) const {
  const int count = reader.ColumnCount();
  if (!reader.DecodeRecord(stream, count, count - 1, kNoteKinds, from_freeblock)) return 3;
  TNoteRecord record;
  record.RowId = row_id > 0 ? row_id : 0;
  for (int column = 1; column <= 12; ++column)
    record.Integers[static_cast<std::size_t>(column - 1)] = CarvedInteger(reader.Value(column));
  record.CreationDate = CarvedReal(reader.Value(13));
  record.ModificationDate = CarvedReal(reader.Value(14));
  record.Author = CarvedText(reader.Value(15));
  for (int column = 16; column <= 18; ++column)
    record.Texts[static_cast<std::size_t>(column - 16)] = CarvedText(reader.Value(column));
  record.Title = CarvedText(reader.Value(19));
  record.UnknownColumns = reader.UnknownColumns();
  records.push_back(std::move(record));
  return 0;
}

TParserNoteBody::TParserNoteBody(const std::string& database_path, int threads)
    : TTableCarver(database_path, "ZNoteBody", threads) {
  Start();
}

TParserNoteBody::TParserNoteBody(std::vector<std::uint8_t> image, std::int32_t column_count)
    : TTableCarver(std::move(image), "ZNoteBody", column_count) {
  Start();
}

void TParserNoteBody::Start() {
  UseLayoutColumns(static_cast<std::int32_t>(kNoteBodyKinds.size()));
  Carve(kNoteBodyPairs, 2, 1);
}

std::int32_t TParserNoteBody::ParseRecord(TRecordReader& reader, TRecordStream& stream, std::int64_t row_id,
                                          bool from_freeblock, std::vector<TNoteBodyRecord>& records) const {
  const int count = reader.ColumnCount();
  if (!reader.DecodeRecord(stream, count, count - 1, kNoteBodyKinds, from_freeblock)) return 3;
  TNoteBodyRecord record;
  record.RowId = row_id > 0 ? row_id : 0;
  record.Column1 = CarvedInteger(reader.Value(1));
  record.Column2 = CarvedInteger(reader.Value(2));
  record.Owner = CarvedInteger(reader.Value(3));
  record.Content = CarvedText(reader.Value(4));
  record.Column5 = CarvedText(reader.Value(5));
  record.Column6 = CarvedBlob(reader.Value(6));
  record.UnknownColumns = reader.UnknownColumns();
  records.push_back(std::move(record));
  return 0;
}
