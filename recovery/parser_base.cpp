#include "recovery/parser_base.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "foundation/log.h"
#include "platform/base/files.h"
#include "platform/sqlite/sqlite_table.h"
#include "recovery/btree_page.h"
#include "recovery/carved_marks.h"
#include "recovery/record_decoders.h"

namespace {

// Record texts of these tables (note bodies above all) may be long: they are read up to the
// blob limit, bounded anyway by the record's bytes that are there.
constexpr std::int64_t kMaxRecordTextBytes = kMaxCarvedBlobBytes;

bool IsTextSerialType(std::int64_t serial_type) {
  return serial_type >= 13 && serial_type % 2 == 1;
}

bool SerialTypeFitsKind(std::int64_t serial_type, char kind) {
  switch (kind) {
    case 'N': return serial_type == 0;
    case 'I': return serial_type >= 0 && serial_type <= 9;
    case 'T': return serial_type == 0 || IsTextSerialType(serial_type);
    case 'S': return IsTextSerialType(serial_type);
    default: return true;
  }
}

}  // namespace

std::int64_t CarvedInteger(const TCarvedValue& value) {
  if (const auto* integer = std::get_if<std::int64_t>(&value)) return *integer;
  if (const auto* real = std::get_if<double>(&value)) {
    // Truncated toward zero; values outside the 64-bit range (and NaN) give 0.
    if (std::isfinite(*real) && std::fabs(*real) < 9.2e18) return static_cast<std::int64_t>(*real);
  }
  return 0;
}

double CarvedReal(const TCarvedValue& value) {
  if (const auto* real = std::get_if<double>(&value)) return *real;
  if (const auto* integer = std::get_if<std::int64_t>(&value)) return static_cast<double>(*integer);
  return 0.0;
}

std::string CarvedText(const TCarvedValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* integer = std::get_if<std::int64_t>(&value)) return std::to_string(*integer);
  if (const auto* real = std::get_if<double>(&value)) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, *real);
    return std::string(buffer, result.ptr);
  }
  return {};
}

std::optional<std::vector<std::uint8_t>> CarvedBlob(const TCarvedValue& value) {
  if (const auto* blob = std::get_if<std::vector<std::uint8_t>>(&value)) return *blob;
  if (const auto* text = std::get_if<std::string>(&value)) return std::vector<std::uint8_t>(text->begin(), text->end());
  return std::nullopt;
}

bool ReadRecordSerialTypes(TRecordStream& stream, int count, int byte_limit, std::vector<std::int64_t>& serial_types) {
  serial_types.clear();
  if (count <= 0) return false;
  const std::int64_t start = stream.Position();
  const auto bytes = stream.Bytes();
  std::int64_t position = start;
  std::int64_t last_begin = start;
  for (int i = 0; i < count; ++i) {
    // No serial type may begin at or beyond the last place the header's last one may begin.
    if (position - start >= static_cast<std::int64_t>(byte_limit) + 10) return false;
    int length = 0;
    const std::int64_t serial_type = DecodeVarint(bytes, position, length);
    if (length == 0 || SerialTypeContentSize(serial_type) < 0) return false;
    last_begin = position;
    position += length;
    serial_types.push_back(serial_type);
  }
  if (position - start < byte_limit || last_begin - start >= static_cast<std::int64_t>(byte_limit) + 10) return false;
  stream.Seek(position);
  return true;
}

void ReadRecordValues(TRecordStream& stream, std::span<const std::int64_t> serial_types,
                      std::vector<TCarvedValue>& values, int* known, bool keep_cut_text) {
  values.clear();
  values.resize(serial_types.size());
  if (known != nullptr) *known = static_cast<int>(serial_types.size());
  for (std::size_t i = 0; i < serial_types.size(); ++i) {
    const std::int64_t serial_type = serial_types[i];
    const std::int64_t size = SerialTypeContentSize(serial_type);
    if (size < 0 || size > stream.Remaining()) {
      // Cut off: what follows is not there.
      if (known != nullptr) *known = static_cast<int>(i);
      if (keep_cut_text && serial_type >= 13 && serial_type % 2 == 1 && stream.Remaining() > 0) {
        const auto rest = stream.Bytes().subspan(static_cast<std::size_t>(stream.Position()));
        const auto length = static_cast<std::int64_t>(CompleteUtf8Length(rest));
        std::string text = ReadSerialText(2 * length + 13, stream, kMaxRecordTextBytes);
        if (!text.empty()) values[i] = MarkFragment(std::move(text));
      }
      return;
    }
    TCarvedValue& value = values[i];
    if (serial_type == 7) {
      value = ReadSerialReal(serial_type, stream);
    } else if (serial_type >= 1 && serial_type <= 9) {
      value = ReadSerialInteger(serial_type, stream);
    } else if (serial_type >= 12 && serial_type % 2 == 0) {
      if (auto blob = ReadSerialBlob(serial_type, stream)) {
        value = std::move(*blob);
      } else {
        if (size == 0) value = std::vector<std::uint8_t>();
        stream.Skip(size);  // too big to keep: step over it
      }
    } else if (serial_type >= 13) {
      const std::int64_t before = stream.Position();
      value = ReadSerialText(serial_type, stream, kMaxRecordTextBytes);
      if (stream.Position() == before) stream.Skip(size);
    }
  }
}

TParserBase::TParserBase(std::string database_path, const std::string& table_name, int threads)
    : database_path_(std::move(database_path)), threads_(threads) {
  if (!FileExists(database_path_)) {
    WriteLog("Filepath not exist: " + database_path_);
    return;
  }
  try {
    engine_ = std::make_unique<TParserInfo>(database_path_, table_name);
  } catch (const ESQLiteException& e) {
    // A database without this table (or not readable as one) has nothing of it to carve; the
    // other tables of the same file are still carved by their own carvers.
    WriteLog("Cannot carve " + table_name + " of " + database_path_ + ": " + e.Message());
  }
}

TParserBase::TParserBase(std::vector<std::uint8_t> image, const std::string& table_name, std::int32_t column_count)
    : engine_(std::make_unique<TParserInfo>(std::move(image), table_name, column_count)) {}

TParserBase::~TParserBase() = default;

void TParserBase::Carve(std::vector<TSerialTypePair> pairs, std::int32_t row_id_end_offset,
                        std::int32_t start_back_offset, bool scan_freelist) {
  pairs_ = std::move(pairs);
  Carve([this](TRecordStream& stream) { return FindSerialTypePair(stream, pairs_, 20); }, row_id_end_offset,
        start_back_offset, scan_freelist);
}

void TParserBase::Carve(TStartFinderEvent finder, std::int32_t row_id_end_offset, std::int32_t start_back_offset,
                        bool scan_freelist) {
  if (!engine_) return;
  engine_->RowIdEndOffset = row_id_end_offset;
  engine_->StartBackOffset = start_back_offset;
  engine_->ScanFreelist = scan_freelist;
  if (engine_->RecordColumnCounts.empty()) engine_->RecordColumnCounts = {engine_->ColumnCount};
  CarveRecords(finder, threads_);
}

bool IsFreeblockSize(int high, int low, std::uint32_t page_size) {
  if (high < 0 || low < 0) return false;
  const int size = (high << 8) | low;
  return size >= 4 && static_cast<std::uint32_t>(size) <= page_size;
}

bool TRecordReader::DecodeRecord(TRecordStream& stream, int count, int byte_limit, std::string_view kinds,
                                 bool from_freeblock) {
  const std::int64_t start = stream.Position();
  std::int64_t missing_type_bytes = 0;  // the row id's type, when a freeblock header took its byte
  if (kinds.empty() || kinds.front() != 'N' || stream.ByteAt(start) == 0) {
    if (!ReadRecordSerialTypes(stream, count, byte_limit, serial_types_)) return false;
  } else {
    // No row id's NULL here: only a freeblock's header can have taken it. A freed cell begins
    // with that header (two bytes of the next block's offset, two of the block's size), and in
    // a small record's cell (payload size, row id and header size of one byte each) the row
    // id's serial type is the size's low byte. Right after the header of a live freeblock the
    // record's second serial type stands first; elsewhere (a block the free space at the
    // start of the cell content took in) the size must still be there and hold the record.
    if (count < 2) return false;
    const bool after_header = from_freeblock && start == 0;
    if (after_header) missing_type_bytes = 1;
    std::int64_t block_size = 0;
    if (!after_header) {
      const int high = stream.ByteAt(start - 1);
      if (!IsFreeblockSize(high, stream.ByteAt(start), engine_.PageSize())) return false;
      block_size = (static_cast<std::int64_t>(high) << 8) | stream.ByteAt(start);
      stream.Skip(1);
    }
    if (!ReadRecordSerialTypes(stream, count - 1, byte_limit - 1, serial_types_)) return false;
    serial_types_.insert(serial_types_.begin(), 0);
    // Such a cell's payload size took one byte: the header size byte, the row id's byte, the
    // other serial types and the body add up to under 128 bytes, and the record ends within
    // its freeblock (the bytes there, and the block's size where it still stands before it).
    std::int64_t body = 0;
    for (const std::int64_t serial_type : serial_types_) body += SerialTypeContentSize(serial_type);
    const std::int64_t types_bytes = stream.Position() - start - (after_header ? 0 : 1);
    const std::int64_t payload = 2 + types_bytes + body;
    if (payload >= 128 || stream.Position() + body > stream.Size() || (!after_header && block_size < payload + 2))
      return false;
  }
  const std::size_t checked = std::min(kinds.size(), serial_types_.size());
  for (std::size_t i = 0; i < checked; ++i)
    if (!SerialTypeFitsKind(serial_types_[i], kinds[i])) return false;
  // A record handed over without its overflow pages ends where its page part does (the
  // overflow page number and what follows are other bytes).
  std::int64_t body = 0;
  for (const std::int64_t serial_type : serial_types_) body += SerialTypeContentSize(serial_type);
  const std::int64_t types_bytes = stream.Position() - start + missing_type_bytes;
  const std::int64_t header = types_bytes + (types_bytes + 1 < 128 ? 1 : 2);
  const std::int64_t usable = engine_.UsableSize();
  std::int64_t limit = stream.Size();
  if (usable >= kMinUsableSize && !engine_.CurrentCandidate().joined_overflow) {
    const std::int64_t local = TableLeafLocalSize(header + body, static_cast<std::uint32_t>(usable));
    if (local < header + body)
      limit = std::clamp<std::int64_t>(stream.Position() - header + local, stream.Position(), limit);
  }
  TRecordStream bounded(stream.Bytes().first(static_cast<std::size_t>(limit)), stream.Position());
  ReadRecordValues(bounded, serial_types_, values_, &known_columns_, true);
  cut_column_ = known_columns_ < static_cast<int>(values_.size()) &&
                        std::holds_alternative<std::string>(values_[static_cast<std::size_t>(known_columns_)])
                    ? known_columns_
                    : -1;
  stream.Seek(bounded.Position());
  return true;
}

bool TRecordReader::DecodeRecordAfterLostIntegerType(TRecordStream& stream, int count, std::string_view kinds,
                                                     const std::function<bool(const TRecordReader&)>& plausible) {
  const std::int64_t start = stream.Position();
  if (start != 0 || count < 2 || count > 64) return false;
  std::vector<std::int64_t> rest;
  if (!ReadRecordSerialTypes(stream, count - 1, count - 1, rest)) return false;
  const std::int64_t body_start = stream.Position();
  std::int64_t body = 0;
  for (const std::int64_t serial_type : rest) body += SerialTypeContentSize(serial_type);
  // Serial types 1 to 4 are integers of 1 to 4 bytes.
  const auto read_with = [&](std::int64_t width) {
    serial_types_ = rest;
    serial_types_.insert(serial_types_.begin(), width);
    const std::size_t checked = std::min(kinds.size(), serial_types_.size());
    for (std::size_t i = 0; i < checked; ++i)
      if (!SerialTypeFitsKind(serial_types_[i], kinds[i])) return false;
    stream.Seek(body_start);
    ReadRecordValues(stream, serial_types_, values_, &known_columns_, false);
    cut_column_ = -1;
    return known_columns_ == static_cast<int>(values_.size());
  };
  const std::int64_t exact = stream.Size() - body_start - body;
  if (exact >= 1 && exact <= 4 && read_with(exact) && plausible(*this)) return true;
  std::int64_t found = 0;
  for (std::int64_t width = 1; width <= 4; ++width) {
    if (body_start + body + width > stream.Size() || !read_with(width) || !plausible(*this)) continue;
    if (found != 0) return false;
    found = width;
  }
  return found != 0 && read_with(found);
}

bool TRecordReader::Known(int column) const {
  return column < 0 || column >= static_cast<int>(values_.size()) || column < known_columns_;
}

std::uint64_t TRecordReader::UnknownColumns() const {
  std::uint64_t mask = 0;
  for (int column = known_columns_; column < static_cast<int>(values_.size()) && column < 64; ++column)
    mask |= std::uint64_t{1} << column;
  return mask;
}

const TCarvedValue& TRecordReader::Value(int column) const {
  static const TCarvedValue kNull;
  return column >= 0 && column < static_cast<int>(values_.size()) ? values_[static_cast<std::size_t>(column)] : kNull;
}
