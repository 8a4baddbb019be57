// Messages' attributed bodies from arbitrary bytes, as whole values and as the start of one (a
// carved record cut off): the reader must stay within the bytes, end on any class chain or
// table of references, and give valid UTF-8 no longer than the bytes it read it from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/base/utf.h"
#include "recovery/attributed_body.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  for (const bool whole : {true, false}) {
    const TAttributedBodyText read = ReadAttributedBodyText(bytes, whole);
    // U+FFFD takes three bytes where a broken one took one.
    if (!IsValidUtf8(read.Text) || read.Text.size() > 3 * size) std::abort();
    if (read.Read == TAttributedBodyText::TRead::Cut && whole) std::abort();
    if (read.Read == TAttributedBodyText::TRead::Unreadable && !read.Text.empty()) std::abort();
  }
  return 0;
}
