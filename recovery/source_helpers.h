#pragma once
// Small routines the notes, contacts and bookmarks sources share.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/datetime.h"

class TSQLiteTable;

// The text without the control characters 1 to 31 and 127 (DEL), cut at a character 0.
std::string StripControlCharacters(std::string_view text);

// The decimal number (integer or floating point, as SQLite writes them) the whole text holds;
// the default for anything else.
double StrToFloatDef(std::string_view text, double fallback);

// The date-time of the whole seconds of `seconds` (fraction dropped) plus `offset_seconds`,
// taken as Unix time. False (value 0) when the seconds are no number or lie beyond any
// calendar date (more than 100,000 years away).
bool WholeSecondsToDateTime(double seconds, std::int64_t offset_seconds, TDateTime& value);

// The integer of a column of the current row that may hold its number as text (trimmed);
// `fallback` when it holds none.
std::int64_t IntegerField(const TSQLiteTable& table, int index, std::int64_t fallback);

// The length of a UTF-8 text in UTF-16 units (what "characters" count in the system's limits).
std::size_t TextLength(std::string_view text);
