#pragma once
// What a reader says of a database that SQLite refused as damaged ("database disk image is
// malformed", "file is not a database"), or whose pages it found broken itself: the records
// listed from such a file are what its readable pages still hold. The scan jobs log it and the
// pages show it.
#include <string>

class ESQLiteException;

struct TDatabaseDamage {
  bool Damaged = false;
  std::string Text;  // the first reason, as SQLite or the page walk gave it

  // Notes a reason; the first one stays.
  void Note(const std::string& reason);
  // Takes over another reader's findings.
  void Merge(const TDatabaseDamage& other);
};

// Whether SQLite refused the file because its bytes are damaged (not because a table is
// missing, a statement is wrong or the scan was stopped).
bool IsDamagedDatabaseError(const ESQLiteException& error);
