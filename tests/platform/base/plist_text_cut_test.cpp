// Property lists read for what is shown of them: each string keeps its start, cut where no
// character, entity reference or CDATA section breaks, and everything else stays as it was,
// however the file's bytes come in chunks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/plist_text_cut.h"
#include "tests/support/binary_plist.h"

namespace {

// One Feed with the complete text, then Out. No closing call comes between them, so an unended
// string has to be in the output already.
std::string CutWhole(const std::string& xml, std::size_t max) {
  TXmlPlistTextCutter cutter(max);
  cutter.Feed(xml);
  return cutter.Out();
}

// Feeds consecutive pieces of `chunk` bytes; substr shortens the last one, so the size need not
// divide evenly. A chunk of 0 would never advance `at` and the loop would not end.
std::string CutInChunks(const std::string& xml, std::size_t max, std::size_t chunk) {
  TXmlPlistTextCutter cutter(max);
  for (std::size_t at = 0; at < xml.size(); at += chunk) cutter.Feed(std::string_view(xml).substr(at, chunk));
  return cutter.Out();
}

// Wraps the case in the same markup on the input and the expected side, so the tags around a
// string are compared too.
std::string Dict(const std::string& inner) { return "<plist version=\"1.0\"><dict>" + inner + "</dict></plist>"; }

}  // namespace

TEST(PlistTextCut, XmlStringsKeepTheirStartAndAllElseStays) {
  const std::string long_text(40, 'x');
  struct Case {
    const char* name;
    std::string xml;
    std::string expected;
  };
  // The limit is 10 bytes of source text per string. "abcdefgh" takes 8 and "&amp;" needs 5 more,
  // so the reference goes whole; "abcd" + "&amp;" + "x" is exactly 10. The two-byte é after nine
  // letters would reach 11 and is dropped. CDATA markers and comments cost nothing: "ab" + "c&" +
  // six x make 10, as do "abc" + "defghij" on either side of a comment.
  const Case cases[] = {
      {"short strings stay", Dict("<key>Device Name</key><string>Anna</string>"),
       Dict("<key>Device Name</key><string>Anna</string>")},
      {"a string of exactly the limit stays", Dict("<string>0123456789</string>"), Dict("<string>0123456789</string>")},
      {"a long string keeps its start", Dict("<string>" + long_text + "</string><true/>"),
       Dict("<string>xxxxxxxxxx</string><true/>")},
      {"each string on its own", Dict("<string>" + long_text + "</string><string>" + long_text + "</string>"),
       Dict("<string>xxxxxxxxxx</string><string>xxxxxxxxxx</string>")},
      {"keys, data and other elements stay whole",
       Dict("<key>" + long_text + "</key><data>" + long_text + "</data><integer>12345678901234</integer>"),
       Dict("<key>" + long_text + "</key><data>" + long_text + "</data><integer>12345678901234</integer>")},
      {"an entity reference is not cut in two", Dict("<string>abcdefgh&amp;xxxx</string>"),
       Dict("<string>abcdefgh</string>")},
      {"a whole entity reference stays", Dict("<string>abcd&amp;xxxxxx</string>"),
       Dict("<string>abcd&amp;x</string>")},
      {"a character is not cut in two", Dict("<string>abcdefghi\u00e9xxxx</string>"),
       Dict("<string>abcdefghi</string>")},
      {"a cut CDATA section is closed", Dict("<string><![CDATA[" + long_text + "]]></string>"),
       Dict("<string><![CDATA[xxxxxxxxxx]]></string>")},
      {"an ampersand in CDATA is text", Dict("<string>ab<![CDATA[c&" + long_text + "]]></string>"),
       Dict("<string>ab<![CDATA[c&xxxxxx]]></string>")},
      {"a comment in a string is no text", Dict("<string>abc<!-- " + long_text + " -->defghijkl</string>"),
       Dict("<string>abc<!-- " + long_text + " -->defghij</string>")},
      {"what follows the cut is left out up to the end tag",
       Dict("<string>" + long_text + "<!-- </string> --><![CDATA[</string>]]>yyy</string  ><false/>"),
       Dict("<string>xxxxxxxxxx</string><false/>")},
      {"an empty string element", Dict("<string/><string>" + long_text + "</string>"),
       Dict("<string/><string>xxxxxxxxxx</string>")},
      {"a string named in a comment is none", "<!-- <string> -->" + Dict("<key>" + long_text + "</key>"),
       "<!-- <string> -->" + Dict("<key>" + long_text + "</key>")},
      {"a declaration and an instruction stay", "<?xml version=\"1.0\"?><!DOCTYPE plist>" + Dict(""),
       "<?xml version=\"1.0\"?><!DOCTYPE plist>" + Dict("")},
      {"an unended string keeps its start", "<string>" + long_text, "<string>xxxxxxxxxx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CutWhole(c.xml, 10), c.expected);
    // Small pieces split tags, references, CDATA markers and the two-byte é at different places.
    // The result must equal that of the single Feed, so the cutter has to carry its state from one
    // Feed to the next.
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}}) {
      EXPECT_EQ(CutInChunks(c.xml, 10, chunk), c.expected) << "chunks of " << chunk;
    }
  }
}

TEST(PlistTextCut, BinaryStringsKeepTheirStartInPlace) {
  TBinaryPlistWriter w;
  const auto key = w.String("Device Name");
  const auto name = w.String(std::string(1000, 'n'));
  const auto key2 = w.String("Other");
  // 999 units, a surrogate pair across the cut at 32 bytes (16 units).
  std::u16string units(15, u'a');
  // The 15 units before take bytes 0 to 29, so the pair fills bytes 30 to 33 and a cut at 32 would
  // fall between its halves.
  units += u"\xD83D\xDE00";
  units += std::u16string(982, u'b');
  const auto wide = w.Utf16String(units);
  const auto key3 = w.String("Short");
  const auto short_value = w.String("kept");
  // A UTF-8 sequence across the cut.
  const auto key4 = w.String("Eight");
  // The two-byte character lies at bytes 31 and 32, so a limit of 32 would keep only its first
  // half.
  const auto eight = w.String(std::string(31, 'e') + "\xC3\xA9" + std::string(100, 'e'));
  // The keys and "kept" are shorter than 32 bytes and must come through unchanged, next to the
  // three values that get cut.
  const auto top = w.Dict({{key, name}, {key2, wide}, {key3, short_value}, {key4, eight}});
  std::string bytes = w.Bytes(top);
  const std::string before = bytes;
  // The span covers the string's own buffer, so the cut can only rewrite bytes, never shorten the
  // file.
  CutBinaryPlistStrings(std::span(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()), 32);
  EXPECT_EQ(bytes.size(), before.size());

  // Each string's count (4 bytes before its text) now counts what is kept; nothing else moved.
  const auto count_before = [&](std::size_t text_at) {
    // Reads the count as a big-endian number from `bytes`, captured by reference and so seen after
    // the cut: 00 00 03 E8 is 1000 before it, 00 00 00 20 is 32 after. The cast to unsigned char
    // keeps a byte of 0x80 or more from being sign-extended into the sum.
    std::uint32_t count = 0;
    for (std::size_t i = text_at - 4; i < text_at; ++i) count = count << 8 | static_cast<unsigned char>(bytes[i]);
    return count;
  };
  // Offsets are looked up in the untouched copy and hold for `bytes` as well, because the cut
  // moves nothing.
  const std::size_t name_at = before.find(std::string(1000, 'n'));
  // UTF-16 text is stored big-endian, a zero byte before each letter. The length 6 is given
  // because the literal would otherwise end at its first zero.
  const std::size_t wide_at = before.find(std::string("\0a\0a\0a", 6));
  const std::size_t eight_at = before.find(std::string(31, 'e'));
  // These must stop the test: with npos, `text_at - 4` would index far outside the file.
  ASSERT_NE(name_at, std::string::npos);
  ASSERT_NE(wide_at, std::string::npos);
  ASSERT_NE(eight_at, std::string::npos);
  EXPECT_EQ(count_before(name_at), 32u);
  // Counted in UTF-16 units, not bytes: 15 units are 30 bytes.
  EXPECT_EQ(count_before(wide_at), 15u) << "the surrogate pair at the cut goes whole";
  EXPECT_EQ(count_before(eight_at), 31u) << "the character at the cut goes whole";
  std::string rest = bytes;
  // Puts the three old counts back; equality then shows that every other byte is unchanged, the
  // dropped tails of the strings included.
  for (const std::size_t at : {name_at, wide_at, eight_at}) rest.replace(at - 4, 4, before.substr(at - 4, 4));
  EXPECT_EQ(rest, before);

  // A list whose trailer does not read is left alone.
  std::string broken = before.substr(0, before.size() - 4);
  const std::string broken_before = broken;
  CutBinaryPlistStrings(std::span(reinterpret_cast<std::uint8_t*>(broken.data()), broken.size()), 32);
  EXPECT_EQ(broken, broken_before);
}
