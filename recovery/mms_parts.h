#pragma once
// The parts of the MMS of iOS 5's message database (table msg_pieces, by message_id): a
// text/plain part holds the message's text in `data` (an MMS may have no text of its own), a
// picture, video or sound part the place of its file among the phone's files, and a SMIL part
// how the others are laid out. Deleting a message deletes its parts (the phone's trigger), so
// the deleted parts are carved out of the file, then the existing ones read.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/tobject.h"
#include "recovery/carved_record.h"
#include "recovery/database_damage.h"
#include "recovery/parser_info.h"

struct TMsgPiece {
  std::int64_t RowId = 0;
  std::int64_t MessageId = 0;  // 0 unknown
  std::int64_t PartId = 0;
  std::string ContentType;  // lower case
  std::string Data;         // the bytes of `data` read as UTF-8 (a text, or a file's place)
  std::string Location;     // content_loc: the part's file name in the message
  bool Deleted = false;     // carved
  bool Truncated = false;   // carved and cut off: Data is only the start of the text
};

// Whether the part holds the message's text, and whether it is an attachment (no text, no
// layout).
bool IsTextPiece(const TMsgPiece& piece);
bool IsAttachmentPiece(const TMsgPiece& piece);

// The start finder and record parser of the table, bound to an engine; carved parts that hold
// text are appended to `items` (only a part's text tells anything of a deleted message: its
// files went with it).
class TMsgPieceCarver {
 public:
  TMsgPieceCarver(TParserInfo& engine, std::vector<TMsgPiece>& items);

  // The row id's NULL, the message id's type (an integer), the data's (NULL, a blob or a
  // text), the part id's and the preview part's (integers) and the content type's (a text).
  std::int32_t PieceStartFinder(TRecordStream& stream);
  std::int32_t ParsePieceRecord(TRecordStream& stream, std::int64_t row_id, bool from_freeblock);

  std::vector<bool> Truncated;

 private:
  TParserInfo& engine_;
  std::vector<TMsgPiece>& items_;
  TCarvedRecord record_;
};

class TParserMsgPieces : public TObject {
 public:
  // Carves the table of the database file and reads its existing rows (a file or table that
  // is not there gives none, and is no damage: databases before iOS 5 have no such table).
  explicit TParserMsgPieces(const std::string& database_path);

  std::vector<TMsgPiece> Items;  // carved parts first, then existing ones in row-id order
  TDatabaseDamage Damage;

  // The message's text: the texts of its text parts in part order, one a line; a carved part
  // that was cut off ends with "…". "" when it has none.
  std::string TextOf(std::int64_t message_id) const;
  // The message's attachment parts, in part order.
  std::vector<const TMsgPiece*> AttachmentsOf(std::int64_t message_id) const;

 private:
  std::vector<const TMsgPiece*> PiecesOf(std::int64_t message_id) const;

  std::unordered_multimap<std::int64_t, std::size_t> by_message_;
};
