#pragma once
// An SQLite file system that reads a database from a descriptor already opened and checked
// (TCheckedFile), so SQLite never resolves the file's path itself: a link or a FIFO put in its
// place after the check is never reached. Read-only and immutable: nothing is written, locked or
// journaled; temporary files of big sorts go through SQLite's own file system.
#include <string>

// The name to give sqlite3_open_v2 (with SQLITE_OPEN_URI) for a database read from `fd`, which
// must stay open until the connection is: a "file:" URI naming this file system.
std::string CheckedDescriptorUri(int fd);
