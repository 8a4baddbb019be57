/*
 * Checks conversions between date values, calendar parts, text, and Unix or Apple seconds. A date
 * value is a count of days from 1899-12-30 with the time of day as its fraction, so exact whole
 * days and rounding of the fraction both matter. Tests that depend on local time set a zone with
 * ScopedTimeZone, which holds for the enclosing scope. The last test feeds the conversions values
 * at and beyond their ranges.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

#include "platform/base/datetime.h"
#include "platform/base/errors.h"
#include "tests/support/test_support.h"

TEST(DateTime, EncodesAndDecodesKnownDays) {
  EXPECT_DOUBLE_EQ(EncodeDate(1899, 12, 30), 0.0);
  EXPECT_DOUBLE_EQ(EncodeDate(1970, 1, 1), kUnixEpochDateTime);
  EXPECT_DOUBLE_EQ(EncodeDate(2001, 1, 1), 36892.0);
  // 2000 is a leap year because 400 divides it. The value fits the line above: 36892 - 36585 = 307
  // days from February 29 to the next January 1.
  EXPECT_DOUBLE_EQ(EncodeDate(2000, 2, 29), 36585.0);
  // The last millisecond of a leap day: a fraction rounded up while decoding would carry into
  // March 1.
  const TDateTimeParts p = DecodeDateTime(EncodeDateTime(2024, 2, 29, 23, 59, 58, 999));
  EXPECT_EQ(p.year, 2024);
  EXPECT_EQ(p.month, 2);
  EXPECT_EQ(p.day, 29);
  EXPECT_EQ(p.hour, 23);
  EXPECT_EQ(p.minute, 59);
  EXPECT_EQ(p.second, 58);
  EXPECT_EQ(p.msec, 999);
  // Days of the week count from Sunday as 1.
  EXPECT_EQ(p.day_of_week, 5);  // Thursday
  EXPECT_THROW(EncodeDate(2023, 2, 29), Exception);
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), Exception);
}

TEST(DateTime, FormatsDelphiTokens) {
  const TDateTime t = EncodeDateTime(2009, 3, 7, 14, 5, 9, 42);
  struct Case {
    const char* format;
    const char* expected;
  };
  // One-letter tokens drop the leading zero, three or four letters of m or d give names, quoted
  // text is copied as it stands, and am/pm turns hour 14 into 2. Upper-case tokens mean the same
  // as lower-case ones.
  const Case cases[] = {
      {"yyyy-mm-dd hh:nn:ss.zzz", "2009-03-07 14:05:09.042"},
      {"yyyymmdd", "20090307"},
      {"hhnnsszzz", "140509042"},
      {"yy/m/d h:n:s", "09/3/7 14:5:9"},
      {"hh:mm", "14:05"},  // mm after hh means minutes
      {"d mmm yyyy", "7 Mar 2009"},
      {"dddd, mmmm d", "Saturday, March 7"},
      {"h:nn am/pm", "2:05 pm"},
      {"'at' hh\"h\"", "at 14h"},
      {"YYYY-MM-DD", "2009-03-07"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDateTime(c.format, t), c.expected) << c.format;
}

TEST(DateTime, UnixConversions) {
  EXPECT_DOUBLE_EQ(UnixToDateTime(0), kUnixEpochDateTime);
  // 2001-01-01 is day 36892 and the Unix epoch day 25569: 11323 days of 86400 seconds make
  // 978307200.
  EXPECT_EQ(DateTimeToUnix(EncodeDate(2001, 1, 1)), kAppleEpochUnixSeconds);
  const ScopedTimeZone zone("Europe/Berlin");
  // Winter: UTC+1; summer: UTC+2 (full rules apply here).
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn", UnixToLocalDateTime(1704067200)), "2024-01-01 01:00");
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn", UnixToLocalDateTime(1719792000)), "2024-07-01 02:00");
  // The way back has to apply the summer offset of the date given: 02:00 in Berlin on July 1 is
  // midnight UTC.
  EXPECT_EQ(LocalDateTimeToUnix(EncodeDateTime(2024, 7, 1, 2, 0, 0, 0)), 1719792000);
}

TEST(DateTime, BaseBiasIgnoresDaylightSaving) {
  struct Case {
    const char* zone;
    // Minutes to add to local standard time to reach UTC, so zones east of Greenwich are negative:
    // Berlin at UTC+1 gives -60. Sydney stays at -600 even while its summer time is in force.
    int bias;
  };
  const Case cases[] = {
      {"UTC", 0}, {"Europe/Berlin", -60}, {"America/New_York", 300}, {"Australia/Sydney", -600},
      {"Asia/Kolkata", -330},
  };
  for (const Case& c : cases) {
    const ScopedTimeZone zone(c.zone);
    EXPECT_EQ(TimeZoneBaseBiasMinutes(), c.bias) << c.zone;
  }
}

TEST(DateTime, DefaultDateAndTimeTexts) {
  EXPECT_EQ(DateToStr(EncodeDateTime(2021, 3, 4, 5, 6, 7, 0)), "2021/03/04");
  EXPECT_EQ(DateTimeToStr(EncodeDateTime(2021, 3, 4, 5, 6, 7, 0)), "2021/03/04 05:06:07");
  // A value with no time of day is written as the date alone, so midnight does not show as
  // 00:00:00.
  EXPECT_EQ(DateTimeToStr(EncodeDate(2021, 3, 4)), "2021/03/04");
}

// Time stamps from outside data may hold anything a column can: the ends of 64 bits, reals far
// beyond any date, no number at all. None of them overflows; the epoch shift stops at the end
// of the range, and a real beyond any date has no whole seconds and decodes as no date.
TEST(DateTime, ExtremeTimeStampsNeitherOverflowNorWrap) {
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  struct TShift {
    std::int64_t seconds;
    std::int64_t apple_to_unix;
    std::int64_t unix_to_apple;
  };
  // Each end is tried at the last value that fits and the first that does not. kMax -
  // kAppleEpochUnixSeconds shifts to exactly kMax; one more would overflow and stays at kMax.
  // Going the other way, kMin + kAppleEpochUnixSeconds reaches exactly kMin, and one less stays
  // there.
  const TShift shifts[] = {
      {0, kAppleEpochUnixSeconds, -kAppleEpochUnixSeconds},
      {kMin, kMin + kAppleEpochUnixSeconds, kMin},
      {kMin + kAppleEpochUnixSeconds - 1, kMin + 2 * kAppleEpochUnixSeconds - 1, kMin},
      {kMin + kAppleEpochUnixSeconds, kMin + 2 * kAppleEpochUnixSeconds, kMin},
      {kMax, kMax, kMax - kAppleEpochUnixSeconds},
      {kMax - kAppleEpochUnixSeconds + 1, kMax, kMax - 2 * kAppleEpochUnixSeconds + 1},
      {kMax - kAppleEpochUnixSeconds, kMax, kMax - 2 * kAppleEpochUnixSeconds},
  };
  for (const TShift& s : shifts) {
    EXPECT_EQ(AppleToUnixSeconds(s.seconds), s.apple_to_unix) << s.seconds;
    EXPECT_EQ(UnixToAppleSeconds(s.seconds), s.unix_to_apple) << s.seconds;
  }

  struct TReal {
    double seconds;
    std::optional<std::int64_t> whole;
  };
  // Fractions are cut toward zero, so -0.9 gives 0 and -1234.75 gives -1234. The limit itself
  // still counts on both sides. 9.3e18 lies just past the 64-bit range of about 9.22e18, where a
  // plain cast to an integer would be undefined.
  const TReal reals[] = {
      {0.0, 0},
      {-0.9, 0},
      {1234.75, 1234},
      {-1234.75, -1234},
      {kLargestDateSeconds, static_cast<std::int64_t>(kLargestDateSeconds)},
      {-kLargestDateSeconds, -static_cast<std::int64_t>(kLargestDateSeconds)},
      {kLargestDateSeconds * 1.001, std::nullopt},
      {9.3e18, std::nullopt},
      {-9.3e18, std::nullopt},
      {std::numeric_limits<double>::max(), std::nullopt},
      {std::numeric_limits<double>::lowest(), std::nullopt},
      {std::numeric_limits<double>::infinity(), std::nullopt},
      {-std::numeric_limits<double>::infinity(), std::nullopt},
      {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
  };
  for (const TReal& r : reals) EXPECT_EQ(WholeDateSeconds(r.seconds), r.whole) << r.seconds;

  // A value beyond any date decodes as the zero date; one at the edge still decodes.
  for (const double value : {1e300, -1e300, 9.3e18 / kSecsPerDay, std::numeric_limits<double>::infinity()}) {
    const TDateTimeParts parts = DecodeDateTime(value);
    EXPECT_EQ(parts.year, 1899) << value;
    EXPECT_EQ(parts.day, 30) << value;
  }
  // Years this large do not fit 16 bits, so the year field has to stay wider than that.
  EXPECT_GT(DecodeDateTime(UnixToDateTime(static_cast<std::int64_t>(kLargestDateSeconds / 2))).year, 15000000);
}
