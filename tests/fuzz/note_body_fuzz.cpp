// Note-store bodies and note texts from arbitrary bytes: the gzip inflation (capped), the
// protocol-buffers walk (the text and the attribute runs' objects) and the reading by position
// must stay within the bytes; the HTML stripping, the note store's shown text and the line
// splitting must end on any text.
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
  const TNoteStoreDocument document = ReadNoteStoreDocument(bytes);
  if (const auto inflated = InflateGzip(bytes, 1 << 20)) ReadNoteStoreDocument(*inflated);
  const std::string raw(reinterpret_cast<const char*>(data), size);
  HtmlToPlainText(raw);
  HtmlToPlainText(text);
  HtmlToPlainLines(raw);
  HtmlToPlainLines(text);
  // The objects as the runs name them, each kind by its type, and one text of each kind.
  std::vector<TNoteObject> objects;
  for (const TNoteStoreAttachment& attachment : document.Attachments)
    objects.push_back({NoteObjectKindOf(attachment.TypeUti), attachment.Identifier});
  objects.push_back({TNoteObjectKind::Text, raw});
  NoteStoreShownText(raw, objects, {});
  NoteStoreShownText(document.Text, objects, {});
  std::vector<std::string> lines;
  SplitTextLines(raw, lines);
  return 0;
}
