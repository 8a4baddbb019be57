#include "tests/recovery/support/generic_carver.h"

#include <algorithm>

#include "recovery/record_decoders.h"

std::string TCarvedRow::Text(std::size_t column) const {
  if (column >= fields.size() || fields[column].kind != TKind::Text) return {};
  return std::string(data.substr(fields[column].offset, fields[column].length));
}

std::int64_t TCarvedRow::Integer(std::size_t column) const {
  return column < fields.size() && fields[column].kind == TKind::Integer ? fields[column].integer : 0;
}

TGenericCarver::TGenericCarver(TParserInfo& engine, int column_count, std::vector<TSerialTypePair> pairs)
    : engine_(engine), column_count_(column_count), pairs_(std::move(pairs)) {
  serial_types_.reserve(static_cast<std::size_t>(column_count));
  engine.SetStartFinder([this](TRecordStream& stream) { return FindSerialTypePair(stream, pairs_, 20); });
  engine.SetRecordParser([this](TRecordStream& stream, std::int64_t row_id, bool from_freeblock) {
    return Parse(stream, row_id, from_freeblock);
  });
  engine.RowIdEndOffset = -1;
  engine.StartBackOffset = 0;
}

std::int32_t TGenericCarver::Parse(TRecordStream& stream, std::int64_t row_id, bool from_freeblock) {
  serial_types_.clear();
  // The engine's reading of the serial types serves when it read exactly this many, all
  // within the bytes handed over.
  const TCarveCandidate& candidate = engine_.CurrentCandidate();
  if (static_cast<int>(candidate.serial_types.size()) == column_count_ &&
      stream.Position() == candidate.serial_types_begin && candidate.serial_types_end <= stream.Size()) {
    serial_types_.assign(candidate.serial_types.begin(), candidate.serial_types.end());
    stream.Seek(candidate.serial_types_end);
  }
  for (int i = static_cast<int>(serial_types_.size()); i < column_count_; ++i) {
    if (stream.AtEnd()) return 3;
    const std::int64_t serial_type = ReadVarint(stream);
    if (SerialTypeContentSize(serial_type) < 0) return 3;
    serial_types_.push_back(serial_type);
  }
  if (serial_types_[0] != 0) return 3;
  fields_.assign(static_cast<std::size_t>(column_count_), TCarvedRow::TField{});
  data_.clear();
  int read = 0;
  for (const std::int64_t serial_type : serial_types_) {
    const std::int64_t size = SerialTypeContentSize(serial_type);
    if (size > stream.Remaining()) break;  // cut off: what follows is not there
    TCarvedRow::TField& field = fields_[static_cast<std::size_t>(read)];
    if (serial_type == 7) {
      field.kind = TCarvedRow::TKind::Real;
      field.real = ReadSerialReal(serial_type, stream);
    } else if (serial_type != 0 && serial_type < 12) {
      field.kind = TCarvedRow::TKind::Integer;
      field.integer = ReadSerialInteger(serial_type, stream);
    } else if (serial_type >= 12) {
      const bool text = serial_type % 2 == 1;
      field.kind = text ? TCarvedRow::TKind::Text : TCarvedRow::TKind::Blob;
      field.offset = static_cast<std::uint32_t>(data_.size());
      if (text) {
        AppendSerialText(serial_type, stream, data_);
        if (size > kMaxCarvedTextBytes) stream.Skip(size);  // too long to show, but step over it
      } else if (const auto blob = ReadSerialBlobBytes(serial_type, stream)) {
        data_.append(reinterpret_cast<const char*>(blob->data()), blob->size());
      } else {
        stream.Skip(size);
      }
      field.length = static_cast<std::uint32_t>(data_.size() - field.offset);
    }
    ++read;
  }
  if (read < 3) return 1;
  ++Accepted;
  if (!KeepRows) return 0;
  TCarvedRow row;
  row.row_id = row_id;
  row.where = engine_.CurrentCandidate();
  row.from_freeblock = from_freeblock;
  const std::span<TCarvedRow::TField> fields = Storage.NewArray<TCarvedRow::TField>(fields_.size());
  std::copy(fields_.begin(), fields_.end(), fields.begin());
  row.fields = fields;
  row.data = Storage.Copy(data_);
  Rows.push_back(row);
  return 0;
}

namespace {

TCarveResult Carve(TParserInfo& engine, bool keep_rows = true) {
  TGenericCarver carver(engine, engine.ColumnCount, {{0x00, 0x55}});
  carver.KeepRows = keep_rows;
  engine.ParseTable();
  return {std::move(carver.Rows), engine.Stats(), engine.ColumnCount, carver.Accepted, std::move(carver.Storage)};
}

}  // namespace

TCarveResult CarveFile(const std::string& path, const std::string& table, bool keep_rows) {
  TParserInfo engine(path, table);
  return Carve(engine, keep_rows);
}

TCarveResult CarveImage(std::vector<std::uint8_t> image, const std::string& table, int column_count) {
  TParserInfo engine(std::move(image), table, column_count);
  return Carve(engine);
}
