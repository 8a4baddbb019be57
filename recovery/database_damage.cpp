/*
 * Gathers what a reader could not read of a database, keeping the first damage text and each
 * unread reason once, and tells SQLite's damage errors from its others.
 */
#include "recovery/database_damage.h"

#include <sqlite3.h>

#include <algorithm>

#include "platform/sqlite/sqlite_table.h"

void TDatabaseDamage::Note(const std::string& reason) {
  if (!Damaged) Text = reason;
  Damaged = true;
}

void TDatabaseDamage::NoteUnread(const std::string& reason) {
  if (std::find(Unread.begin(), Unread.end(), reason) == Unread.end()) Unread.push_back(reason);
}

void TDatabaseDamage::Merge(const TDatabaseDamage& other) {
  if (other.Damaged) Note(other.Text);
  for (const std::string& reason : other.Unread) NoteUnread(reason);
  RoomNeeded += other.RoomNeeded;
}

bool IsDamagedDatabaseError(const ESQLiteException& error) {
  // The low byte of an extended code is its primary code: SQLITE_CORRUPT_VTAB is 267, and 267 &
  // 0xFF is 11, SQLITE_CORRUPT.
  const int primary = error.Code() & 0xFF;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}
