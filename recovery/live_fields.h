#pragma once
// Reads of one column of a live row, by the value's storage class: an integer as a 64-bit
// integer, a real as a double, a text as the number it spells, and NULL (or anything that is
// no number) as the caller's default. Dates stored as reals keep their fractions, dates in
// nanoseconds keep all their digits, and a NULL never stops a read.
#include <cstdint>
#include <string>

#include "platform/sqlite/sqlite_table.h"

std::int64_t LiveInteger(const TSQLiteTable& table, int index, std::int64_t default_value);
double LiveReal(const TSQLiteTable& table, int index, double default_value);
// Text as stored; a blob's bytes read as UTF-8 text; a number as SQLite writes it; "" for
// NULL. Broken UTF-8 becomes U+FFFD.
std::string LiveText(const TSQLiteTable& table, int index);
