// The seven table carvers over arbitrary file bytes: each must end, stay within its bounds and
// keep what it decodes bounded, whatever the pages and record headers say. The input's last
// byte picks the carver. The carved persons are then read as contacts and grouped into the
// persons they are (their guids read out of their ExternalUUIDs, copies cut short compared
// column by column).
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <vector>

#include "recovery/carved_persons.h"
#include "recovery/parser_ab_full_text.h"
#include "recovery/parser_ab_multi_value.h"
#include "recovery/parser_bookmarks.h"
#include "recovery/parser_contact.h"
#include "recovery/parser_notes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t pick = data[size - 1];
  std::vector<std::uint8_t> image(data, data + size);
  // A page size that the engine accepts, so that random bytes reach the page walks.
  if (image.size() >= 100) {
    const std::uint32_t page_size = 512u << (image[16] % 3);
    image[16] = static_cast<std::uint8_t>(page_size >> 8);
    image[17] = 0;
    image[20] = 0;
  }
  switch (pick % 8) {
    case 0: TParserNotes(std::move(image), 20); break;
    case 1: TParserNoteBody(std::move(image), 7); break;
    case 2:
    case 3: {
      const TParserAddressbook persons(std::move(image), pick % 8 == 2 ? 44 : 38, pick % 8 == 2 ? "9.0" : "8.0");
      const std::vector<TCarvedPart> parts = ReadCarvedParts(persons.Records());
      std::vector<std::size_t> members(parts.size());
      std::iota(members.begin(), members.end(), std::size_t{0});
      int copies = 0, versions = 0;
      GroupCarvedParts(parts, members, copies, versions);
      break;
    }
    case 4: TParserABMultiValue(std::move(image), 7); break;
    case 5: TParserABMultiValueEntry(std::move(image), 3); break;
    case 6: TParserABFullText(std::move(image), 24); break;
    default: TParserBookMarks(std::move(image), 29); break;
  }
  return 0;
}
