#pragma once
// Date-time values as the system keeps them: days since 1899-12-30 as a double, the time of
// day in the fraction. Local time follows the C library's time zone (TZ).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

using TDateTime = double;

constexpr TDateTime kUnixEpochDateTime = 25569.0;       // 1970-01-01 00:00
constexpr std::int64_t kAppleEpochUnixSeconds = 978307200;  // 2001-01-01 00:00 UTC
constexpr double kMSecsPerDay = 86400000.0;
constexpr double kSecsPerDay = 86400.0;

// A time stamp read from outside data is seconds either way of its epoch; beyond this (some 30
// million years) it is no date, and what is done with it could no longer be counted in 64 bits.
constexpr double kLargestDateSeconds = 1e15;

// The whole seconds of a time stamp; nullopt when it is no number or beyond the largest.
std::optional<std::int64_t> WholeDateSeconds(double seconds);

// Seconds since 2001 (Apple's absolute time) as seconds since 1970, and back. A value so far out
// that the result would not fit in 64 bits stops at the end of the range.
std::int64_t AppleToUnixSeconds(std::int64_t apple_seconds);
std::int64_t UnixToAppleSeconds(std::int64_t unix_seconds);

struct TDateTimeParts {
  int year = 1899, month = 12, day = 30;
  int hour = 0, minute = 0, second = 0, msec = 0;
  int day_of_week = 7;  // 1 = Sunday ... 7 = Saturday
};

// Raise Exception for out-of-range parts.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec);
bool TryEncodeDate(int year, int month, int day, TDateTime& value);
bool IsValidDate(int year, int month, int day);
int DaysInMonth(int year, int month);
TDateTimeParts DecodeDateTime(TDateTime value);

// The current local date and time, to the millisecond.
TDateTime Now();

// Seconds since 1970 as a date-time value without any zone shift, and back.
TDateTime UnixToDateTime(std::int64_t seconds);
std::int64_t DateTimeToUnix(TDateTime value);

// Seconds since 1970 (UTC) to the local date-time with the zone's full rules (daylight
// saving included), and back.
TDateTime UnixToLocalDateTime(std::int64_t seconds);
std::int64_t LocalDateTimeToUnix(TDateTime value);

// The local zone's bias outside daylight saving, as Windows gives it: minutes to add to local
// standard time to get UTC (UTC+01:00 gives -60). The same all year.
int TimeZoneBaseBiasMinutes();

// Delphi-style formatting. Tokens (any case): yyyy yy, m mm mmm mmmm (minutes when m or mm
// follows h or hh), d dd ddd dddd, h hh, n nn, s ss, z zzz, am/pm a/p ampm; "/" and ":" are
// the date and time separators ("/" and ":"); text in '...' or "..." is copied as it is.
std::string FormatDateTime(std::string_view format, TDateTime value);

// The class library's default formats of the system: its short date ("yyyy/mm/dd", "/" being
// the date separator) and long time ("hh:nn:ss").
constexpr std::string_view kShortDateFormat = "yyyy/mm/dd";
constexpr std::string_view kLongTimeFormat = "hh:nn:ss";
constexpr char kDateSeparator = '/';
// The date in the short date format.
std::string DateToStr(TDateTime value);
// The short date and the long time separated by a blank; the date alone when the time of day
// is midnight.
std::string DateTimeToStr(TDateTime value);
