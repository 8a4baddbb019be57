#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/tools/restorewrapper/repair_message.h"
#include "platform/tools/restorewrapper/restore_output.h"

// Repair pipe messages come from another process; the restore program's output is read the
// same way by the wrapper.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ParseRepairMessage(std::span(data, size));
  TRestoreOutputReader reader([](const TMsgRecord&) {});
  reader.Feed(std::string_view(reinterpret_cast<const char*>(data), size));
  reader.Finish();
  return 0;
}
