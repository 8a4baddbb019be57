#include "recovery/parser_ab_multi_value.h"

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
                                                   std::int64_t /*row_id*/, bool /*from_freeblock*/,
                                                   std::vector<TABMultiValueEntryRecord>& records) const {
  const int count = reader.ColumnCount();
  if (count < 3 || !reader.DecodeRecord(stream, count, count - 1, kEntryKinds, false)) return 3;
  TABMultiValueEntryRecord record;
  record.ParentId = CarvedInteger(reader.Value(0));
  record.Key = CarvedInteger(reader.Value(1));
  record.Value = CarvedText(reader.Value(2));
  record.UnknownColumns = reader.UnknownColumns();
  records.push_back(std::move(record));
  return 0;
}
