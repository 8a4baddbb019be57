// Note-store bodies and note texts from arbitrary bytes: the gzip inflation (capped), the
// protocol-buffers walk and the reading by position must stay within the bytes; the HTML
// stripping and the line splitting must end on any text.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "recovery/note_store_body.h"
#include "recovery/note_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const std::string text = DecodeNoteStoreBody(bytes);
  ReadNoteStoreText(bytes);
  if (const auto inflated = InflateGzip(bytes, 1 << 20)) ReadNoteStoreText(*inflated);
  const std::string raw(reinterpret_cast<const char*>(data), size);
  HtmlToPlainText(raw);
  HtmlToPlainText(text);
  HtmlToPlainLines(raw);
  HtmlToPlainLines(text);
  std::vector<std::string> lines;
  SplitTextLines(raw, lines);
  return 0;
}
