#include "recovery/note_store_body.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "foundation/log.h"
#include "platform/base/utf.h"

namespace {

constexpr std::array<std::uint8_t, 8> kTextEndMarker = {0x1A, 0x10, 0x0A, 0x04, 0x08, 0x00, 0x10, 0x00};

// A protocol-buffers varint at `position` (at most 10 bytes); false when it does not end
// within the data.
bool ReadProtoVarint(std::span<const std::uint8_t> data, std::size_t& position, std::uint64_t& value) {
  value = 0;
  for (int shift = 0; shift < 70 && position < data.size(); shift += 7) {
    const std::uint8_t byte = data[position++];
    if (shift < 64) value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) return true;
  }
  return false;
}

// Hands the payload of each length-delimited field of this number in the message to `visit`, in
// order, until it answers false; stops where the message is malformed (the fields before stay).
template <class Visit>
void ForEachLengthDelimited(std::span<const std::uint8_t> message, std::uint64_t number, Visit visit) {
  std::size_t position = 0;
  while (position < message.size()) {
    std::uint64_t key = 0;
    if (!ReadProtoVarint(message, position, key)) return;
    const std::uint64_t wire_type = key & 7;
    std::uint64_t length = 0;
    switch (wire_type) {
      case 0:
        if (!ReadProtoVarint(message, position, length)) return;
        continue;
      case 1: length = 8; break;
      case 5: length = 4; break;
      case 2:
        if (!ReadProtoVarint(message, position, length)) return;
        if (length > message.size() - position) return;
        if ((key >> 3) == number && !visit(message.subspan(position, static_cast<std::size_t>(length)))) return;
        break;
      default: return;  // groups and unknown wire types
    }
    if (length > message.size() - position) return;
    position += static_cast<std::size_t>(length);
  }
}

// The payload of the first length-delimited field of this number in the message; nullopt when
// there is none or the message is malformed before it.
std::optional<std::span<const std::uint8_t>> FindLengthDelimited(std::span<const std::uint8_t> message,
                                                                 std::uint64_t number) {
  std::optional<std::span<const std::uint8_t>> found;
  ForEachLengthDelimited(message, number, [&](std::span<const std::uint8_t> payload) {
    found = payload;
    return false;
  });
  return found;
}

// Field numbers of the note message: its text, its attribute runs; of a run: its attachment
// info; of that: the object's identifier and kind.
constexpr std::uint64_t kNoteTextField = 2, kAttributeRunField = 5, kAttachmentInfoField = 12;
constexpr std::uint64_t kAttachmentIdentifierField = 1, kAttachmentTypeField = 2;
// More objects than any note holds; those beyond are not described.
constexpr std::size_t kMaxNoteAttachments = 10000;

std::string ToText(std::span<const std::uint8_t> bytes) {
  std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!IsValidUtf8(text)) text = Utf16ToUtf8(Utf8ToUtf16(text));
  return text;
}

// The text read by position, every offset checked.
std::string ReadTextByPosition(std::span<const std::uint8_t> data) {
  std::size_t position = 11;
  if (position >= data.size()) return {};
  if (data[position++] != 0x12) ++position;  // one more byte before the length
  std::uint64_t length = 0;
  if (position >= data.size() || !ReadProtoVarint(data, position, length)) return {};
  std::size_t end = position;
  const std::size_t last = data.size() >= kTextEndMarker.size() ? data.size() - kTextEndMarker.size() : 0;
  const auto found = data.size() >= kTextEndMarker.size() && position <= last
                         ? std::search(data.begin() + static_cast<std::ptrdiff_t>(position), data.end(),
                                       kTextEndMarker.begin(), kTextEndMarker.end())
                         : data.end();
  if (found != data.end()) {
    end = static_cast<std::size_t>(found - data.begin());
  } else if (position <= last) {
    end = last + 1;  // without a marker: every offset tested, up to 7 bytes before the end
  }
  return end > position ? ToText(data.subspan(position, end - position)) : std::string();
}

}  // namespace

std::optional<std::vector<std::uint8_t>> InflateGzip(std::span<const std::uint8_t> data, std::size_t max_bytes) {
  if (data.empty()) return std::nullopt;
  z_stream stream{};
  // 15 + 32: the largest window, with a gzip or zlib header recognised by itself.
  if (inflateInit2(&stream, 15 + 32) != Z_OK) return std::nullopt;
  std::vector<std::uint8_t> out;
  std::array<std::uint8_t, 65536> chunk;
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(std::min<std::size_t>(data.size(), UINT32_MAX));
  int rc = Z_OK;
  bool too_big = false;
  while (rc == Z_OK) {
    stream.next_out = chunk.data();
    stream.avail_out = static_cast<uInt>(chunk.size());
    rc = inflate(&stream, Z_NO_FLUSH);
    const std::size_t produced = chunk.size() - stream.avail_out;
    if (out.size() + produced > max_bytes) {
      too_big = true;
      break;
    }
    out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(produced));
    if (rc == Z_BUF_ERROR && stream.avail_in == 0) break;  // the data ends early
  }
  inflateEnd(&stream);
  if (too_big) {
    WriteLog("Note body refused: it inflates to more than " + std::to_string(max_bytes) + " bytes");
    return std::nullopt;
  }
  if (rc != Z_STREAM_END && rc != Z_BUF_ERROR && rc != Z_OK) return std::nullopt;
  if (rc != Z_STREAM_END && out.empty()) return std::nullopt;
  return out;
}

namespace {

// The note message inside the store's message (field 3 of the document in field 2).
std::optional<std::span<const std::uint8_t>> FindNote(std::span<const std::uint8_t> message) {
  if (const auto document = FindLengthDelimited(message, 2)) return FindLengthDelimited(*document, 3);
  return std::nullopt;
}

std::string AsString(std::span<const std::uint8_t> bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace

std::string ReadNoteStoreText(std::span<const std::uint8_t> message) {
  if (const auto note = FindNote(message))
    if (const auto text = FindLengthDelimited(*note, kNoteTextField)) return ToText(*text);
  return ReadTextByPosition(message);
}

TNoteStoreDocument ReadNoteStoreDocument(std::span<const std::uint8_t> message) {
  TNoteStoreDocument document;
  const auto note = FindNote(message);
  const auto text = note ? FindLengthDelimited(*note, kNoteTextField) : std::nullopt;
  if (!text) {
    document.Text = ReadTextByPosition(message);
    return document;
  }
  document.Text = ToText(*text);
  ForEachLengthDelimited(*note, kAttributeRunField, [&](std::span<const std::uint8_t> run) {
    if (const auto info = FindLengthDelimited(run, kAttachmentInfoField)) {
      TNoteStoreAttachment attachment;
      if (const auto id = FindLengthDelimited(*info, kAttachmentIdentifierField)) attachment.Identifier = AsString(*id);
      if (const auto type = FindLengthDelimited(*info, kAttachmentTypeField)) attachment.TypeUti = AsString(*type);
      document.Attachments.push_back(std::move(attachment));
    }
    return document.Attachments.size() < kMaxNoteAttachments;
  });
  return document;
}

std::string DecodeNoteStoreBody(std::span<const std::uint8_t> blob) {
  if (blob.empty()) return {};
  const auto inflated = InflateGzip(blob);
  if (!inflated) return {};
  return ReadNoteStoreText(*inflated);
}

TNoteStoreDocument DecodeNoteStoreDocument(std::span<const std::uint8_t> blob) {
  if (blob.empty()) return {};
  const auto inflated = InflateGzip(blob);
  if (!inflated) return {};
  return ReadNoteStoreDocument(*inflated);
}
