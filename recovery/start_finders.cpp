#include "recovery/start_finders.h"

std::int32_t FindSerialTypePair(TRecordStream& stream, std::span<const TSerialTypePair> pairs, int look_ahead) {
  int previous = stream.PreviousByte();
  for (int k = 0; k < look_ahead; ++k) {
    std::uint8_t byte = 0;
    if (!stream.ReadByte(byte)) return -1;
    if (previous >= 0) {
      for (const TSerialTypePair& pair : pairs)
        if (pair.previous == previous && pair.current == byte) return k;
    }
    previous = byte;
  }
  return -1;
}
