// Ini and language files: decoding by byte-order mark, line splitting and the section parser.
// A parsed file written out and parsed again must give the same sections.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/base/text_file.h"
#include "platform/base/text.h"
#include "platform/os/ini_sections.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const TDecodedText decoded = DecodeText(bytes);
  TIniSections ini;
  ini.LoadFromLines(SplitTextLines(decoded.text));
  for (const std::string& section : ini.SectionNames())
    for (const std::string& key : ini.KeyNames(section)) (void)ini.Read(section, key);
  const std::vector<std::string> lines = ini.ToLines();
  TIniSections again;
  again.LoadFromLines(SplitTextLines(DecodeText(EncodeText(JoinStrings(lines, "\r\n"), decoded.encoding)).text));
  if (again.ToLines() != lines) std::abort();
  return 0;
}
