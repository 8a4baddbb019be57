#include "tests/recovery/support/generic_carver.h"

#include <algorithm>
#include <cstring>
#include <memory>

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

const std::vector<TSerialTypePair> kGenericPairs = {{0x00, 0x55}};

TCarveResult Carve(TParserInfo& engine, bool keep_rows = true, int threads = 1) {
  TGenericCarver carver(engine, engine.ColumnCount, kGenericPairs);
  carver.KeepRows = keep_rows;
  // One more carver for each worker; the records they found are taken over in order.
  std::vector<std::unique_ptr<TGenericCarver>> helpers;
  TCarveWorkers workers;
  workers.threads = threads;
  workers.bind = [&](int /*worker*/, TParserInfo& worker_engine) {
    helpers.push_back(std::make_unique<TGenericCarver>(worker_engine, engine.ColumnCount, kGenericPairs));
    helpers.back()->KeepRows = keep_rows;
  };
  workers.count = [&](int worker) { return static_cast<std::size_t>(helpers[static_cast<std::size_t>(worker)]->Accepted); };
  workers.take = [&](int worker, std::size_t begin, std::size_t end) {
    carver.Accepted += static_cast<std::int64_t>(end - begin);
    if (!keep_rows) return;
    const std::deque<TCarvedRow>& rows = helpers[static_cast<std::size_t>(worker)]->Rows;
    carver.Rows.insert(carver.Rows.end(), rows.begin() + static_cast<std::ptrdiff_t>(begin),
                       rows.begin() + static_cast<std::ptrdiff_t>(end));
  };
  engine.ParseTable(workers);
  TCarveResult result{std::move(carver.Rows), engine.Stats(), engine.ColumnCount, carver.Accepted, {}};
  result.storage.push_back(std::move(carver.Storage));
  for (const auto& helper : helpers) result.storage.push_back(std::move(helper->Storage));
  return result;
}

}  // namespace

TCarveResult CarveFile(const std::string& path, const std::string& table, bool keep_rows, int threads) {
  TParserInfo engine(path, table);
  return Carve(engine, keep_rows, threads);
}

TCarveResult CarveImage(std::vector<std::uint8_t> image, const std::string& table, int column_count, int threads) {
  TParserInfo engine(std::move(image), table, column_count);
  return Carve(engine, true, threads);
}

bool SameCarve(const TCarveResult& a, const TCarveResult& b) {
  if (a.accepted != b.accepted || !(a.stats == b.stats) || a.rows.size() != b.rows.size()) return false;
  for (std::size_t i = 0; i < a.rows.size(); ++i) {
    const TCarvedRow& x = a.rows[i];
    const TCarvedRow& y = b.rows[i];
    if (x.row_id != y.row_id || x.from_freeblock != y.from_freeblock || x.where.area != y.where.area ||
        x.where.page != y.where.page || x.where.file_offset != y.where.file_offset ||
        x.where.joined_overflow != y.where.joined_overflow || x.where.cut_by_cell != y.where.cut_by_cell ||
        x.where.overflow_lost != y.where.overflow_lost || x.fields.size() != y.fields.size())
      return false;
    for (std::size_t c = 0; c < x.fields.size(); ++c) {
      const TCarvedRow::TField& f = x.fields[c];
      const TCarvedRow::TField& g = y.fields[c];
      if (f.kind != g.kind || std::memcmp(&f.integer, &g.integer, sizeof f.integer) != 0 ||
          x.data.substr(f.offset, f.length) != y.data.substr(g.offset, g.length))
        return false;
    }
  }
  return true;
}
