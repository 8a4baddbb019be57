#pragma once
// Helpers that the table parsers, scan threads, exporters and data pages share: device time
// stamps as local date-time text, cleaning record texts for display, and new GUIDs.
#include <string>
#include <string_view>

#include "platform/base/errors.h"

// Formats a device time stamp: `seconds` count from 2001-01-01 00:00 UTC (Apple absolute time),
// or from 1970-01-01 when `is_unix_time`; fractions are dropped. The moment is shifted by the
// time zone's offset outside daylight saving (the same all year) and formatted with the
// date-time format text. Empty when the value cannot be formatted.
std::string FormatAppleTime(std::string_view format, bool is_unix_time, double seconds);
// A record's date as FormatAppleTime formats it; empty when the record does not know it
// (`unknown`) or holds 0, which a NULL column reads as: a date the store does not have is shown as
// none, never as the start of an epoch.
std::string FormatRecordDate(std::string_view format, bool is_unix_time, double seconds, bool unknown = false);

// The text without U+FFFC (the placeholder that message texts carry where an attachment stands).
std::string RemoveObjectReplacementChar(std::string_view text);
// Whether RemoveObjectReplacementChar would leave anything of the text, without making it.
bool HasTextBesideObjectReplacement(std::string_view text);
// The text without the characters 0 to 10 and 13.
std::string RemoveControlChars(std::string_view text);
// The text as it is shown on several lines (a bubble, a detail pane, a saved page): every line
// break (LineBreakLength) becomes one line feed, and each line loses what RemoveControlChars
// removes.
std::string RemoveControlCharsKeepingLines(std::string_view text);
// The text without U+0000.
std::string RemoveNulChars(std::string_view text);

// Raised when the system cannot give the random bytes of a new GUID.
class EGuidError : public Exception {
 public:
  EGuidError() : Exception("Error to Create GUID") {}
};

// A new random GUID in the registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", or as 32
// hexadecimal digits without braces and hyphens when `strip` is set.
std::string NewGuidString(bool strip);
