// The words of messages' attributed bodies: archives as the phone writes them (each form of the
// string's length, mutable strings, mentions, links, characters outside the BMP), one written out
// byte by byte as the layouts describe it, values cut off where a carved record ends, and values
// damaged in every way, which read as unreadable and never past their bytes.
#include "recovery/attributed_body.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tools/fixturegen/fixture_typedstream.h"

namespace {

using TRead = TAttributedBodyText::TRead;

std::vector<std::uint8_t> Bytes(std::string_view text) { return std::vector<std::uint8_t>(text.begin(), text.end()); }

// The value's bytes as a buffer of exactly their size, so that a read past them is one past the
// allocation (the sanitizers see it).
TAttributedBodyText Read(const std::vector<std::uint8_t>& value, bool whole = true) {
  const auto copy = std::make_unique<std::uint8_t[]>(value.size());
  std::copy(value.begin(), value.end(), copy.get());
  return ReadAttributedBodyText(std::span<const std::uint8_t>(copy.get(), value.size()), whole);
}

// Where the bytes stand in the value (its end when they do not).
std::vector<std::uint8_t>::const_iterator Find(const std::vector<std::uint8_t>& value, std::string_view bytes) {
  return std::search(value.begin(), value.end(), bytes.begin(), bytes.end(),
                     [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); });
}

bool Contains(const std::vector<std::uint8_t>& value, std::string_view bytes) { return Find(value, bytes) != value.end(); }

std::string Repeat(std::string_view words, std::size_t bytes) {
  std::string text;
  while (text.size() < bytes) text += words;
  text.resize(bytes);
  return text;
}

const std::string kNonBmp =
    "\xF0\x9F\x98\x80 \xF0\x9D\x92\x9C\xF0\x9D\x93\x83 \xF0\xA0\x80\x8B "
    "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9";  // an emoji, mathematical letters, an ideograph, a family

}  // namespace

TEST(AttributedBody, ReadsTheStringOfArchivesAsThePhoneWritesThem) {
  using namespace std::string_literals;
  const std::string long_text = Repeat("a long message of many words ", 2359);
  const std::string huge_text = Repeat("words beyond thirty-two kilobytes ", 33000);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> value;
    std::string words;
    std::string shown_by;  // bytes the value holds (its string's length in its form, a class, a key)
  };
  const Case cases[] = {
      {"a short text", MakeAttributedBody("Noter test"), "Noter test", "\x2B\x0ANoter"s},
      {"2,359 bytes (81 and two bytes)", MakeAttributedBody(long_text), long_text, "\x2B\x81\x37\x09"s},
      {"33,000 bytes (82 and four bytes)", MakeAttributedBody(huge_text), huge_text, "\x2B\x82\xE8\x80\x00\x00"s},
      {"a mutable string", MakeAttributedBody("edited later", {}, true), "edited later", "NSMutableString"s},
      {"a mention", MakeAttributedBody("Lena are we on?", {{0, 4, "__kIMMentionConfirmedMention", "+15550160001"}}),
       "Lena are we on?", "__kIMMentionConfirmedMention"s},
      {"a link",
       MakeAttributedBody("see https://example.com/a?b=c",
                          {{4, 25, "__kIMLinkAttributeName", "https://example.com/a?b=c"}}),
       "see https://example.com/a?b=c", "NSURL"s},
      {"characters outside the BMP", MakeAttributedBody(kNonBmp), kNonBmp, "\x2B"s + static_cast<char>(kNonBmp.size())},
      {"an empty string", MakeAttributedBody(""), "", "\x2B\x00\x86"s},
      {"an attachment's placeholder", MakeAttributedBody("\xEF\xBF\xBC"), "\xEF\xBF\xBC", "\x2B\x03"s},
      {"a NUL among the words (kept: shown texts are made safe in one place)", MakeAttributedBody("a\0b"s),
       "a\0b"s, "\x2B\x03"s},
      {"bytes that are no UTF-8, each as U+FFFD", MakeAttributedBody("abcdefgh", {}, false, TBodyFault::BrokenUtf8),
       "abcd\xEF\xBF\xBD( \xEF\xBF\xBD\xEF\xBF\xBD" "efgh", "NSString"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(Contains(c.value, c.shown_by));
    const TAttributedBodyText read = Read(c.value);
    EXPECT_EQ(read.Read, TRead::Whole);
    EXPECT_EQ(read.Text, c.words);
  }
}

// Written out as the layouts' description of a phone's value gives it, independent of the
// generator: the header, the class records with their versions, nil, references back (92: the
// type "@"; 94: a class record), the string, then the start of the attribute runs.
TEST(AttributedBody, ReadsAValueWrittenOutByteByByte) {
  using namespace std::string_literals;
  const std::string value = "\x04\x0Bstreamtyped\x81\xE8\x03\x84\x01\x40"s +
                            "\x84\x84\x84\x19NSMutableAttributedString\x00"s + "\x84\x84\x12NSAttributedString\x00"s +
                            "\x84\x84\x08NSObject\x00\x85"s + "\x92\x84\x84\x84\x08NSString\x01\x94"s +
                            "\x84\x01\x2B\x0ANoter test\x86"s + "\x84\x02iI\x01\x0A\x92\x84\x84\x84\x0CNSDictionary\x00"s +
                            "\x94\x84\x01i\x01\x92\x84\x96\x97\x1D__kIMMessagePartAttributeName\x86\x86\x86"s;
  const TAttributedBodyText read = Read(Bytes(value));
  EXPECT_EQ(read.Read, TRead::Whole);
  EXPECT_EQ(read.Text, "Noter test");
}

TEST(AttributedBody, ValuesDamagedInAnyWayAreUnreadable) {
  const std::string words = "Lsms#000001 words of a damaged body";
  std::vector<TBodyFault> faults = UnreadableBodyFaults();
  faults.insert(faults.end(), GiantBodyFaults().begin(), GiantBodyFaults().end());
  for (const TBodyFault fault : faults) {
    SCOPED_TRACE(BodyFaultName(fault));
    const std::vector<std::uint8_t> value = MakeAttributedBody(words, {}, false, fault);
    for (const bool whole : {true, false}) {
      const TAttributedBodyText read = Read(value, whole);
      // A value cut off where a record ends may hold the string's start past a length that claims
      // more; every other fault leaves nothing.
      if (!whole && fault == TBodyFault::LengthPastValue) {
        EXPECT_EQ(read.Read, TRead::Cut);
        EXPECT_TRUE(read.Text.starts_with(words)) << read.Text;
        continue;
      }
      EXPECT_EQ(read.Read, TRead::Unreadable) << "whole " << whole;
      EXPECT_EQ(read.Text, "");
    }
  }
  const std::vector<std::uint8_t> good = MakeAttributedBody("ok");
  const auto with = [&](std::string_view from, std::string_view to) {
    std::vector<std::uint8_t> v = good;
    const auto at = Find(v, from);
    EXPECT_NE(at, v.cend()) << from;
    if (at == v.cend()) return v;
    const auto erased = v.erase(at, at + static_cast<std::ptrdiff_t>(from.size()));
    v.insert(erased, to.begin(), to.end());
    return v;
  };
  struct Case {
    const char* what;
    std::vector<std::uint8_t> value;
  };
  const Case cases[] = {
      {"nothing", {}},
      {"the header alone", Bytes(std::string_view("\x04\x0Bstreamtyped\x81\xE8\x03", 16))},
      {"another version of the stream", with(std::string_view("\x04\x0B", 2), std::string_view("\x03\x0B", 2))},
      {"a float for the string's length", with(std::string_view("\x2B\x02", 2), std::string_view("\x2B\x83", 2))},
      {"a string typed \"*\"", with(std::string_view("\x84\x01\x2B", 3), std::string_view("\x84\x01\x2A", 3))},
      {"a class name of 300 bytes",
       with(std::string_view("\x84\x08NSString", 10), "\x84\x81\x2C\x01" + std::string(300, 'N'))},
      {"an empty class name", with(std::string_view("\x84\x08NSString", 10), std::string_view("\x84\x00", 2))},
      {"a class version that is no number",
       with(std::string_view("NSString\x01", 9), std::string_view("NSString\x8A", 9))},
      {"a reference to the string's own class chain's end that is no record",
       with(std::string_view("NSString\x01\x94", 10), std::string_view("NSString\x01\xFF", 10))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Read(c.value).Read, TRead::Unreadable);
  }
}

// A carved record may end anywhere in its body: cut inside the string, its start is read (never a
// character cut in two); cut before it, nothing is; the same bytes given as a whole value claim
// more than they hold and are unreadable.
TEST(AttributedBody, AValueCutOffGivesTheStartOfItsString) {
  const std::string words = "Dsms#000005 " + kNonBmp + " and more words after them";
  const std::vector<std::uint8_t> value = MakeAttributedBody(words);
  std::string prefix_length = "\x2B";
  prefix_length += static_cast<char>(words.size());
  const auto length_at = Find(value, prefix_length);
  ASSERT_NE(length_at, value.end());
  const auto string_at = static_cast<std::size_t>(length_at - value.begin()) + 2;
  for (std::size_t cut = 0; cut <= value.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    const std::vector<std::uint8_t> part(value.begin(), value.begin() + static_cast<std::ptrdiff_t>(cut));
    const TAttributedBodyText read = Read(part, false);
    if (cut < string_at) {
      EXPECT_EQ(read.Read, TRead::Unreadable);
      continue;
    }
    if (cut >= string_at + words.size()) {
      EXPECT_EQ(read.Read, TRead::Whole);
      EXPECT_EQ(read.Text, words);
      continue;
    }
    EXPECT_EQ(read.Read, TRead::Cut);
    // The bytes there, less a character the cut went through.
    const std::string there = words.substr(0, cut - string_at);
    EXPECT_TRUE(there.starts_with(read.Text)) << read.Text;
    EXPECT_LT(there.size() - read.Text.size(), 4u);
    EXPECT_EQ(read.Text.find("\xEF\xBF\xBD"), std::string::npos) << "no broken character at the cut";
    EXPECT_EQ(Read(part, true).Read, TRead::Unreadable);
  }
}
