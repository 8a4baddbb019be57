/*
 * Searches a window of the stream for two adjacent bytes that form one of the given pairs, and
 * leaves the stream where the caller can go on. A single pair is sought with memchr, several by a
 * walk over each byte; both ways give the same result for the same pair.
 */
#include "recovery/start_finders.h"

#include <algorithm>
#include <cstring>

std::int32_t FindSerialTypePair(TRecordStream& stream, std::span<const TSerialTypePair> pairs, int look_ahead) {
  const std::int64_t begin = stream.Position();
  const std::int64_t end = std::min(stream.Size(), begin + look_ahead);
  const std::uint8_t* bytes = stream.Bytes().data();
  int previous = stream.PreviousByte();
  if (pairs.size() == 1) {
    // One signature: jump from one occurrence of its later byte to the next.
    const TSerialTypePair pair = pairs[0];
    for (std::int64_t i = begin; i < end;) {
      const void* hit = std::memchr(bytes + i, pair.current, static_cast<std::size_t>(end - i));
      if (hit == nullptr) break;
      i = static_cast<const std::uint8_t*>(hit) - bytes;
      // A negative value, for no byte before the window, equals no pair's byte. With the earlier
      // byte just before the window and the later one at its start, the result is 0.
      const int before = i > begin ? bytes[i - 1] : previous;
      if (before == pair.previous) {
        stream.Seek(i + 1);
        return static_cast<std::int32_t>(i - begin);
      }
      // Steps past a hit with the wrong byte before it; otherwise memchr would find the same one
      // again.
      ++i;
    }
    stream.Seek(end);
    return -1;
  }
  for (std::int64_t i = begin; i < end; ++i) {
    const std::uint8_t byte = bytes[i];
    if (previous >= 0) {
      for (const TSerialTypePair& pair : pairs) {
        if (pair.current == byte && pair.previous == previous) {
          stream.Seek(i + 1);
          return static_cast<std::int32_t>(i - begin);
        }
      }
    }
    previous = byte;
  }
  stream.Seek(end);
  return -1;
}
