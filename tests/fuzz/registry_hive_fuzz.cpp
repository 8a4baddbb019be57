// Registry hive files: the parser, and the writer's output read back to the same tree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/os/registry_hive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string written = SerializeRegistryHive(ParseRegistryHive(text));
  if (SerializeRegistryHive(ParseRegistryHive(written)) != written) std::abort();
  return 0;
}
