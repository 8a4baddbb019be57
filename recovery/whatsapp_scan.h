#pragma once
// The WhatsApp messages of a backup as display records: the scan of ChatStorage.sqlite that a
// scan thread runs for the WhatsApp category (its page reads the chat database itself, through
// its own loader, to group the messages under their partners).
#include <string>

#include "recovery/display_records.h"

class TBudgetAccount;
struct TDatabaseDamage;

// WhatsApp messages in the parser's order. The database file in the backup (missing or ""
// reads nothing) is read by the WhatsApp parser. ScanAbortFlag ends the loop, keeping what was
// appended. A damaged database is read as far as its pages allow and noted in `damage` (when
// given); other SQLite errors reach the caller. With `budget`, the database read in is charged
// to the scan's budget while it lasts (EScanBudgetSpent when it does not fit).
void ScanWhatsappRecords(const std::string& database_file, TDisplayWhatsappList& records,
                         TDatabaseDamage* damage = nullptr, TBudgetAccount* budget = nullptr);
