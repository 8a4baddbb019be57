#include "recovery/carved_record.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "platform/base/utf.h"
#include "recovery/btree_page.h"
#include "recovery/carved_marks.h"
#include "recovery/parser_info.h"
#include "recovery/record_decoders.h"

namespace {

// A column that claims more than this is no column of these tables (and its size could
// overflow when added up).
constexpr std::int64_t kMaxColumnBytes = std::int64_t{1} << 31;

bool IsIntegerType(std::int64_t serial_type) {
  return serial_type >= 0 && serial_type <= 9 && serial_type != 7;
}

}  // namespace

bool SerialTypeFits(std::int64_t serial_type, TColumnKind kind) {
  if (serial_type == 0) return true;
  switch (kind) {
    case TColumnKind::Any: return true;
    case TColumnKind::Integer: return IsIntegerType(serial_type);
    case TColumnKind::Real: return IsIntegerType(serial_type) || serial_type == 7;
    case TColumnKind::Text: return serial_type >= 13 && serial_type % 2 == 1;
    case TColumnKind::Blob: return serial_type >= 12 && serial_type % 2 == 0;
  }
  return false;
}

std::int64_t HeaderSizeBefore(const TRecordStream& stream, std::int64_t start, int& varint_length) {
  varint_length = 0;
  const int last = stream.ByteAt(start - 1);
  if (last < 0 || (last & 0x80) != 0) return -1;
  const int before = stream.ByteAt(start - 2);
  // SQLite writes no leading zero groups: a two-byte varint never starts with 0x80.
  if (before > 0x80) {
    varint_length = 2;
    return (static_cast<std::int64_t>(before & 0x7F) << 7) | last;
  }
  varint_length = 1;
  return last;
}

bool ReadTypesByHeaderSize(TCarvedRecord& record, const TRecordStream& stream, std::int64_t start, int max_count) {
  int length = 0;
  const std::int64_t header_size = HeaderSizeBefore(stream, start, length);
  record.Reset(stream, start);
  if (header_size > length && header_size - length <= max_count * 9 &&
      record.ReadTypesTo(start - length + header_size) && record.Count() <= max_count)
    return true;
  // The byte before a one-byte header size may belong to something else (a freeblock header
  // that overwrote the start of the cell) and only look like the first byte of two.
  const int last = stream.ByteAt(start - 1);
  record.Reset(stream, start);
  if (length == 2 && last > 1 && record.ReadTypesTo(start - 1 + last) && record.Count() <= max_count) return true;
  record.Reset(stream, start);
  return false;
}

bool StartsAfterFreedHead(const TRecordStream& stream, bool from_freeblock) {
  return from_freeblock && stream.Position() == 0 && stream.ByteAt(0) > 0;
}

bool TCarvedRecord::ReadTypesAfterFreedHead(int count) {
  // What a freeblock's header takes of a cell: next block (2 bytes) and block size (2 bytes)
  // over the payload size, the row id, the header size and the first serial type.
  constexpr std::int64_t kFreeblockHeader = 4;
  constexpr std::int64_t kLargestPayload = 127;  // a one-byte payload size
  const std::int64_t start = start_;
  Reset(TRecordStream(bytes_, start), start);
  if (count < 2 || count > kMaxColumns) return false;
  PushType(0);
  while (count_ < count)
    if (position_ - start >= kLargestPayload || !ReadOneType()) break;
  if (count_ != count || !LayOut()) {
    Reset(TRecordStream(bytes_, start), start);
    return false;
  }
  // The header size and the NULL's byte, then the types read, then the body.
  const std::int64_t payload = 2 + (position_ - start) + (End() - BodyStart());
  std::int64_t budget = limit_;
  if (start >= 2) {
    // The freeblock's size (high byte first) just before the start, counted from its header.
    const std::int64_t block = (static_cast<std::int64_t>(bytes_[static_cast<std::size_t>(start - 2)]) << 8) |
                               bytes_[static_cast<std::size_t>(start - 1)];
    budget = std::min(budget, start - kFreeblockHeader + block);
  }
  if (payload > kLargestPayload || End() > budget) {
    Reset(TRecordStream(bytes_, start), start);
    return false;
  }
  return true;
}

void TCarvedRecord::Reset(const TRecordStream& stream, std::int64_t start) {
  bytes_ = stream.Bytes();
  limit_ = static_cast<std::int64_t>(bytes_.size());
  start_ = start;
  position_ = start;
  pushed_ = 0;
  count_ = 0;
  offsets_[0] = start;
}

void TCarvedRecord::PushType(std::int64_t serial_type) {
  if (count_ >= kMaxColumns) return;
  types_[count_++] = serial_type;
  ++pushed_;
}

bool TCarvedRecord::ReadOneType() {
  if (count_ >= kMaxColumns || position_ >= static_cast<std::int64_t>(bytes_.size())) return false;
  int length = 0;
  const std::int64_t serial_type = DecodeVarint(bytes_, position_, length);
  if (length == 0) return false;  // cut off by the end of the bytes
  const std::int64_t size = SerialTypeContentSize(serial_type);
  if (size < 0 || size > kMaxColumnBytes) return false;
  position_ += length;
  types_[count_++] = serial_type;
  return true;
}

bool TCarvedRecord::LayOut() {
  offsets_[0] = position_;
  for (int i = 0; i < count_; ++i) offsets_[i + 1] = offsets_[i] + SerialTypeContentSize(types_[i]);
  return true;
}

bool TCarvedRecord::ReadTypesTo(std::int64_t header_end) {
  if (header_end > static_cast<std::int64_t>(bytes_.size())) return false;
  while (position_ < header_end)
    if (!ReadOneType()) return false;
  return position_ == header_end && LayOut();
}

bool TCarvedRecord::ReadTypeCount(int count, int spare_bytes) {
  // The same outcome as reading the types again and again, each time allowing one byte more
  // than there are columns, up to `spare_bytes` more: the list comes out with exactly `count`
  // types as long as all but the last take fewer bytes than that.
  const int wanted = count - pushed_;
  if (wanted < 0 || count > kMaxColumns) return false;
  for (int read = 0; read < wanted; ++read) {
    if (read == wanted - 1 && position_ - start_ >= wanted + spare_bytes) return false;
    if (!ReadOneType()) return false;
  }
  return count_ == count && LayOut();
}

bool TCarvedRecord::TakeTypes(std::span<const std::int64_t> types, std::int64_t header_end) {
  if (count_ != 0 || types.size() > static_cast<std::size_t>(kMaxColumns) || header_end < position_ ||
      header_end > static_cast<std::int64_t>(bytes_.size()))
    return false;
  std::copy(types.begin(), types.end(), types_.begin());
  count_ = static_cast<int>(types.size());
  position_ = header_end;
  return LayOut();
}

void TCarvedRecord::KeepToPage(std::uint32_t usable_size) {
  if (usable_size < kMinUsableSize) return;
  // The header: its size varint, the serial types (a pushed NULL took one byte), then the body.
  const std::int64_t types = offsets_[0] - start_ + pushed_;
  const std::int64_t header = types + (types + 1 < 128 ? 1 : 2);
  const std::int64_t payload = header + (End() - offsets_[0]);
  const std::int64_t local = TableLeafLocalSize(payload, usable_size);
  if (local >= payload) return;
  const std::int64_t page_end = offsets_[0] - header + local;
  limit_ = std::clamp<std::int64_t>(page_end, offsets_[0], limit_);
}

bool TCarvedRecord::AllNull() const {
  return End() == BodyStart();
}

bool TCarvedRecord::KindsMatch(std::span<const TColumnKind> kinds) const {
  if (static_cast<std::size_t>(count_) > kinds.size()) return false;
  for (int i = 0; i < count_; ++i)
    if (!SerialTypeFits(types_[i], kinds[static_cast<std::size_t>(i)])) return false;
  return true;
}

std::int64_t TCarvedRecord::ColumnOffset(int column) const {
  return column >= 0 && column < count_ ? offsets_[column] : End();
}

std::int64_t TCarvedRecord::Integer(int column) const {
  if (column < 0 || column >= count_) return 0;
  const std::int64_t serial_type = types_[column];
  if (serial_type == 7) {
    const double value = Real(column);
    return std::isfinite(value) && std::fabs(value) < 9.2e18 ? static_cast<std::int64_t>(value) : 0;
  }
  TRecordStream stream(Bytes(), offsets_[column]);
  return ReadSerialInteger(serial_type, stream);
}

double TCarvedRecord::Real(int column) const {
  if (column < 0 || column >= count_ || types_[column] > 9) return 0.0;
  TRecordStream stream(Bytes(), offsets_[column]);
  return ReadSerialReal(types_[column], stream);
}

std::string TCarvedRecord::Text(int column) const {
  return Text(column, limit_ - ColumnOffset(column));
}

std::string TCarvedRecord::Text(int column, std::int64_t max_bytes) const {
  if (column < 0 || column >= count_) return {};
  const std::int64_t serial_type = types_[column];
  if (serial_type < 13 || serial_type % 2 == 0 || max_bytes < 0) return {};
  std::int64_t length = (serial_type - 13) / 2;
  if (length > max_bytes) {
    // Only the start is read: up to the last whole character.
    const std::int64_t begin = std::min(offsets_[column], limit_);
    const std::int64_t end = std::min(begin + max_bytes, limit_);
    length = static_cast<std::int64_t>(
        CompleteUtf8Length(bytes_.subspan(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin))));
  }
  TRecordStream stream(Bytes(), offsets_[column]);
  return ReadSerialText(2 * length + 13, stream);
}

bool TCarvedRecord::TextCut(int column) const {
  if (column < 0 || column >= count_ || types_[column] < 13 || types_[column] % 2 == 0) return false;
  return offsets_[column] < limit_ && offsets_[column + 1] > limit_;
}

std::int64_t TCarvedRecord::KnownInteger(int column, std::uint32_t& unknown, std::uint32_t unknown_bit) const {
  if (Known(column)) return Integer(column);
  unknown |= unknown_bit;
  return 0;
}

double TCarvedRecord::KnownReal(int column, std::uint32_t& unknown, std::uint32_t unknown_bit) const {
  if (Known(column)) return Real(column);
  unknown |= unknown_bit;
  return 0;
}

std::string TCarvedRecord::KnownText(int column, std::uint32_t& unknown, std::uint32_t unknown_bit,
                                     std::uint32_t cut_bit) const {
  if (Known(column)) return Text(column);
  std::string text = TextCut(column) ? Text(column) : std::string();
  if (text.empty()) {
    unknown |= unknown_bit;
    return {};
  }
  unknown |= cut_bit;
  return MarkFragment(std::move(text));
}

bool TCarvedRecord::HasControlCharacters(int column) const {
  if (column < 0 || column >= count_ || types_[column] < 13) return false;
  const std::int64_t begin = std::min(offsets_[column], limit_);
  const std::int64_t end = std::min(offsets_[column + 1], limit_);
  return std::any_of(bytes_.begin() + begin, bytes_.begin() + end, [](std::uint8_t b) { return b < 0x20; });
}

bool TCarvedRecord::ValidText(int column) const {
  if (column < 0 || column >= count_) return true;
  const std::int64_t serial_type = types_[column];
  if (serial_type < 13) return true;
  const std::int64_t begin = std::min(offsets_[column], limit_);
  const std::int64_t end = std::min(offsets_[column + 1], limit_);
  std::string_view text(reinterpret_cast<const char*>(bytes_.data()) + begin, static_cast<std::size_t>(end - begin));
  if (IsValidUtf8(text)) return true;
  if (end == offsets_[column + 1]) return false;
  // A text cut off inside a character: drop the start of that character and look again.
  for (int i = 0; i < 3 && !text.empty(); ++i) {
    const auto last = static_cast<unsigned char>(text.back());
    text.remove_suffix(1);
    if ((last & 0xC0) != 0x80) break;
  }
  return IsValidUtf8(text);
}

std::optional<std::vector<std::uint8_t>> TCarvedRecord::Blob(int column) const {
  if (column < 0 || column >= count_) return std::nullopt;
  TRecordStream stream(Bytes(), offsets_[column]);
  return ReadSerialBlob(types_[column], stream);
}

std::string TCarvedRecord::BlobText(int column) const {
  const std::int64_t serial_type = Type(column);
  if (serial_type <= 12 || serial_type % 2 != 0) return {};
  // The same bytes read as a text of that length.
  TRecordStream stream(Bytes(), offsets_[column]);
  return ReadSerialText(serial_type + 1, stream);
}

std::span<const std::uint8_t> TCarvedRecord::ColumnBytes(int column) const {
  if (column < 0 || column >= count_) return {};
  const std::int64_t begin = std::min(offsets_[column], limit_);
  const std::int64_t end = std::min(offsets_[column + 1], limit_);
  return bytes_.subspan(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

void KeepRecordToPage(TCarvedRecord& record, const TParserInfo& engine) {
  if (engine.CurrentCandidate().joined_overflow) return;
  record.KeepToPage(engine.UsableSize());
}
