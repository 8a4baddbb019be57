/*
 * Thin helpers over the private temporary folder and the shared random source; a draw of 0 becomes
 * "a", 25 becomes "z".
 */
#include "foundation/system_helpers.h"

#include "platform/base/random.h"
#include "platform/base/temp_folder.h"

bool IsWow64() { return false; }

std::string GetTempDir() { return PrivateTempDir(); }

std::string GetRandomName() {
  std::string name;
  for (int i = 0; i < 6; ++i) name += static_cast<char>('a' + RandomBelow(26));
  return name;
}
