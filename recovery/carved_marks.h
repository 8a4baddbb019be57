#pragma once
// How a carved record says what it does not know. A text whose record's bytes end before the
// text does (the rest was overwritten, or lay on overflow pages that are gone) keeps the part
// that is there and ends with "…" (U+2026), so that a fragment is never taken for the whole
// text wherever it is shown or saved. A time stamp outside the times these devices can have
// written is unknown, like a value whose bytes are gone.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// U+2026 HORIZONTAL ELLIPSIS in UTF-8.
inline constexpr std::string_view kFragmentMark = "\xE2\x80\xA6";

// The length of the bytes without a character cut off at their end (an incomplete UTF-8
// sequence); bytes that are no UTF-8 at all are left as they are.
std::size_t CompleteUtf8Length(std::span<const std::uint8_t> bytes);

// The text with the fragment mark appended.
std::string MarkFragment(std::string text);
bool IsFragmentText(std::string_view text);
// The text without a trailing fragment mark.
std::string_view WithoutFragmentMark(std::string_view text);

// Apple absolute seconds of 2007-01-01 00:00:00 UTC: no record of these devices is older.
inline constexpr double kEarliestRecordTime = 189302400.0;

// Whether a time stamp of a carved message, call or note (Apple absolute seconds) can be one
// these devices wrote: from 2007 to a year after `now_apple_seconds` (0 takes the clock).
bool IsPlausibleRecordTime(double apple_seconds, double now_apple_seconds = 0);
// The same for calendar items, which may lie far ahead or behind: within sixty years of 2001
// (the range the calendar pages show), and not 0.
bool IsPlausibleCalendarTime(double apple_seconds);
