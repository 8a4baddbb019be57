#pragma once
// The search that every start finder makes: a short signature of a table's record header,
// mostly two adjacent serial-type bytes, within a look-ahead window.
#include <cstdint>
#include <span>

#include "recovery/record_stream.h"

// One accepted pair of adjacent bytes (the earlier byte, then the later one).
struct TSerialTypePair {
  std::uint8_t previous;
  std::uint8_t current;
};

// Reads up to `look_ahead` bytes from the stream's position. The byte before the position
// (when the stream has one) pairs with the first byte read, so a signature that straddles
// two windows is still seen. On a find returns k, the index of the pair's later byte in
// this window, with the stream just after that byte (the pair's first byte then lies two
// positions before the stream); otherwise -1, with the stream after the bytes read.
std::int32_t FindSerialTypePair(TRecordStream& stream, std::span<const TSerialTypePair> pairs, int look_ahead);
