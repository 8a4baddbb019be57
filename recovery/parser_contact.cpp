#include "recovery/parser_contact.h"

#include <algorithm>

#include "foundation/text_helpers.h"

namespace {

// What each of the columns 0 to 43 holds (see DecodeRecord): the row id, texts, integers and
// one blob (26).
constexpr std::string_view kPersonKinds = "NTTTTTTTTTITTTTTTTIITTTTITBTTIIITITTTTTTTTTT";
static_assert(kPersonKinds.size() == 44);

// The columns that name a person or say something of it: first, last and middle name,
// organisation, department, note, birthday, job title, nickname, display name. A record
// without a text in any of them is nothing worth recovering (and mostly no record at all).
constexpr int kPersonTextColumns[] = {1, 2, 3, 7, 8, 9, 11, 12, 13, 25};

// A person's record header begins with its size (one byte: one more than the serial types'
// bytes, one a column and up to ten more for longer serial types), then the row id's NULL.
constexpr int kMaxExtraHeaderBytes = 10;

bool IsOneByteTextSerialType(int byte) {
  return byte >= 13 && byte < 0x80 && byte % 2 == 1;
}

}  // namespace

int PersonLayoutColumns(const std::string& version_text) {
  if (CompareVersionParts(version_text, "8.0", 1) < 0) return 36;
  if (CompareVersionParts(version_text, "9.0", 1) < 0) return 38;
  return 44;
}

int PersonTableColumns(const std::string& version_text) {
  return CompareVersionParts(version_text, "10.0", 1) >= 0 ? 46 : PersonLayoutColumns(version_text);
}

TParserAddressbook::TParserAddressbook(const std::string& database_path, const std::string& version_text, int threads)
    : TTableCarver(database_path, "ABPerson", threads), version_text_(version_text) {
  Start();
}

TParserAddressbook::TParserAddressbook(std::vector<std::uint8_t> image, std::int32_t column_count,
                                       const std::string& version_text)
    : TTableCarver(std::move(image), "ABPerson", column_count), version_text_(version_text) {
  Start();
}

void TParserAddressbook::Start() {
  layout_columns_ = PersonLayoutColumns(version_text_);
  UseLayoutColumns(PersonTableColumns(version_text_));
  // Older versions of live persons are told apart by the contacts source (what they hold that
  // the live person lacks is the person's deleted value).
  if (Engine() != nullptr) Engine()->OfferLiveRowIds = true;
  const int count = ColumnCount();
  const int smallest_size = count + 1;
  const int largest_size = std::min(count + 1 + kMaxExtraHeaderBytes, 127);
  // The row id's NULL after a plausible header size; or, where that byte was overwritten (by
  // a freeblock's header, see DecodeRecord), after any byte when one of the name columns that
  // follow holds a text; or, in a small freed cell, the low byte of the freeblock's size in
  // place of the NULL.
  Carve(
      [this, smallest_size, largest_size](TRecordStream& stream) -> std::int32_t {
        const auto bytes = stream.Bytes();
        const std::int64_t begin = stream.Position();
        const std::int64_t end = std::min<std::int64_t>(stream.Size(), begin + 20);
        for (std::int64_t i = begin; i < end; ++i) {
          const int byte = bytes[static_cast<std::size_t>(i)];
          const int previous = stream.ByteAt(i - 1);
          bool names = false;
          for (const int column : {1, 2, 3, 7}) names = names || IsOneByteTextSerialType(stream.ByteAt(i + column));
          // A first name of more than 56 bytes (a serial type of two bytes) is none a person has:
          // such a "NULL" is the high byte of a freeblock's size, the record's head lies after it.
          names = names && stream.ByteAt(i + 1) >= 0 && stream.ByteAt(i + 1) < 0x80;
          const bool found = byte == 0 ? names || (previous >= smallest_size && previous <= largest_size)
                                       : names && IsFreeblockSize(previous, byte);
          if (found) {
            stream.Seek(i + 1);
            return static_cast<std::int32_t>(i - begin);
          }
        }
        stream.Seek(end);
        return -1;
      },
      0, -1, true);
}

std::int32_t TParserAddressbook::ParseRecord(TRecordReader& reader, TRecordStream& stream, std::int64_t row_id,
                                             bool from_freeblock, std::vector<TABPersonRecord>& records) const {
  const int count = reader.ColumnCount();
  const int columns = std::min(layout_columns_, count);
  // The 38-column layout leaves two bytes for longer serial types, the others one. A person's
  // record is found by its row id's NULL, so that byte is always there to check.
  const int byte_limit = count - (layout_columns_ == 38 ? 2 : 1);
  // A small record whose cell was freed lost its row id's NULL to the freeblock's header: read
  // right after that header, as the other carvers read theirs.
  if (!reader.DecodeRecord(stream, count, byte_limit, kPersonKinds.substr(0, static_cast<std::size_t>(columns)),
                           from_freeblock))
    return 3;
  const bool has_text = std::any_of(std::begin(kPersonTextColumns), std::end(kPersonTextColumns), [&](int column) {
    return column < columns && std::holds_alternative<std::string>(reader.Value(column)) &&
           !std::get<std::string>(reader.Value(column)).empty();
  });
  if (!has_text) return 3;
  TABPersonRecord record;
  record.RowId = row_id > 0 ? row_id : 0;
  for (int column = 1; column < columns; ++column) {
    const TCarvedValue& value = reader.Value(column);
    switch (kPersonKinds[static_cast<std::size_t>(column)]) {
      case 'T': record.Texts[static_cast<std::size_t>(column)] = CarvedText(value); break;
      case 'I': record.Integers[static_cast<std::size_t>(column)] = CarvedInteger(value); break;
      default: record.Blob26 = CarvedBlob(value); break;
    }
  }
  record.UnknownColumns = reader.UnknownColumns();
  record.Place = reader.Place();
  records.push_back(std::move(record));
  return 0;
}
