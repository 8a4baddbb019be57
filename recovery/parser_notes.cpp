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

TParserNotes::TParserNotes(const std::string& database_path) : TTableCarver(database_path, "ZNote") { Start(); }

TParserNotes::TParserNotes(std::vector<std::uint8_t> image, std::int32_t column_count)
    : TTableCarver(std::move(image), "ZNote", column_count) {
  Start();
}

void TParserNotes::Start() {
  UseLayoutColumns(static_cast<std::int32_t>(kNoteKinds.size()));
  Carve(kNotePairs, 2, 1);
}

std::int32_t TParserNotes::ParseRecord(TRecordStream& stream, std::int64_t row_id, bool from_freeblock) {
  const int count = ColumnCount();
  if (!DecodeRecord(stream, count, count - 1, kNoteKinds, from_freeblock)) return 3;
  TNoteRecord record;
  record.RowId = row_id > 0 ? row_id : 0;
  for (int column = 1; column <= 12; ++column) record.Integers[static_cast<std::size_t>(column - 1)] = CarvedInteger(Value(column));
  record.CreationDate = CarvedReal(Value(13));
  record.ModificationDate = CarvedReal(Value(14));
  record.Author = CarvedText(Value(15));
  for (int column = 16; column <= 18; ++column) record.Texts[static_cast<std::size_t>(column - 16)] = CarvedText(Value(column));
  record.Title = CarvedText(Value(19));
  record.UnknownColumns = UnknownColumns();
  records_.push_back(std::move(record));
  return 0;
}

TParserNoteBody::TParserNoteBody(const std::string& database_path) : TTableCarver(database_path, "ZNoteBody") {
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

std::int32_t TParserNoteBody::ParseRecord(TRecordStream& stream, std::int64_t row_id, bool from_freeblock) {
  const int count = ColumnCount();
  if (!DecodeRecord(stream, count, count - 1, kNoteBodyKinds, from_freeblock)) return 3;
  TNoteBodyRecord record;
  record.RowId = row_id > 0 ? row_id : 0;
  record.Column1 = CarvedInteger(Value(1));
  record.Column2 = CarvedInteger(Value(2));
  record.Owner = CarvedInteger(Value(3));
  record.Content = CarvedText(Value(4));
  record.Column5 = CarvedText(Value(5));
  record.Column6 = CarvedBlob(Value(6));
  record.UnknownColumns = UnknownColumns();
  records_.push_back(std::move(record));
  return 0;
}
