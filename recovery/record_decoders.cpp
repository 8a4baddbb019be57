/*
 * Turns the stored bytes of SQLite record values into integers, reals, text and blobs, the serial
 * type choosing both width and meaning. Types and lengths are checked before TRecordStream::Read,
 * which moves the cursor only when the whole count is there, so a refused value leaves the
 * position alone. Text and blobs each have one worker, AppendSerialText and ReadSerialBlobBytes,
 * which the variants returning owned data wrap. Columns must be read in record order, since each
 * read starts where the last ended.
 */
#include "recovery/record_decoders.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/base/utf.h"
#include "recovery/parser_helpers.h"

// Shifts in seven bits per byte until one has its top bit clear: 0x81 0x00 gives 1, then 1 * 128 +
// 0 = 128, with length 2. When the bytes run out, length stays 0 and the groups gathered so far
// are returned.
std::int64_t DecodeLongVarint(std::span<const std::uint8_t> bytes, std::int64_t offset, int& length) {
  length = 0;
  std::uint64_t value = 0;
  const auto size = static_cast<std::int64_t>(bytes.size());
  for (int i = 0; i < 9; ++i) {
    if (offset + i < 0 || offset + i >= size) return static_cast<std::int64_t>(value);
    const std::uint8_t byte = bytes[static_cast<std::size_t>(offset + i)];
    // Eight groups of seven bits make 56, so the ninth byte fills the last eight and has no
    // continuation flag.
    if (i == 8) {
      value = (value << 8) | byte;
      length = 9;
      return static_cast<std::int64_t>(value);
    }
    value = (value << 7) | (byte & 0x7F);
    if ((byte & 0x80) == 0) {
      length = i + 1;
      return static_cast<std::int64_t>(value);
    }
  }
  return static_cast<std::int64_t>(value);
}

int EncodeVarint(std::uint64_t value, std::uint8_t (&out)[9]) {
  // Above 56 bits only the nine-byte form fits: the last byte takes eight raw bits, and the rest
  // is split into sevens.
  if (value > 0x00FFFFFFFFFFFFFFULL) {
    out[8] = static_cast<std::uint8_t>(value);
    value >>= 8;
    for (int i = 7; i >= 0; --i) {
      out[i] = static_cast<std::uint8_t>((value & 0x7F) | 0x80);
      value >>= 7;
    }
    return 9;
  }
  std::uint8_t reversed[9];
  int n = 0;
  // Runs at least once, so that zero still takes one byte.
  do {
    reversed[n++] = static_cast<std::uint8_t>((value & 0x7F) | 0x80);
    value >>= 7;
  } while (value != 0);
  // The lowest group is written last, so it alone loses the continuation flag: 128 gives 0x80,
  // 0x81 here and 0x81 0x00 in `out`.
  reversed[0] &= 0x7F;
  for (int i = 0; i < n; ++i) out[i] = reversed[n - 1 - i];
  return n;
}

std::int64_t ReadSerialInteger(std::int64_t serial_type, TRecordStream& stream) {
  static constexpr int kWidths[] = {0, 1, 2, 3, 4, 6, 8};
  // Types 8 and 9 are the constants 0 and 1 and take no body bytes; 8 falls to the next line's 0.
  if (serial_type == 9) return 1;
  if (serial_type < 1 || serial_type > 6) return 0;
  const int width = kWidths[serial_type];
  const auto bytes = stream.Read(width);
  if (bytes.empty()) return 0;
  if (width == 8) return BigEndianToInt64(bytes.first<8>());
  std::uint64_t value = 0;
  for (const std::uint8_t b : bytes) value = (value << 8) | b;
  // Sign-extend from the top bit of the stored width.
  const int shift = 64 - 8 * width;
  // For the single byte 0xFF the shift is 56, and shifting back arithmetically gives -1.
  return static_cast<std::int64_t>(value << shift) >> shift;
}

double ReadSerialReal(std::int64_t serial_type, TRecordStream& stream) {
  // SQLite may store a whole-number real as an integer to save space, so integer types are valid
  // here.
  if (serial_type != 7) return static_cast<double>(ReadSerialInteger(serial_type, stream));
  const auto bytes = stream.Read(8);
  if (bytes.empty()) return 0.0;
  return std::bit_cast<double>(BigEndianToInt64(bytes.first<8>()));
}

std::string ReadSerialText(std::int64_t serial_type, TRecordStream& stream, std::int64_t max_bytes) {
  std::string text;
  AppendSerialText(serial_type, stream, text, max_bytes);
  return text;
}

void AppendSerialText(std::int64_t serial_type, TRecordStream& stream, std::string& out, std::int64_t max_bytes) {
  if (serial_type <= 13 || serial_type % 2 == 0) return;
  const std::int64_t length = (serial_type - 13) / 2;
  if (length > max_bytes) return;
  const auto bytes = stream.Read(length);
  if (bytes.empty()) return;
  const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // The usual case, text as it should be, is appended as it stands.
  if (raw.find('\0') == std::string_view::npos && IsValidUtf8(raw)) {
    out.append(raw);
    return;
  }
  // NULs go before the second validity check, because removing one can join or leave different
  // sequences.
  std::string text = raw.find('\0') == std::string_view::npos ? std::string(raw) : RemoveNulChars(raw);
  // Carved bytes need not be valid UTF-8: broken sequences become U+FFFD, so that no shown or
  // exported text carries them.
  if (!IsValidUtf8(text)) text = Utf16ToUtf8(Utf8ToUtf16(text));
  out.append(text);
}

std::optional<std::vector<std::uint8_t>> ReadSerialBlob(std::int64_t serial_type, TRecordStream& stream) {
  const auto bytes = ReadSerialBlobBytes(serial_type, stream);
  if (!bytes) return std::nullopt;
  return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

// The view owns nothing and holds only as long as the bytes under the stream.
std::optional<std::span<const std::uint8_t>> ReadSerialBlobBytes(std::int64_t serial_type, TRecordStream& stream) {
  if (serial_type <= 12 || serial_type % 2 != 0) return std::nullopt;
  const std::int64_t length = (serial_type - 12) / 2;
  if (length > kMaxCarvedBlobBytes) return std::nullopt;
  const auto bytes = stream.Read(length);
  if (bytes.empty()) return std::nullopt;
  return bytes;
}

std::int64_t BigEndianToInt64(std::span<const std::uint8_t, 8> bytes) {
  const std::uint64_t high = ReadBigEndian32(bytes, 0);
  const std::uint64_t low = ReadBigEndian32(bytes, 4);
  return static_cast<std::int64_t>((high << 32) | low);
}

std::int64_t MaxOfIntegers(std::span<const std::int32_t> values) {
  std::int64_t result = 0;
  // The explicit type widens each 32-bit value, as std::max needs both arguments alike.
  for (const std::int32_t v : values) result = std::max<std::int64_t>(result, v);
  return result;
}
