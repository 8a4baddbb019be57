// The seven table carvers over arbitrary file bytes: each must end, stay within its bounds and
// keep what it decodes bounded, whatever the pages and record headers say. The input's last
// byte picks the carver.
#include <cstddef>
#include <cstdint>
#include <vector>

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
    case 2: TParserAddressbook(std::move(image), 44, "9.0"); break;
    case 3: TParserAddressbook(std::move(image), 38, "8.0"); break;
    case 4: TParserABMultiValue(std::move(image), 7); break;
    case 5: TParserABMultiValueEntry(std::move(image), 3); break;
    case 6: TParserABFullText(std::move(image), 24); break;
    default: TParserBookMarks(std::move(image), 29); break;
  }
  return 0;
}
