#pragma once
// How the statements a scan runs on a database are stopped: at once when ScanAbortFlag is set,
// and when one has spent longer than kSQLiteStatementTimeLimit inside SQLite (a crafted schema
// must not make a scan endless).
#include "platform/sqlite/sqlite_table.h"

TSQLiteInterrupt ScanInterrupt();
