// What the backup tool sends over its pipe: the bytes are cut into messages (the first two
// bytes of each piece give its size), fed to the frame reader as they would arrive, and every
// whole frame is read as a message of the tool.
#include <cstddef>
#include <cstdint>
#include <span>

#include "device/device_backup.h"
#include "platform/os/pipe_frames.h"
#include "platform/tools/backuptool/backup_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ParseBackupMessage(std::span(data, size));
  TPipeFrameReader reader(4096);
  std::span<const std::uint8_t> rest(data, size);
  while (rest.size() >= 2) {
    const std::size_t length = std::min<std::size_t>((rest[0] | rest[1] << 8) % 512, rest.size() - 2);
    const TPipeFrameResult result = reader.Feed(rest.subspan(2, length));
    rest = rest.subspan(2 + length);
    if (result == TPipeFrameResult::Malformed) break;
    if (result == TPipeFrameResult::Ok) ParseBackupMessage(reader.Frame());
  }
  return 0;
}
