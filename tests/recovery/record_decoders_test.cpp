/*
 * Feeds hand-written bytes to the readers of SQLite record values, then checks the helpers that
 * format dates, clean texts and make GUID strings. Most decoder cases lay a TRecordStream over a
 * byte vector and compare both the value returned and the position left behind, because a wrong
 * position would shift whatever is read next. A read that is refused must leave the position where
 * it was. Most tests run over a table of cases, so a new edge case is usually one more row.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "recovery/parser_helpers.h"
#include "recovery/record_decoders.h"
#include "recovery/source_helpers.h"
#include "tests/support/test_support.h"

namespace {

// Takes ints so that hex and character literals can be mixed freely; each is cut to its low eight
// bits.
std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<std::uint8_t> bytes;
  for (const int v : values) bytes.push_back(static_cast<std::uint8_t>(v));
  return bytes;
}

}  // namespace

// Each byte gives seven bits, highest group first, and a set top bit says another byte follows:
// 0x82 0x2C is 2 * 128 + 44 = 300. A ninth byte gives all eight bits, so the 1 in the 2^57 case
// moves up by 7 * 7 + 8.
TEST(RecordDecoders, Varints) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::int64_t value;
    std::int64_t consumed;
  };
  const Case cases[] = {
      {Bytes({0x05}), 5, 1},
      {Bytes({0x81, 0x00}), 128, 2},
      {Bytes({0x7F, 0x01}), 127, 1},
      {Bytes({0x82, 0x2C}), 300, 2},
      {Bytes({0x84, 0xA2, 0x70}), 70000, 3},
      {Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), -1, 9},
      {Bytes({0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01, 0x77}), 1, 9},  // ninth byte: all 8 bits
      {Bytes({0x81, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}), std::int64_t{1} << 57, 9},
      {Bytes({0x81}), 1, 1},  // cut off by the end of the stream
      {{}, 0, 0},
  };
  for (const Case& c : cases) {
    TRecordStream stream(c.bytes);
    EXPECT_EQ(ReadVarint(stream), c.value) << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(stream.Position(), c.consumed) << ::testing::PrintToString(c.bytes);
  }
  // Encoding round-trips, 9-byte values included.
  for (const std::uint64_t value : {0ULL, 127ULL, 128ULL, 16383ULL, 16384ULL, 0x00FFFFFFFFFFFFFFULL,
                                    0x0100000000000000ULL, 0xFFFFFFFFFFFFFFFFULL}) {
    std::uint8_t encoded[9];
    // The values sit on both sides of a length change: 127 takes one byte and 128 two, 16383 two
    // and 16384 three, and 2^56 is the first to need nine.
    const int length = EncodeVarint(value, encoded);
    int decoded_length = 0;
    // The decoder gets all nine bytes whatever the length, so it must find the end from the top
    // bits alone. The cast is needed because the largest value decodes to -1.
    EXPECT_EQ(static_cast<std::uint64_t>(DecodeVarint(std::span<const std::uint8_t>(encoded, 9), 0, decoded_length)),
              value);
    EXPECT_EQ(decoded_length, length) << value;
  }
}

// Types 1 to 6 are big-endian signed integers of 1, 2, 3, 4, 6 and 8 bytes, sign-extended: FF FF
// FE is -2. Types 8 and 9 are the constants 0 and 1 and take no bytes, so the 0x11 behind them
// must stay unread.
TEST(RecordDecoders, SerialIntegersAndReals) {
  struct Case {
    std::int64_t serial_type;
    std::vector<std::uint8_t> bytes;
    std::int64_t value;
    std::int64_t consumed;
  };
  const Case cases[] = {
      {0, Bytes({0x11}), 0, 0},
      {8, Bytes({0x11}), 0, 0},
      {9, Bytes({0x11}), 1, 0},
      {10, Bytes({0x11}), 0, 0},
      {11, Bytes({0x11}), 0, 0},
      {1, Bytes({0xFE}), -2, 1},
      {2, Bytes({0x80, 0x00}), -32768, 2},
      {3, Bytes({0xFF, 0xFF, 0xFE}), -2, 3},
      {4, Bytes({0x7F, 0xFF, 0xFF, 0xFF}), 2147483647, 4},
      {5, Bytes({0x00, 0x00, 0x00, 0x01, 0x00, 0x00}), 65536, 6},
      {5, Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), -1, 6},
      {6, Bytes({0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02}), (std::int64_t{1} << 56) + 2, 8},
      {4, Bytes({0x01, 0x02}), 0, 0},  // short stream: nothing read
      {7, Bytes({0x3F, 0xF0, 0, 0, 0, 0, 0, 0}), 0, 0},
      {15, Bytes({'a'}), 0, 0},  // a text type read as an integer stays in place
  };
  for (const Case& c : cases) {
    TRecordStream stream(c.bytes);
    EXPECT_EQ(ReadSerialInteger(c.serial_type, stream), c.value) << c.serial_type;
    EXPECT_EQ(stream.Position(), c.consumed) << c.serial_type;
  }
  const auto one = Bytes({0x3F, 0xF8, 0, 0, 0, 0, 0, 0});  // 1.5
  TRecordStream real(one);
  // 0x3FF is the exponent for 2^0 and the next bit adds a half, which makes 1.5.
  EXPECT_DOUBLE_EQ(ReadSerialReal(7, real), 1.5);
  EXPECT_EQ(real.Position(), 8);
  const auto small = Bytes({0xFE});
  TRecordStream integer(small);
  // The real reader takes integer types too, since SQLite may store a whole real as an integer to
  // save space.
  EXPECT_DOUBLE_EQ(ReadSerialReal(1, integer), -2.0);
  // The same eight bytes read as a plain integer give the bit pattern, not the number 1.5.
  EXPECT_EQ(BigEndianToInt64(std::span<const std::uint8_t, 8>(one.data(), 8)), 0x3FF8000000000000LL);
}

// Odd types from 13 on are texts of (type - 13) / 2 bytes, even ones from 12 on blobs of (type -
// 12) / 2: 17 is a text of two bytes, 16 a blob of two.
TEST(RecordDecoders, TextsAndBlobs) {
  const auto a_nul = Bytes({'a', 0x00});
  TRecordStream text(a_nul);
  EXPECT_EQ(ReadSerialText(17, text), "a");
  // The closing NUL is dropped from the text but still counts as read.
  EXPECT_EQ(text.Position(), 2);

  const auto abc = Bytes({'a', 'b', 'c'});
  struct Case {
    std::int64_t serial_type;
  };
  // 16 would fit the three bytes, but it is a blob type, so the text reader must refuse it without
  // moving.
  for (const std::int64_t serial_type : {13, 12, 16, 19 /* 3 bytes: fits */, 21 /* 4: past the end */}) {
    TRecordStream stream(abc);
    const std::string value = ReadSerialText(serial_type, stream);
    if (serial_type == 19) {
      EXPECT_EQ(value, "abc");
      EXPECT_EQ(stream.Position(), 3);
    } else {
      EXPECT_EQ(value, "") << serial_type;
      EXPECT_EQ(stream.Position(), 0) << serial_type;
    }
  }
  // A text of 65537 bytes is not read; one of 65536 is.
  std::vector<std::uint8_t> big(70000, 'x');
  TRecordStream too_long(big);
  // The stream holds 70000 bytes, so it is the length limit that refuses this text, not the end of
  // the data. The position stays 0, which lets the same stream serve the next read.
  EXPECT_EQ(ReadSerialText(65537 * 2 + 13, too_long), "");
  EXPECT_EQ(too_long.Position(), 0);
  EXPECT_EQ(ReadSerialText(65536 * 2 + 13, too_long).size(), 65536u);
  // Broken UTF-8 from carved bytes becomes U+FFFD.
  const auto broken = Bytes({'o', 0xC3, 'k'});
  TRecordStream broken_stream(broken);
  // 0xC3 opens a two-byte sequence that 'k' cannot continue, so only 0xC3 is replaced and the 'k'
  // survives.
  EXPECT_EQ(ReadSerialText(19, broken_stream), "o\xEF\xBF\xBDk");

  TRecordStream empty_blob(abc);
  // An empty blob gives no value at all, not an empty vector.
  EXPECT_FALSE(ReadSerialBlob(12, empty_blob).has_value());
  TRecordStream blob(abc);
  EXPECT_EQ(ReadSerialBlob(16, blob), std::optional<std::vector<std::uint8_t>>(Bytes({'a', 'b'})));
  EXPECT_EQ(blob.Position(), 2);
  TRecordStream past_end(abc);
  EXPECT_FALSE(ReadSerialBlob(20, past_end).has_value());
  EXPECT_EQ(past_end.Position(), 0);
  EXPECT_FALSE(ReadSerialBlob(17, past_end).has_value());  // a text type
}

// The maximum never falls below 0, so an empty list and a list of negatives give the same answer.
TEST(RecordDecoders, MaxOfIntegers) {
  EXPECT_EQ(MaxOfIntegers({}), 0);
  const std::int32_t negatives[] = {-5, -1};
  EXPECT_EQ(MaxOfIntegers(negatives), 0);
  const std::int32_t offsets[] = {3000, 4090, 12};
  EXPECT_EQ(MaxOfIntegers(offsets), 4090);
}

// 15638400 seconds are 181 days, which lead from 2001-01-01 to 2001-07-01. Berlin then shows
// 01:00, not the 02:00 of summer time, because only the zone's standard offset is added.
TEST(ParserHelpers, FormatAppleTimeShiftsByTheBaseBiasAllYear) {
  struct Case {
    const char* zone;
    bool unix_time;
    double seconds;
    const char* expected;
  };
  const Case cases[] = {
      {"UTC", false, 0, "2001-01-01 00:00:00"},
      {"Europe/Berlin", false, 0, "2001-01-01 01:00:00"},
      {"Europe/Berlin", false, 15638400, "2001-07-01 01:00:00"},  // July: still one hour
      {"America/New_York", false, 15638400.9, "2001-06-30 19:00:00"},
      {"Europe/Berlin", true, 0, "1970-01-01 01:00:00"},
      {"UTC", false, -1.5, "2000-12-31 23:59:59"},  // truncated toward zero
  };
  for (const Case& c : cases) {
    ScopedTimeZone zone(c.zone);
    EXPECT_EQ(FormatAppleTime("yyyy-mm-dd hh:nn:ss", c.unix_time, c.seconds), c.expected) << c.zone << c.seconds;
  }
  ScopedTimeZone zone("UTC");
  // Time stamps beyond any date show none, in either count, whatever column held them.
  for (const bool unix_time : {false, true})
    for (const double seconds : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity(), 1e300, -1e300, 9.3e18, -9.3e18,
                                 static_cast<double>(std::numeric_limits<std::int64_t>::min()),
                                 static_cast<double>(std::numeric_limits<std::int64_t>::max()), 1e15 * 1.001}) {
      EXPECT_EQ(FormatAppleTime("yyyy", unix_time, seconds), "") << seconds;
      // Starts at 1 so that the 0 found afterwards proves the failing call cleared it.
      TDateTime value = 1;
      EXPECT_FALSE(WholeSecondsToDateTime(seconds, kAppleEpochUnixSeconds, value)) << seconds;
      EXPECT_EQ(value, 0);
    }
}

TEST(ParserHelpers, ARecordDateTheStoreDoesNotHaveShowsNone) {
  ScopedTimeZone zone("UTC");
  struct Case {
    bool unix_time;
    double seconds;
    // Overrides a date that could be shown: without it, 15638400 would print as 2001-07-01.
    bool unknown;
    const char* expected;
  };
  const Case cases[] = {
      {false, 0, false, ""},  // a NULL column reads as 0: no 2001-01-01
      {true, 0, false, ""},   // nor 1970-01-01
      {false, 1, false, "2001-01-01 00:00:01"},
      {true, -1, false, "1969-12-31 23:59:59"},
      {false, 15638400, true, ""},  // a carved record that lost its date
      {false, std::numeric_limits<double>::quiet_NaN(), false, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatRecordDate("yyyy-mm-dd hh:nn:ss", c.unix_time, c.seconds, c.unknown), c.expected) << c.seconds;
}

TEST(ParserHelpers, CleaningTexts) {
  // The literal is split because \xBC followed directly by b would be read as one longer hex
  // escape.
  EXPECT_EQ(RemoveObjectReplacementChar("a\xEF\xBF\xBC" "b\xEF\xBF\xBC"), "ab");
  // The explicit length keeps the text from ending at its inner NUL. NUL, tab, line feed and
  // carriage return go, while 0x0B and 0x1F stay.
  EXPECT_EQ(RemoveControlChars(std::string("a\0b\tc\nd\re\x0b\x1f", 12)), "abcde\x0b\x1f");
  EXPECT_EQ(RemoveNulChars(std::string("\0a\0b\0", 5)), "ab");
  // Text shown on several lines keeps each line break as one line feed; the other controls go.
  const struct {
    std::string text;
    // A CR LF pair is one break, so two pairs give two line feeds, not four. The three-byte
    // separators U+2028 and U+2029 count as breaks as well.
    std::string lines;
  } kLineCases[] = {
      {"one\ntwo", "one\ntwo"},
      {"one\r\ntwo\rthree", "one\ntwo\nthree"},
      {"one\xE2\x80\xA8two\xE2\x80\xA9three", "one\ntwo\nthree"},
      {"one\n\ntwo\n", "one\n\ntwo\n"},
      {std::string("a\0b\tc\x01\nd\x0b\x1f", 10), "abc\nd\x0b\x1f"},
      {"\r\n\r\n", "\n\n"},
      {"\xE2\x80", "\xE2\x80"},  // a separator cut short is no line break
  };
  for (const auto& c : kLineCases) EXPECT_EQ(RemoveControlCharsKeepingLines(c.text), c.lines) << c.text;
  // The quick test agrees with what the removal leaves, placeholders cut short included.
  for (const std::string_view text : {"", "\xEF\xBF\xBC", "\xEF\xBF\xBC\xEF\xBF\xBC", "a", " ", "\xEF\xBF",
                                      "\xEF\xBF\xBC\xEF", "\xEF\xBF\xBC" "a", "a\xEF\xBF\xBC", "\xBF\xBC\xEF"}) {
    // A lone space and a cut-off placeholder both count as text, as the removal leaves them in
    // place.
    EXPECT_EQ(HasTextBesideObjectReplacement(text), !RemoveObjectReplacementChar(text).empty()) << text;
  }
}

TEST(ParserHelpers, NewGuidString) {
  const std::string braced = NewGuidString(false);
  // 32 hex digits, four hyphens and two braces; index 9 is the hyphen after the brace and the
  // first eight digits.
  ASSERT_EQ(braced.size(), 38u);
  EXPECT_EQ(braced.front(), '{');
  EXPECT_EQ(braced[9], '-');
  EXPECT_EQ(braced.back(), '}');
  const std::string plain = NewGuidString(true);
  ASSERT_EQ(plain.size(), 32u);
  EXPECT_EQ(plain.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  EXPECT_NE(plain, NewGuidString(true));
}
