#pragma once
// The messages of a backup as the messages page lists them: the scan that turns sms.db into
// display rows, and the page's display order.
#include <string>

#include "recovery/display_records.h"

class TBudgetAccount;
class TManifestFile;
struct TDatabaseDamage;

// One text row per message and one row per attachment of an existing message, with contact
// names, chat titles and attachment files resolved through the manifest. The database file in
// the backup (missing or "" reads nothing) is read by the message parser; the join tables come
// from a working copy. ScanAbortFlag ends each loop, keeping what was appended. A damaged
// database is read as far as its pages allow and noted in `damage` (when given); other SQLite
// errors of the table parsers reach the caller. Fields a carved record cannot give are marked in
// each row's Unknown. With `budget`, the database read in and the working copy are charged to
// the scan's budget while they last; one that does not fit stops the scan with EScanBudgetSpent
// before it is read.
void ScanMessageRecords(const TManifestFile& manifest, const std::string& database_file, TDisplaySMSList& records,
                        TDatabaseDamage* damage = nullptr, TBudgetAccount* budget = nullptr);

// By conversation (name, or address when the name is empty; case ignored), deleted rows first,
// then by date, oldest first.
void SortMessagesForDisplay(TDisplaySMSList& records);
