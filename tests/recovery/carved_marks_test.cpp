// How carved records mark what they do not know: texts cut at a whole character with the
// fragment mark, and time stamps these devices cannot have written.
#include "recovery/carved_marks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "recovery/carved_record.h"
#include "tools/fixturegen/fixture_db.h"

namespace {

std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

TEST(CarvedMarks, TextsAreCutAtWholeCharacters) {
  struct Case {
    std::string bytes;
    std::size_t length;
  };
  const Case cases[] = {
      {"abc", 3},
      {"", 0},
      {"ab\xC3", 2},                     // é cut after its first byte
      {"ab\xC3\xA9", 4},                 // é whole
      {"\xE4\xBD\xA0\xE5", 3},           // 你 whole, 好 cut
      {"\xE4\xBD\xA0\xE5\xA5", 3},
      {"x\xF0\x9F\x98", 1},              // an emoji cut after three of its four bytes
      {"x\xF0\x9F\x98\x80", 5},
      {"\x80\x80\x80\x80\x80", 5},       // no UTF-8 at all: left as it is
      {"a\xFF", 2},
  };
  for (const Case& c : cases) EXPECT_EQ(CompleteUtf8Length(Bytes(c.bytes)), c.length) << c.bytes;
  EXPECT_EQ(MarkFragment("The restaur"), "The restaur\xE2\x80\xA6");
  EXPECT_TRUE(IsFragmentText(MarkFragment("x")));
  EXPECT_FALSE(IsFragmentText("x"));
  EXPECT_EQ(WithoutFragmentMark(MarkFragment("x")), "x");
  EXPECT_EQ(WithoutFragmentMark("x"), "x");
}

TEST(CarvedMarks, TimesTheseDevicesCanHaveWritten) {
  const double now = 700000000;  // 2023
  struct Case {
    double seconds;
    bool record, calendar;
  };
  const Case cases[] = {
      {0, false, false},
      {-788918400, false, true},            // 1976
      {189302399, false, true},             // the last second of 2006
      {189302400, true, true},              // 2007
      {400000000, true, true},              // 2013
      {now + 300 * 86400.0, true, true},    // later this year
      {now + 400 * 86400.0, false, true},   // more than a year ahead
      {1735689600, false, true},            // 2056
      {1892160000, false, false},           // sixty years after 2001
      {std::nan(""), false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsPlausibleRecordTime(c.seconds, now), c.record) << c.seconds;
    EXPECT_EQ(IsPlausibleCalendarTime(c.seconds), c.calendar) << c.seconds;
  }
}

TEST(CarvedMarks, ValuesBeyondARecordsBytesAreUnknown) {
  // A record of an integer, a text of ten characters (one of them two bytes) and a real, cut
  // four bytes into the text: the integer is known, the text is its start with the mark, the
  // real is unknown; a column the record does not have at all is known (NULL).
  const std::vector<std::uint8_t> full =
      EncodeSqliteRecord({std::int64_t{300}, std::string("abc\xC3\xA9" "defgh"), 2.5});
  const std::size_t header = full[0];
  const std::size_t cut = header + 2 + 4;  // the integer (2 bytes) and "abc" plus é's first byte
  const TRecordStream stream(std::span<const std::uint8_t>(full).first(cut));
  TCarvedRecord record;
  record.Reset(stream, 1);
  ASSERT_TRUE(record.ReadTypesTo(static_cast<std::int64_t>(header)));
  std::uint32_t unknown = 0;
  EXPECT_EQ(record.KnownInteger(0, unknown, 1), 300);
  EXPECT_EQ(record.KnownText(1, unknown, 2, 4), "abc\xE2\x80\xA6");
  EXPECT_EQ(record.KnownReal(2, unknown, 8), 0);
  EXPECT_EQ(unknown, 4u | 8u);
  EXPECT_TRUE(record.TextCut(1));
  EXPECT_FALSE(record.Known(2));
  EXPECT_TRUE(record.Known(5));

  // Cut before the text begins: the text is unknown, not an empty fragment.
  const TRecordStream before(std::span<const std::uint8_t>(full).first(header + 2));
  record.Reset(before, 1);
  ASSERT_TRUE(record.ReadTypesTo(static_cast<std::int64_t>(header)));
  unknown = 0;
  EXPECT_EQ(record.KnownText(1, unknown, 2, 4), "");
  EXPECT_EQ(unknown, 2u);
}
