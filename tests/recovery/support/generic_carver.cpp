/*
 * Decodes carved SQLite records column by column and keeps them as compact rows that tests can
 * compare. The engine calls back into Parse, which reads a candidate into scratch buffers, packs
 * the values and copies the bytes into an arena; the row holds only a view of them. Reading a
 * field unpacks that view again, so the arena has to outlive the rows. Carve ties this together:
 * it runs the engine with one carver plus one per worker, splices the workers' rows into one list
 * and moves the arenas into the result beside them.
 */
#include "tests/recovery/support/generic_carver.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "recovery/record_decoders.h"

namespace {

// Writes the low seven bits first, with the high bit set while more bytes follow: 300 becomes 0xAC
// 0x02. SQLite's own varints put the high bits first, so the two forms must not be mixed.
void AppendVarint(std::string& out, std::uint64_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<char>((value & 0x7F) | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
}

// Stops only at a byte whose high bit is clear, so `at` must stand on a varint written by
// AppendVarint. It is left one past the last byte.
std::uint64_t ReadPackedVarint(std::string_view packed, std::size_t& at) {
  std::uint64_t value = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<std::uint8_t>(packed[at++]);
    value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) return value;
  }
}

}  // namespace

// `at` must stand on a kind byte and ends on that of the next value, which is how ForEach and
// operator[] walk a row. The cases must mirror the packing at the end of Parse.
TCarvedRow::TField TCarvedRow::TFields::Next(std::size_t& at) const {
  TField field;
  field.kind = static_cast<TKind>(packed_[at++]);
  switch (field.kind) {
    case TKind::Null: break;
    case TKind::Integer: {
      const std::uint64_t zigzag = ReadPackedVarint(packed_, at);
      // The lowest bit is the sign: 5 gives 2 ^ all ones = -3, and 6 gives 3 ^ 0 = 3.
      field.integer = static_cast<std::int64_t>((zigzag >> 1) ^ (~(zigzag & 1) + 1));
      break;
    }
    case TKind::Real:
      // Copied bytewise because the eight bytes can start at any offset, not only one aligned for
      // a double.
      std::memcpy(&field.real, packed_.data() + at, sizeof field.real);
      at += sizeof field.real;
      break;
    case TKind::Text:
    case TKind::Blob: {
      const auto length = static_cast<std::size_t>(ReadPackedVarint(packed_, at));
      field.bytes = packed_.substr(at, length);
      at += length;
      break;
    }
  }
  return field;
}

// Values differ in width, so each lookup decodes from column 0 up to the one asked for; ForEach is
// cheaper for a whole row. A column past the end gives a NULL field.
TCarvedRow::TField TCarvedRow::TFields::operator[](std::size_t column) const {
  std::size_t at = 0;
  TField field;
  for (std::size_t i = 0; i <= column && i < count_; ++i) field = Next(at);
  return column < count_ ? field : TField{};
}

std::string TCarvedRow::Text(std::size_t column) const {
  const TField field = fields[column];
  return field.kind == TKind::Text ? std::string(field.bytes) : std::string();
}

// Does not convert: a real gives 0 here, just as a NULL or a text does.
std::int64_t TCarvedRow::Integer(std::size_t column) const {
  const TField field = fields[column];
  return field.kind == TKind::Integer ? field.integer : 0;
}

// The callbacks capture `this`, so the carver must stay at one address and live as long as the
// engine may call them.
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

// Returns 0 for an accepted record, 3 when the serial types run out or do not fit, and 1 when too
// few values are left. Only accepted records touch Accepted, Rows and Storage.
std::int32_t TGenericCarver::Parse(TRecordStream& stream, std::int64_t row_id, bool from_freeblock) {
  serial_types_.clear();
  // The engine's reading of the serial types serves when it read exactly this many, all
  // within the bytes handed over.
  const TCarveCandidate& candidate = engine_.CurrentCandidate();
  // Once the types are taken over, the seek puts the stream on the first value and the loop below
  // has nothing left to read. Otherwise the list is still empty and the loop reads it all from the
  // stream.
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
  // Every column starts as NULL, so a record cut off after 5 of 8 columns still packs 8 values,
  // the last 3 NULL.
  values_.assign(static_cast<std::size_t>(column_count_), TValue{});
  data_.clear();
  int read = 0;
  for (const std::int64_t serial_type : serial_types_) {
    const std::int64_t size = SerialTypeContentSize(serial_type);
    if (size > stream.Remaining()) break;  // cut off: what follows is not there
    TValue& value = values_[static_cast<std::size_t>(read)];
    if (serial_type == 7) {
      value.kind = TCarvedRow::TKind::Real;
      const double real = ReadSerialReal(serial_type, stream);
      // Keeps the bit pattern, not a converted number, so packing can append the same eight bytes.
      std::memcpy(&value.integer, &real, sizeof real);
    } else if (serial_type != 0 && serial_type < 12) {
      value.kind = TCarvedRow::TKind::Integer;
      value.integer = ReadSerialInteger(serial_type, stream);
    } else if (serial_type >= 12) {
      const bool text = serial_type % 2 == 1;
      value.kind = text ? TCarvedRow::TKind::Text : TCarvedRow::TKind::Blob;
      // An offset rather than a pointer, since data_ may reallocate as later columns are appended.
      value.offset = static_cast<std::uint32_t>(data_.size());
      if (text) {
        AppendSerialText(serial_type, stream, data_);
        if (size > kMaxCarvedTextBytes) stream.Skip(size);  // too long to show, but step over it
      } else if (const auto blob = ReadSerialBlobBytes(serial_type, stream)) {
        data_.append(reinterpret_cast<const char*>(blob->data()), blob->size());
      } else {
        stream.Skip(size);
      }
      // Measured from what was really appended, which is nothing for a blob that could not be
      // read.
      value.length = static_cast<std::uint32_t>(data_.size() - value.offset);
    }
    ++read;
  }
  // NULL columns count as read, so the leading NULL needs at least two more columns after it.
  if (read < 3) return 1;
  ++Accepted;
  if (!KeepRows) return 0;
  TCarvedRow row;
  row.row_id = row_id;
  row.where = engine_.CurrentCandidate();
  row.from_freeblock = from_freeblock;
  packed_.clear();
  for (const TValue& value : values_) {
    packed_.push_back(static_cast<char>(value.kind));
    switch (value.kind) {
      case TCarvedRow::TKind::Null: break;
      case TCarvedRow::TKind::Integer: {
        // Zig-zag keeps small negatives short: -3 becomes 5, one byte, where its plain 64-bit
        // pattern would need ten.
        const auto bits = static_cast<std::uint64_t>(value.integer);
        AppendVarint(packed_, (bits << 1) ^ (value.integer < 0 ? ~std::uint64_t{0} : 0));
        break;
      }
      case TCarvedRow::TKind::Real:
        packed_.append(reinterpret_cast<const char*>(&value.integer), sizeof value.integer);
        break;
      case TCarvedRow::TKind::Text:
      case TCarvedRow::TKind::Blob:
        AppendVarint(packed_, value.length);
        packed_.append(data_, value.offset, value.length);
        break;
    }
  }
  // packed_ is reused for the next record, so the row must view the arena's copy.
  row.fields = TCarvedRow::TFields(Storage.Copy(packed_), static_cast<std::uint32_t>(values_.size()));
  Rows.push_back(row);
  return 0;
}

namespace {

// 0x55 is 85, the serial type of a text of (85 - 13) / 2 = 36 bytes, the length of a GUID.
const std::vector<TSerialTypePair> kGenericPairs = {{0x00, 0x55}};

TCarveResult Carve(TParserInfo& engine, bool keep_rows = true, int threads = 1) {
  TGenericCarver carver(engine, engine.ColumnCount, kGenericPairs);
  carver.KeepRows = keep_rows;
  // One more carver for each worker; the records they found are taken over in order, a run
  // of pages (a batch) at a time.
  std::vector<std::unique_ptr<TGenericCarver>> helpers;
  struct TBatch {
    std::deque<TCarvedRow> rows;
  };
  std::vector<TBatch> batches;
  TCarveWorkers workers;
  workers.threads = threads;
  workers.bind = [&](int /*worker*/, TParserInfo& worker_engine) {
    // Held by pointer because the engine's callbacks keep the carver's address while this vector
    // grows. Helpers are later found by worker number, so workers must be bound in the order 0, 1,
    // 2.
    helpers.push_back(std::make_unique<TGenericCarver>(worker_engine, engine.ColumnCount, kGenericPairs));
    helpers.back()->KeepRows = keep_rows;
  };
  workers.open = [&](std::size_t count, std::size_t /*records*/) {
    batches.clear();
    batches.resize(count);
  };
  workers.count = [&](int worker) { return static_cast<std::size_t>(helpers[static_cast<std::size_t>(worker)]->Accepted); };
  workers.close = [&](int worker, std::size_t batch) {
    TGenericCarver& helper = *helpers[static_cast<std::size_t>(worker)];
    batches[batch].rows = std::move(helper.Rows);
    helper.Rows.clear();
    // Starting again from 0 makes the count, and the range given to take, relative to one batch.
    // The arena stays with the helper, since the rows moved out still view it.
    helper.Accepted = 0;
  };
  workers.take = [&](std::size_t batch, std::size_t begin, std::size_t end) {
    // The range serves both as a count and as row indexes: 0 to 3 adds 3 and takes the first three
    // rows.
    carver.Accepted += static_cast<std::int64_t>(end - begin);
    if (!keep_rows) return;
    const std::deque<TCarvedRow>& rows = batches[batch].rows;
    carver.Rows.insert(carver.Rows.end(), rows.begin() + static_cast<std::ptrdiff_t>(begin),
                       rows.begin() + static_cast<std::ptrdiff_t>(end));
  };
  workers.drop = [&](std::size_t batch) { batches[batch] = {}; };
  engine.ParseTable(workers);
  TCarveResult result{std::move(carver.Rows), engine.Stats(), engine.ColumnCount, carver.Accepted, {}};
  result.storage.push_back(std::move(carver.Storage));
  // Rows from the helpers view the helpers' arenas, so these must travel with the result too.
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
      const TCarvedRow::TField f = x.fields[c];
      const TCarvedRow::TField g = y.fields[c];
      // Comparing the union's bits covers integers and reals alike: equal NaN patterns match,
      // while 0.0 and -0.0 differ.
      if (f.kind != g.kind || std::memcmp(&f.integer, &g.integer, sizeof f.integer) != 0 || f.bytes != g.bytes)
        return false;
    }
  }
  return true;
}
