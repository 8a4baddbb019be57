#pragma once
// Decoders of the values of a raw SQLite record. Each reads at the stream's position and
// advances over exactly the bytes it consumes. They never raise: bytes carved out of free
// space are mostly no record at all, so a short stream or an impossible serial type gives a
// neutral value (0, "" or no buffer) and leaves the stream where the value began.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "recovery/record_stream.h"

// Longest text that ReadSerialText returns, and longest blob that ReadSerialBlob returns:
// a wild length in carved garbage must not allocate much.
constexpr std::int64_t kMaxCarvedTextBytes = 65536;
constexpr std::int64_t kMaxCarvedBlobBytes = 16 * 1024 * 1024;

// SQLite's variable-length integer over raw bytes at `offset`: one to nine bytes, the most
// significant group first; the ninth byte gives all eight bits. The value, and the number of
// bytes it took in `length` (0 when the varint does not end within the bytes). A varint of one
// byte, the usual case (most serial types, small sizes and row ids), is decoded in place.
std::int64_t DecodeLongVarint(std::span<const std::uint8_t> bytes, std::int64_t offset, int& length);
inline std::int64_t DecodeVarint(std::span<const std::uint8_t> bytes, std::int64_t offset, int& length) {
  if (offset >= 0 && offset < static_cast<std::int64_t>(bytes.size())) {
    const std::uint8_t first = bytes[static_cast<std::size_t>(offset)];
    if (first < 0x80) {
      length = 1;
      return first;
    }
  }
  return DecodeLongVarint(bytes, offset, length);
}
// The same at the stream's position, which moves past it. At the end of the stream the value
// read so far is returned.
inline std::int64_t ReadVarint(TRecordStream& stream) {
  int length = 0;
  const std::int64_t value = DecodeVarint(stream.Bytes(), stream.Position(), length);
  // A varint cut off by the end of the stream consumes what there was.
  stream.Skip(length > 0 ? length : stream.Remaining() < 9 ? stream.Remaining() : 9);
  return value;
}
// The bytes of a varint encoding of the value (1 to 9).
int EncodeVarint(std::uint64_t value, std::uint8_t (&out)[9]);

// Bytes that a column of this serial type takes in the record body; -1 for the reserved
// types 10 and 11 and for negative values. (Inline: the carve asks it of every serial type
// of every candidate.)
inline std::int64_t SerialTypeContentSize(std::int64_t serial_type) {
  if (serial_type >= 12) return (serial_type - 12) / 2;
  static constexpr std::int8_t kSizes[] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0, -1, -1};
  return serial_type < 0 ? -1 : kSizes[serial_type];
}

std::int64_t ReadSerialInteger(std::int64_t serial_type, TRecordStream& stream);
double ReadSerialReal(std::int64_t serial_type, TRecordStream& stream);
// Odd serial types above 13: UTF-8 text of (N − 13) / 2 bytes with every U+0000 removed.
// A text longer than `max_bytes` reads as "" and leaves the stream where it began.
std::string ReadSerialText(std::int64_t serial_type, TRecordStream& stream,
                           std::int64_t max_bytes = kMaxCarvedTextBytes);
// The same text appended to `out` (nothing appended where ReadSerialText gives "").
void AppendSerialText(std::int64_t serial_type, TRecordStream& stream, std::string& out,
                      std::int64_t max_bytes = kMaxCarvedTextBytes);
// Even serial types above 12: a buffer of (N − 12) / 2 bytes owned by the caller.
std::optional<std::vector<std::uint8_t>> ReadSerialBlob(std::int64_t serial_type, TRecordStream& stream);
// The same bytes as a view into the stream's bytes.
std::optional<std::span<const std::uint8_t>> ReadSerialBlobBytes(std::int64_t serial_type, TRecordStream& stream);

// The eight bytes as stored in the file (big-endian) as a 64-bit integer.
std::int64_t BigEndianToInt64(std::span<const std::uint8_t, 8> bytes);
// The largest value, starting from 0 (an empty or all-negative array gives 0).
std::int64_t MaxOfIntegers(std::span<const std::int32_t> values);

// Big-endian reads from raw bytes; the caller checks the bounds.
inline std::uint32_t ReadBigEndian16(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return (static_cast<std::uint32_t>(bytes[offset]) << 8) | bytes[offset + 1];
}
inline std::uint32_t ReadBigEndian32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return (static_cast<std::uint32_t>(bytes[offset]) << 24) | (static_cast<std::uint32_t>(bytes[offset + 1]) << 16) |
         (static_cast<std::uint32_t>(bytes[offset + 2]) << 8) | bytes[offset + 3];
}
