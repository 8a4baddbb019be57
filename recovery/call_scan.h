#pragma once
// The calls of a backup as the call-log page lists them: the scan that turns the call history
// (either layout) into display records, and the page's display order.
#include <string>
#include <string_view>

#include "recovery/display_records.h"

class TBudgetAccount;
struct TDatabaseDamage;

// Calls, existing ones before carved ones, repeats left out; `version` is the device's system
// version, which picks the layout. The database file in the backup (missing or "" reads
// nothing) is read by the call-history parser. ScanAbortFlag ends each loop, keeping what was
// appended. A damaged database is read as far as its pages allow and noted in `damage` (when
// given); other SQLite errors reach the caller. With `budget`, the database read in is charged
// to the scan's budget while it lasts (EScanBudgetSpent when it does not fit).
void ScanCallRecords(const std::string& database_file, const std::string& version, TDisplayCallHistoryList& records,
                     TDatabaseDamage* damage = nullptr, TBudgetAccount* budget = nullptr);

// Deleted first, then newest first.
void SortCallsForDisplay(TDisplayCallHistoryList& records);

// A copy of the text with only the characters of a dialled number: blanks, "#", "*", "+",
// "-" and the digits.
std::string KeepDialChars(std::string_view text);
