#pragma once
// The bodies of the newer note store: gzip data whose inflated content is a protocol-buffers
// message holding the note's text.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Inflated bodies larger than this are refused (a few kilobytes of gzip can claim gigabytes).
constexpr std::size_t kMaxInflatedNoteBytes = 64u << 20;

// Inflates gzip (or zlib) data. nullopt when the data is no such stream or would inflate to
// more than `max_bytes`; data that ends early gives what it held.
std::optional<std::vector<std::uint8_t>> InflateGzip(std::span<const std::uint8_t> data,
                                                      std::size_t max_bytes = kMaxInflatedNoteBytes);

// The note's text (UTF-8; invalid bytes become U+FFFD) of an inflated body: the string of
// field 2 inside field 3 inside field 2 of the message, every length checked against the data.
// When the message does not have that shape, the text is read by position: from offset 11
// (one byte further when that byte is not the key 0x12) over the length varint, up to the
// marker 1A 10 0A 04 08 00 10 00 or, without a marker, to 7 bytes before the end.
std::string ReadNoteStoreText(std::span<const std::uint8_t> message);

// The text of a body blob: "" for an empty blob, or one that does not inflate.
std::string DecodeNoteStoreBody(std::span<const std::uint8_t> blob);

// An object of a note's text (a hashtag, a mention, a table, a drawing, a picture ...), which
// stands in the text as U+FFFC: the attachment info of its attribute run.
struct TNoteStoreAttachment {
  std::string Identifier;  // the object's row's ZIDENTIFIER
  std::string TypeUti;     // its kind ("com.apple.notes.table"); may be empty
};

// A note's text with the objects of its attribute runs (field 5 of the note, each run's field 12),
// in the order they stand in the text. A message of another shape gives the text read by
// position (ReadNoteStoreText) and no objects.
struct TNoteStoreDocument {
  std::string Text;
  std::vector<TNoteStoreAttachment> Attachments;
};
TNoteStoreDocument ReadNoteStoreDocument(std::span<const std::uint8_t> message);
TNoteStoreDocument DecodeNoteStoreDocument(std::span<const std::uint8_t> blob);
