#include <gtest/gtest.h>

#include "platform/base/datetime.h"
#include "platform/base/errors.h"
#include "tests/support/test_support.h"

TEST(DateTime, EncodesAndDecodesKnownDays) {
  EXPECT_DOUBLE_EQ(EncodeDate(1899, 12, 30), 0.0);
  EXPECT_DOUBLE_EQ(EncodeDate(1970, 1, 1), kUnixEpochDateTime);
  EXPECT_DOUBLE_EQ(EncodeDate(2001, 1, 1), 36892.0);
  EXPECT_DOUBLE_EQ(EncodeDate(2000, 2, 29), 36585.0);
  const TDateTimeParts p = DecodeDateTime(EncodeDateTime(2024, 2, 29, 23, 59, 58, 999));
  EXPECT_EQ(p.year, 2024);
  EXPECT_EQ(p.month, 2);
  EXPECT_EQ(p.day, 29);
  EXPECT_EQ(p.hour, 23);
  EXPECT_EQ(p.minute, 59);
  EXPECT_EQ(p.second, 58);
  EXPECT_EQ(p.msec, 999);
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
  EXPECT_EQ(DateTimeToUnix(EncodeDate(2001, 1, 1)), kAppleEpochUnixSeconds);
  const ScopedTimeZone zone("Europe/Berlin");
  // Winter: UTC+1; summer: UTC+2 (full rules apply here).
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn", UnixToLocalDateTime(1704067200)), "2024-01-01 01:00");
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn", UnixToLocalDateTime(1719792000)), "2024-07-01 02:00");
  EXPECT_EQ(LocalDateTimeToUnix(EncodeDateTime(2024, 7, 1, 2, 0, 0, 0)), 1719792000);
}

TEST(DateTime, BaseBiasIgnoresDaylightSaving) {
  struct Case {
    const char* zone;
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
  EXPECT_EQ(DateTimeToStr(EncodeDate(2021, 3, 4)), "2021/03/04");
}
