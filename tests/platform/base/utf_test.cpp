/*
 * Checks the conversions between UTF-8, UTF-16 and Windows-1252 and the ASCII case helpers, with
 * valid text and with bytes that form no character. The tests call free functions and share no
 * state.
 */
#include <gtest/gtest.h>

#include "platform/base/utf.h"

TEST(Utf, RoundTripsAcrossPlanes) {
  const std::string text = "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80z";  // a é 中 😀 z
  const std::u16string wide = Utf8ToUtf16(text);
  EXPECT_EQ(wide, u"a\u00E9\u4E2D\U0001F600z");
  EXPECT_EQ(Utf16ToUtf8(wide), text);
}

TEST(Utf, InvalidSequencesBecomeReplacementCharacters) {
  struct Case {
    std::string input;
    std::u16string expected;
    std::string stand_ins;  // each invalid byte replaced, offsets kept
  };
  // The replacement goes by byte, not by broken sequence: E4 B8 is cut off by the space and gives
  // two of them.
  const Case cases[] = {
      {"\xFF", u"\uFFFD", "?"},                              // no lead byte
      {"\xC3", u"\uFFFD", "?"},                              // cut sequence
      {"\xC0\xAF", u"\uFFFD\uFFFD", "??"},                   // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", "???"},        // surrogate
      {"a\xE4\xB8 \xC3\xA9", u"a\uFFFD\uFFFD \u00E9", "a?? \xC3\xA9"},  // valid bytes stay
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8ToUtf16(c.input), c.expected) << c.input;
    EXPECT_FALSE(IsValidUtf8(c.input));
    EXPECT_EQ(WithInvalidUtf8Replaced(c.input), c.stand_ins) << c.input;
  }
  // EF BF BD is U+FFFD itself, properly encoded, so a text that already holds it is valid and
  // stays as it is.
  EXPECT_TRUE(IsValidUtf8("plain \xEF\xBF\xBD text"));
  EXPECT_EQ(WithInvalidUtf8Replaced("plain \xEF\xBF\xBD text"), "plain \xEF\xBF\xBD text");
}

TEST(Utf, LittleAndBigEndianBytes) {
  const std::string le = Utf8ToUtf16LeBytes("A\xE2\x82\xAC");  // A €
  // The length is given because a string built from the bare literal would end at the zero byte
  // after "A".
  EXPECT_EQ(le, std::string("A\0\xAC\x20", 4));
  const auto* p = reinterpret_cast<const std::uint8_t*>(le.data());
  EXPECT_EQ(Utf16LeBytesToUtf8({p, le.size()}), "A\xE2\x82\xAC");
  const std::uint8_t be[] = {0x00, 0x41, 0x20, 0xAC, 0x00};  // odd last byte dropped
  EXPECT_EQ(Utf16BeBytesToUtf8(be), "A\xE2\x82\xAC");
  // D800 with the low byte first: a high surrogate with no partner.
  const std::uint8_t lone_surrogate[] = {0x00, 0xD8};
  EXPECT_EQ(Utf16LeBytesToUtf8(lone_surrogate), "\xEF\xBF\xBD");
}

TEST(Utf, Windows1252) {
  EXPECT_EQ(Windows1252ToUtf8("caf\xE9 \x80 \x81"), "caf\xC3\xA9 \xE2\x82\xAC \xEF\xBF\xBD");
}

TEST(Utf, CaseHelpers) {
  EXPECT_TRUE(SameText("iTunes.EXE", "itunes.exe"));
  EXPECT_FALSE(SameText("a", "ab"));
  // The two bytes of É stay, as only ASCII letters are changed.
  EXPECT_EQ(AsciiLower("ABC\xC3\x89"), "abc\xC3\x89");
}
