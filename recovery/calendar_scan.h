#pragma once
// The calendar items and reminders of a backup as the calendar and reminders pages list them:
// the scan that turns Calendar.sqlitedb into display records, and the pages' display order.
#include <string>

#include "recovery/display_records.h"

class TBudgetAccount;
struct TDatabaseDamage;

// Calendar items and reminders in the parser's order, titles cleaned, out-of-range dates 0;
// `version` is the device's system version, which picks the table layout. The database file
// in the backup (missing or "" reads nothing) is read by the calendar parser. ScanAbortFlag
// ends the loop, keeping what was appended. A damaged database is read as far as its pages
// allow and noted in `damage` (when given); other SQLite errors reach the caller. With
// `budget`, what is read in is charged to the scan's budget while it lasts (EScanBudgetSpent
// when it does not fit).
void ScanCalendarRecords(const std::string& database_file, const std::string& version, TDisplayCalendarList& records,
                         TDatabaseDamage* damage = nullptr, TBudgetAccount* budget = nullptr);

// Deleted first, then by start date, newest first.
void SortCalendarForDisplay(TDisplayCalendarList& records);
