#include "recovery/parser_ab_multi_value.h"

#include "recovery/carved_text.h"

namespace {

// A multi-value begins with its UID (NULL), the person's row id (one or two bytes, or the
// constant 1) and the property number (a small integer). The record starts one byte before
// the pair.
const std::vector<TSerialTypePair> kMultiValuePairs = {{2, 1}, {1, 1}, {9, 1}};
// An entry begins with the multi-value's UID and the key's row id: small integers of one or
// two bytes, or the constant 1 (serial type 9). The record starts at the pair.
const std::vector<TSerialTypePair> kEntryPairs = {{1, 2}, {1, 1}, {2, 1}, {1, 9}, {2, 9}, {9, 1}, {9, 2}, {9, 9}};

// The UID, four integers (person, property, identifier, label), the value and a guid.
constexpr std::string_view kMultiValueKinds = "NIIIITT";
// The multi-value's UID, the key, and the value: an entry is worth something only with its
// text (and three bytes of any page would pass for a header of integers).
constexpr std::string_view kEntryKinds = "IIS";
static_assert(kMultiValueKinds.size() == 7);
// The entry keys a book has (street, city, state, ZIP, country, country code, user name,
// service and a few more on newer systems) have small row ids.
constexpr std::int64_t kMaxEntryKey = 16;

}  // namespace

TParserABMultiValue::TParserABMultiValue(const std::string& database_path, int threads)
    : TTableCarver(database_path, "ABMultiValue", threads) {
  Start();
}

TParserABMultiValue::TParserABMultiValue(std::vector<std::uint8_t> image, std::int32_t column_count)
    : TTableCarver(std::move(image), "ABMultiValue", column_count) {
  Start();
}

void TParserABMultiValue::Start() {
  UseLayoutColumns(static_cast<std::int32_t>(kMultiValueKinds.size()));
  // A live value's older text (a number changed since) is the person's deleted value.
  if (Engine() != nullptr) Engine()->OfferLiveRowIds = true;
  Carve(kMultiValuePairs, 2, 1);
}

std::int32_t TParserABMultiValue::ParseRecord(TRecordReader& reader, TRecordStream& stream, std::int64_t row_id,
                                              bool from_freeblock, std::vector<TABMultiValueRecord>& records) const {
  const int count = reader.ColumnCount();
  if (!reader.DecodeRecord(stream, count, count - 2, kMultiValueKinds, from_freeblock)) return 3;
  TABMultiValueRecord record;
  record.UID = row_id > 0 ? row_id : 0;
  record.RecordId = CarvedInteger(reader.Value(1));
  record.Property = CarvedInteger(reader.Value(2));
  record.Identifier = CarvedInteger(reader.Value(3));
  record.Label = CarvedInteger(reader.Value(4));
  record.Value = CarvedText(reader.Value(5));
  record.Guid = CarvedText(reader.Value(6));
  record.UnknownColumns = reader.UnknownColumns();
  record.Place = reader.Place();
  records.push_back(std::move(record));
  return 0;
}

TParserABMultiValueEntry::TParserABMultiValueEntry(const std::string& database_path, int threads)
    : TTableCarver(database_path, "ABMultiValueEntry", threads) {
  Start();
}

TParserABMultiValueEntry::TParserABMultiValueEntry(std::vector<std::uint8_t> image, std::int32_t column_count)
    : TTableCarver(std::move(image), "ABMultiValueEntry", column_count) {
  Start();
}

void TParserABMultiValueEntry::Start() {
  UseLayoutColumns(static_cast<std::int32_t>(kEntryKinds.size()));
  Carve(kEntryPairs, 1, 0);
}

std::int32_t TParserABMultiValueEntry::ParseRecord(TRecordReader& reader, TRecordStream& stream,
                                                   std::int64_t /*row_id*/, bool from_freeblock,
                                                   std::vector<TABMultiValueEntryRecord>& records) const {
  const int count = reader.ColumnCount();
  if (count < 3) return 3;
  // A small entry freed early (its row id of one byte) lost its parent's serial type to the
  // freeblock's header: its width is what the block leaves for it.
  const std::int64_t start = stream.Position();
  bool inferred = false;
  if (!reader.DecodeRecord(stream, count, count - 1, kEntryKinds, false)) {
    inferred = true;
    stream.Seek(start);
    // An entry's key is the row id of one of a few entry keys; its value is a text.
    const auto plausible = [](const TRecordReader& read) {
      const std::int64_t key = CarvedInteger(read.Value(1));
      return key >= 1 && key <= kMaxEntryKey && CarvedInteger(read.Value(0)) > 0 &&
             ReadsAsText(CarvedText(read.Value(2)));
    };
    if (!from_freeblock || !reader.DecodeRecordAfterLostIntegerType(stream, count, kEntryKinds, plausible)) return 3;
  }
  TABMultiValueEntryRecord record;
  record.ParentId = CarvedInteger(reader.Value(0));
  record.ParentInferred = inferred;
  record.Key = CarvedInteger(reader.Value(1));
  record.Value = CarvedText(reader.Value(2));
  record.UnknownColumns = reader.UnknownColumns();
  record.Place = reader.Place();
  records.push_back(std::move(record));
  return 0;
}
