#pragma once
// What a reader says of a database it could not read whole. Damage: SQLite refused the file as
// damaged ("database disk image is malformed", "file is not a database"), or the page walk found
// pages broken: the records listed are what its readable pages still hold. Unread parts: a part
// of the category's data that could not be read at all (a working copy the temporary folder had
// no room for, a table or column the database lacks, a query SQLite refused), each said in the
// user's words. The scan jobs log it and the pages show it.
#include <cstdint>
#include <string>
#include <vector>

class ESQLiteException;

struct TDatabaseDamage {
  bool Damaged = false;
  std::string Text;  // the first reason, as SQLite or the page walk gave it
  // Why parts could not be read, in the user's words, each once, in the order found.
  std::vector<std::string> Unread;
  // What the working copies that the private temporary folder had no room for needed there, in
  // bytes (said as one reason with the folder's free room: UnreadReasons).
  std::uint64_t RoomNeeded = 0;

  // Notes a reason; the first one stays.
  void Note(const std::string& reason);
  // Notes a part that could not be read, for the user's reason (a reason noted before is not
  // repeated).
  void NoteUnread(const std::string& reason);
  // Notes a working copy of `bytes` that the temporary folder had no room for.
  void NoteNoRoom(std::uint64_t bytes) { RoomNeeded += bytes; }
  // Some part could not be read.
  bool AnyUnread() const { return !Unread.empty() || RoomNeeded != 0; }
  // Takes over another reader's findings.
  void Merge(const TDatabaseDamage& other);
};

// Whether SQLite refused the file because its bytes are damaged (not because a table is
// missing, a statement is wrong or the scan was stopped).
bool IsDamagedDatabaseError(const ESQLiteException& error);
