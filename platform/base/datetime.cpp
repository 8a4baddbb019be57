/*
 * Converts between calendar fields, Unix and Apple seconds, and a date value that counts days from
 * 1899-12-30, with the time of day as the fraction. Encoding checks the fields and turns the date
 * into a day number; DecodeDateTime reverses this by way of whole milliseconds. FormatDateTime,
 * DateTimeToStr and LocalDateTimeToUnix all work from the decoded parts. The local-time functions
 * take the zone's rules from the C library, and a date value itself does not record which zone it
 * is in.
 */
#include "platform/base/datetime.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>

#include "platform/base/errors.h"

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's algorithms).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // January and February count as the end of the year before, which puts the leap day last in the
  // shifted year and keeps it out of the month arithmetic. 1970-01-01 becomes year 1969 with
  // day-of-year 306, and the result is 0.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
  z += 719468;
  // Division truncates toward zero, so a negative day number is first moved down by 146096 to land
  // in the right 400-year era.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // The three terms take out the leap days before dividing by 365. For the last day of an era,
  // 146096, they leave 145999, hence year 399; a plain division would give 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // Undoes the March-based year: January and February belong to the next calendar year.
  year = static_cast<int>(y + (month <= 2));
}

// Rounds down for negative values too: one millisecond before day zero falls in day -1, where
// plain division would say day 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

TDateTime FromTm(const std::tm& tm, int msec) {
  return EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) +
         EncodeTime(tm.tm_hour, tm.tm_min, tm.tm_sec, msec);
}

const char* const kShortDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kLongDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kShortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kLongMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

std::string Pad(int value, int width) {
  std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

// Only the text is lowered, so the word must be given in lower case.
bool StartsWithNoCase(std::string_view text, size_t at, std::string_view word) {
  if (at + word.size() > text.size()) return false;
  for (size_t k = 0; k < word.size(); ++k) {
    char c = text[at + k];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[k]) return false;
  }
  return true;
}

}  // namespace

bool IsValidDate(int year, int month, int day) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
}

// A month outside 1..12 has 0 days, so no day fits it. Century years are leap only when divisible
// by 400: February has 28 days in 1900 and 29 in 2000.
int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

// On failure the value is left untouched.
bool TryEncodeDate(int year, int month, int day, TDateTime& value) {
  if (!IsValidDate(year, month, day)) return false;
  value = static_cast<double>(DaysFromCivil(year, month, day)) + kUnixEpochDateTime;
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime value;
  if (!TryEncodeDate(year, month, day, value)) throw Exception("Invalid argument to date encode");
  return value;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
    throw Exception("Invalid argument to time encode");
  // The 60.0 makes the sum floating point, so the division keeps the fraction of the day: 18:00
  // gives 0.75.
  return (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / kMSecsPerDay;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
  return EncodeDate(year, month, day) + EncodeTime(hour, minute, second, msec);
}

std::optional<std::int64_t> WholeDateSeconds(double seconds) {
  // Must come before the cast: converting NaN, an infinity or a number too large for 64 bits to an
  // integer is undefined.
  if (!std::isfinite(seconds) || std::fabs(seconds) > kLargestDateSeconds) return std::nullopt;
  return static_cast<std::int64_t>(std::trunc(seconds));
}

std::int64_t AppleToUnixSeconds(std::int64_t apple_seconds) {
  std::int64_t unix_seconds = 0;
  // Overflow stops at the largest value instead of wrapping round to a date far in the past.
  if (__builtin_add_overflow(apple_seconds, kAppleEpochUnixSeconds, &unix_seconds))
    return std::numeric_limits<std::int64_t>::max();
  return unix_seconds;
}

std::int64_t UnixToAppleSeconds(std::int64_t unix_seconds) {
  std::int64_t apple_seconds = 0;
  if (__builtin_sub_overflow(unix_seconds, kAppleEpochUnixSeconds, &apple_seconds))
    return std::numeric_limits<std::int64_t>::min();
  return apple_seconds;
}

TDateTimeParts DecodeDateTime(TDateTime value) {
  TDateTimeParts parts;
  // A value beyond any date (its milliseconds would not fit in 64 bits) decodes as none.
  if (!std::isfinite(value) || std::fabs(value) > kLargestDateSeconds / kSecsPerDay) return parts;
  // Rounding to milliseconds before splitting keeps a tiny floating-point error from turning
  // 12:00:00 into 11:59:59.999.
  const std::int64_t total_ms = std::llround(value * kMSecsPerDay);
  // The day is rounded down so that the time left over is never negative: -0.25 is -21600000 ms,
  // hence day -1 and 64800000 ms, which is 18:00 on 1899-12-29.
  const std::int64_t days = FloorDiv(total_ms, 86400000);
  std::int64_t ms = total_ms - days * 86400000;
  CivilFromDays(days - static_cast<std::int64_t>(kUnixEpochDateTime), parts.year, parts.month, parts.day);
  parts.hour = static_cast<int>(ms / 3600000);
  ms %= 3600000;
  parts.minute = static_cast<int>(ms / 60000);
  ms %= 60000;
  parts.second = static_cast<int>(ms / 1000);
  parts.msec = static_cast<int>(ms % 1000);
  // 1899-12-30 was a Saturday.
  parts.day_of_week = static_cast<int>(((days % 7) + 7 + 6) % 7) + 1;
  return parts;
}

TDateTime Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  localtime_r(&ts.tv_sec, &tm);
  // The nanoseconds are cut, not rounded, so the milliseconds stay within the 999 that EncodeTime
  // accepts.
  return FromTm(tm, static_cast<int>(ts.tv_nsec / 1000000));
}

TDateTime UnixToDateTime(std::int64_t seconds) {
  return static_cast<double>(seconds) / kSecsPerDay + kUnixEpochDateTime;
}

std::int64_t DateTimeToUnix(TDateTime value) {
  // Most seconds have no exact binary fraction of a day, so the product may fall just short of a
  // whole number; truncating would then lose a second.
  return std::llround((value - kUnixEpochDateTime) * kSecsPerDay);
}

// Falls back to UTC when the C library cannot express the time. A year it can express but that
// lies outside 1..9999 raises in EncodeDate.
TDateTime UnixToLocalDateTime(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return UnixToDateTime(seconds);
  return FromTm(tm, 0);
}

std::int64_t LocalDateTimeToUnix(TDateTime value) {
  const TDateTimeParts p = DecodeDateTime(value);
  std::tm tm{};
  tm.tm_year = p.year - 1900;
  tm.tm_mon = p.month - 1;
  tm.tm_mday = p.day;
  tm.tm_hour = p.hour;
  tm.tm_min = p.minute;
  tm.tm_sec = p.second;
  // Lets mktime decide whether daylight saving applies on that date; 0 would treat summer times as
  // standard time. The milliseconds are dropped.
  tm.tm_isdst = -1;
  return static_cast<std::int64_t>(mktime(&tm));
}

int TimeZoneBaseBiasMinutes() {
  // The offset of the part of the year without daylight saving: look at mid-January and
  // mid-July of the current year and take the one the zone calls standard time.
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  long offsets[2] = {0, 0};
  bool daylight[2] = {false, false};
  const int months[2] = {0, 6};
  for (int k = 0; k < 2; ++k) {
    std::tm probe{};
    probe.tm_year = tm.tm_year;
    probe.tm_mon = months[k];
    probe.tm_mday = 15;
    probe.tm_hour = 12;
    const std::time_t t = timegm(&probe);
    std::tm local{};
    localtime_r(&t, &local);
    offsets[k] = local.tm_gmtoff;
    daylight[k] = local.tm_isdst > 0;
  }
  // January serves when it is standard time, otherwise July, as in the southern hemisphere. If
  // both claim daylight time, the smaller offset is taken.
  const long standard_offset = !daylight[0] ? offsets[0] : !daylight[1] ? offsets[1] : std::min(offsets[0], offsets[1]);
  // The bias is what must be added to local time to get UTC, so its sign is opposite to the
  // offset: a zone one hour ahead, 3600 seconds, gives -60.
  return static_cast<int>(-standard_offset / 60);
}

// Walks the format in runs of one letter, ignoring case. Each token writes its text and sets run
// to the number of characters it used up, by which the loop then advances.
std::string FormatDateTime(std::string_view format, TDateTime value) {
  const TDateTimeParts p = DecodeDateTime(value);
  std::string out;
  bool after_hour = false;  // the last token was h or hh: m and mm mean minutes
  std::string lower(format);
  for (char& ch : lower)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  // Searched for before the loop because the hour usually stands ahead of the am/pm token that
  // changes it.
  const bool twelve_hour = lower.find("am/pm") != std::string::npos || lower.find("a/p") != std::string::npos ||
                           lower.find("ampm") != std::string::npos;
  size_t i = 0;
  while (i < format.size()) {
    const char c = format[i];
    const char lc = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    size_t run = 1;
    while (i + run < format.size()) {
      char next = format[i + run];
      if (next >= 'A' && next <= 'Z') next = static_cast<char>(next - 'A' + 'a');
      if (next != lc) break;
      ++run;
    }
    // Quoted text is copied as it stands, letters included. A missing closing quote takes in the
    // rest of the format.
    if (c == '"' || c == '\'') {
      const size_t end = format.find(c, i + 1);
      const size_t stop = end == std::string_view::npos ? format.size() : end;
      out.append(format.substr(i + 1, stop - i - 1));
      i = stop == format.size() ? stop : stop + 1;
      continue;
    }
    switch (lc) {
      case 'y':
        out += run >= 3 ? Pad(p.year, 4) : Pad(p.year % 100, 2);
        after_hour = false;
        break;
      case 'm':
        // In "hh:mm" the second token means minutes, in "mm/dd" the month. The flag is used up
        // here, so a later m is a month again; three or more letters name the month even after an
        // hour.
        if (after_hour && run <= 2) {
          out += run == 2 ? Pad(p.minute, 2) : std::to_string(p.minute);
        } else if (run == 1) {
          out += std::to_string(p.month);
        } else if (run == 2) {
          out += Pad(p.month, 2);
        } else if (run == 3) {
          out += kShortMonths[p.month - 1];
        } else {
          out += kLongMonths[p.month - 1];
        }
        after_hour = false;
        break;
      case 'd':
        if (run == 1) out += std::to_string(p.day);
        else if (run == 2) out += Pad(p.day, 2);
        else if (run == 3) out += kShortDays[p.day_of_week - 1];
        else out += kLongDays[p.day_of_week - 1];
        after_hour = false;
        break;
      case 'h': {
        int hour = p.hour;
        // With an am/pm token anywhere in the format, hours run 1..12.
        if (twelve_hour) {
          hour %= 12;
          // Midnight and noon both leave 0 and show as 12, while 13 shows as 1.
          if (hour == 0) hour = 12;
        }
        out += run >= 2 ? Pad(hour, 2) : std::to_string(hour);
        after_hour = true;
        // Letters beyond the second start a new token: "hhh" at nine o'clock writes "09" and then
        // "9".
        run = std::min<size_t>(run, 2);
        break;
      }
      case 'n':
        out += run >= 2 ? Pad(p.minute, 2) : std::to_string(p.minute);
        run = std::min<size_t>(run, 2);
        after_hour = false;
        break;
      case 's':
        out += run >= 2 ? Pad(p.second, 2) : std::to_string(p.second);
        run = std::min<size_t>(run, 2);
        after_hour = false;
        break;
      case 'z':
        // One or two letters write the number unpadded: 7 ms is "7" with "z" and "007" with "zzz".
        out += run >= 3 ? Pad(p.msec, 3) : std::to_string(p.msec);
        run = std::min<size_t>(run, 3);
        after_hour = false;
        break;
      case 'a':
        // The spelling of the token picks the case of the output: "am/pm" and "a/p" write small
        // letters, "ampm" capitals, however the format itself is cased. The minutes flag is left
        // alone, so an m after "h am/pm" still means minutes.
        if (StartsWithNoCase(format, i, "am/pm")) {
          out += p.hour < 12 ? "am" : "pm";
          run = 5;
        } else if (StartsWithNoCase(format, i, "a/p")) {
          out += p.hour < 12 ? "a" : "p";
          run = 3;
        } else if (StartsWithNoCase(format, i, "ampm")) {
          out += p.hour < 12 ? "AM" : "PM";
          run = 4;
        } else {
          out.append(run, c);
        }
        break;
      default:
        // Separators pass through without clearing after_hour, which is what lets the colon in
        // "hh:mm" stand between the two tokens.
        out.append(format.substr(i, run));
        break;
    }
    i += run;
  }
  return out;
}

std::string DateToStr(TDateTime value) { return FormatDateTime(kShortDateFormat, value); }

std::string DateTimeToStr(TDateTime value) {
  const TDateTimeParts p = DecodeDateTime(value);
  // Midnight shows the date alone. The test uses the rounded parts, so a value within half a
  // millisecond of midnight counts as midnight.
  if (p.hour == 0 && p.minute == 0 && p.second == 0 && p.msec == 0) return DateToStr(value);
  return FormatDateTime(std::string(kShortDateFormat) + " " + std::string(kLongTimeFormat), value);
}
