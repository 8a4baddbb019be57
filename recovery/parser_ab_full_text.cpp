#include "recovery/parser_ab_full_text.h"

#include <algorithm>

#include "platform/base/utf.h"
#include "recovery/schema_sql.h"

namespace {

// The columns of the table as the phones of iOS 6 to 10 lay it out, for a file whose schema
// cannot be read.
constexpr const char* kUsualColumns[] = {
    "docid",    "First",       "Last",     "Middle",   "FirstPhonetic", "MiddlePhonetic", "LastPhonetic", "Organization",
    "Department", "Note",      "Birthday", "JobTitle", "Nickname",      "Prefix",         "Suffix",       "DisplayName",
    "Phone",    "Email",       "Address",  "SocialProfile", "URL",      "RelatedNames",   "IM",           "Date"};

// A row's header: its size (one byte: one more than the serial types' bytes, one a column and a
// few more for longer texts), then the row id's NULL.
constexpr int kMaxExtraHeaderBytes = 10;

bool IsOneByteTextSerialType(int byte) { return byte >= 13 && byte < 0x80 && byte % 2 == 1; }

// "c3Middle" is the content table's name of the column "Middle".
std::string TextColumnName(const std::string& name) {
  if (name.size() < 2 || (name[0] != 'c' && name[0] != 'C')) return name;
  std::size_t i = 1;
  while (i < name.size() && name[i] >= '0' && name[i] <= '9') ++i;
  return i > 1 ? name.substr(i) : name;
}

}  // namespace

TParserABFullText::TParserABFullText(const std::string& database_path, int threads)
    : TTableCarver(database_path, kTableName, threads) {
  Start();
}

TParserABFullText::TParserABFullText(std::vector<std::uint8_t> image, std::int32_t column_count)
    : TTableCarver(std::move(image), kTableName, column_count) {
  Start();
}

int TParserABFullText::Column(std::string_view name) const {
  for (std::size_t i = 1; i < names_.size(); ++i)
    if (SameText(names_[i], name)) return static_cast<int>(i);
  return -1;
}

void TParserABFullText::Start() {
  if (Engine() == nullptr) return;
  const TTableColumns columns = ParseCreateTable(Engine()->TableSql());
  if (columns.names.size() >= 2 && columns.row_id_alias == 0) {
    for (const std::string& name : columns.names) names_.push_back(TextColumnName(name));
  } else {
    names_.assign(std::begin(kUsualColumns), std::end(kUsualColumns));
  }
  UseLayoutColumns(static_cast<std::int32_t>(names_.size()));
  const int count = ColumnCount();
  if (count < 3) return;
  if (static_cast<int>(names_.size()) < count) names_.resize(static_cast<std::size_t>(count));
  kinds_ = "N" + std::string(static_cast<std::size_t>(count - 1), 'T');
  const int smallest_size = count + 1;
  const int largest_size = std::min(count + 1 + kMaxExtraHeaderBytes, 127);
  // The row id's NULL after a plausible header size, or after any byte when the first two texts
  // (a person's first and last name, mostly) follow it.
  Carve(
      [smallest_size, largest_size](TRecordStream& stream) -> std::int32_t {
        const auto bytes = stream.Bytes();
        const std::int64_t begin = stream.Position();
        const std::int64_t end = std::min<std::int64_t>(stream.Size(), begin + 20);
        for (std::int64_t i = begin; i < end; ++i) {
          if (bytes[static_cast<std::size_t>(i)] != 0) continue;
          const int previous = stream.ByteAt(i - 1);
          const bool texts = IsOneByteTextSerialType(stream.ByteAt(i + 1)) || IsOneByteTextSerialType(stream.ByteAt(i + 2));
          if ((previous >= smallest_size && previous <= largest_size) || texts) {
            stream.Seek(i + 1);
            return static_cast<std::int32_t>(i - begin);
          }
        }
        stream.Seek(end);
        return -1;
      },
      0, -1, true);
}

std::int32_t TParserABFullText::ParseRecord(TRecordReader& reader, TRecordStream& stream, std::int64_t row_id,
                                            bool from_freeblock, std::vector<TABFullTextRecord>& records) const {
  const int count = reader.ColumnCount();
  if (kinds_.empty() || count != static_cast<int>(kinds_.size())) return 3;
  if (!reader.DecodeRecord(stream, count, count - 1, kinds_, from_freeblock)) return 3;
  TABFullTextRecord record;
  record.Texts.resize(static_cast<std::size_t>(count));
  bool any = false;
  for (int column = 1; column < count; ++column) {
    record.Texts[static_cast<std::size_t>(column)] = CarvedText(reader.Value(column));
    any = any || !record.Texts[static_cast<std::size_t>(column)].empty();
  }
  if (!any) return 3;
  record.RowId = row_id > 0 ? row_id : 0;
  record.UnknownColumns = reader.UnknownColumns();
  record.Place = reader.Place();
  records.push_back(std::move(record));
  return 0;
}
