#include "recovery/database_damage.h"

#include <sqlite3.h>

#include "platform/sqlite/sqlite_table.h"

void TDatabaseDamage::Note(const std::string& reason) {
  if (!Damaged) Text = reason;
  Damaged = true;
}

void TDatabaseDamage::Merge(const TDatabaseDamage& other) {
  if (other.Damaged) Note(other.Text);
}

bool IsDamagedDatabaseError(const ESQLiteException& error) {
  const int primary = error.Code() & 0xFF;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}
