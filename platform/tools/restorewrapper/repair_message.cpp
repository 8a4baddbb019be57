/*
 * Converts a repair message to and from bytes: Type, Flag and Value as little-endian 32-bit
 * numbers, then the text and a zero. Encoding only shortens the text, while parsing checks ranges
 * and cleans the text up.
 */
#include "platform/tools/restorewrapper/repair_message.h"

#include <algorithm>

#include "platform/base/utf.h"

namespace {

constexpr std::size_t kHeaderSize = 12;
// The text is taken only from a message of at least this many bytes (a character and its zero).
constexpr std::size_t kTextMinimum = 14;

void PutLe32(std::vector<std::uint8_t>& out, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(bits >> shift));
}

// The caller makes sure that four bytes exist at offset; ParseRepairMessage does so with its size
// check.
std::int32_t GetLe32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  std::uint32_t bits = 0;
  for (std::size_t i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(bytes[offset + i]) << (8 * i);
  return static_cast<std::int32_t>(bits);
}

}  // namespace

std::vector<std::uint8_t> EncodeRepairMessage(const TMsgRecord& message) {
  std::vector<std::uint8_t> out;
  const std::size_t text_size = std::min(message.Text.size(), kRepairTextMax);
  out.reserve(kHeaderSize + text_size + 1);
  PutLe32(out, message.Type);
  PutLe32(out, message.Flag);
  PutLe32(out, message.Value);
  out.insert(out.end(), message.Text.begin(), message.Text.begin() + static_cast<std::ptrdiff_t>(text_size));
  // An empty text gives 13 bytes, one below kTextMinimum, so the parser leaves Text empty.
  out.push_back(0);
  return out;
}

std::optional<TMsgRecord> ParseRepairMessage(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kHeaderSize) return std::nullopt;
  TMsgRecord message;
  message.Type = GetLe32(bytes, 0);
  message.Flag = GetLe32(bytes, 4);
  message.Value = GetLe32(bytes, 8);
  if (message.Type < kRepairStarted || message.Type > kRepairStatus) return std::nullopt;
  if (message.Type == kRepairProgress) {
    if (message.Flag < 0 || message.Flag > kRepairExtraStage) return std::nullopt;
    // Only progress is clamped, 140 to 100 for example; other types keep their Value.
    message.Value = std::clamp(message.Value, 0, 100);
  }
  if (bytes.size() >= kTextMinimum) {
    const std::span<const std::uint8_t> rest = bytes.subspan(kHeaderSize);
    const auto end = std::find(rest.begin(), rest.end(), std::uint8_t{0});
    std::string text;
    // Stops at the first zero, or at the end when there is none. Dropped line breaks do not count
    // towards the limit.
    for (auto it = rest.begin(); it != end && text.size() < kRepairTextMax; ++it) {
      if (*it != '\r' && *it != '\n') text.push_back(static_cast<char>(*it));
    }
    message.Text = WithInvalidUtf8Replaced(text);
  }
  return message;
}
