#include "tests/recovery/support/generic_carver.h"

#include "recovery/record_decoders.h"

std::string TCarvedRow::Text(std::size_t column) const {
  if (column >= values.size()) return {};
  const auto* text = std::get_if<std::string>(&values[column]);
  return text != nullptr ? *text : std::string();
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
  for (int i = 0; i < column_count_; ++i) {
    if (stream.AtEnd()) return 3;
    const std::int64_t serial_type = ReadVarint(stream);
    if (SerialTypeContentSize(serial_type) < 0) return 3;
    serial_types_.push_back(serial_type);
  }
  if (serial_types_[0] != 0) return 3;
  TCarvedRow row;
  row.row_id = row_id;
  row.where = engine_.CurrentCandidate();
  row.from_freeblock = from_freeblock;
  int read = 0;
  for (const std::int64_t serial_type : serial_types_) {
    const std::int64_t size = SerialTypeContentSize(serial_type);
    if (size > stream.Remaining()) break;  // cut off: what follows is not there
    if (serial_type == 0) {
      row.values.emplace_back();
    } else if (serial_type == 7) {
      row.values.emplace_back(ReadSerialReal(serial_type, stream));
    } else if (serial_type < 12) {
      row.values.emplace_back(ReadSerialInteger(serial_type, stream));
    } else if (serial_type % 2 == 1) {
      row.values.emplace_back(ReadSerialText(serial_type, stream));
      if (size > kMaxCarvedTextBytes) stream.Skip(size);  // too long to show, but step over it
    } else {
      row.values.emplace_back(ReadSerialBlob(serial_type, stream).value_or(std::vector<std::uint8_t>()));
    }
    ++read;
  }
  if (read < 3) return 1;
  row.values.resize(static_cast<std::size_t>(column_count_));
  Rows.push_back(std::move(row));
  return 0;
}

namespace {

TCarveResult Carve(TParserInfo& engine) {
  TGenericCarver carver(engine, engine.ColumnCount, {{0x00, 0x55}});
  engine.ParseTable();
  return {std::move(carver.Rows), engine.Stats(), engine.ColumnCount};
}

}  // namespace

TCarveResult CarveFile(const std::string& path, const std::string& table) {
  TParserInfo engine(path, table);
  return Carve(engine);
}

TCarveResult CarveImage(std::vector<std::uint8_t> image, const std::string& table, int column_count) {
  TParserInfo engine(std::move(image), table, column_count);
  return Carve(engine);
}
