// Whether a carved text reads as text: bytes that were never one are told from real texts in
// any script, however short (the replies people send: "?", ":)", "…"), and a carved record keeps
// only the texts that read as text.
#include "recovery/carved_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One row for the three ReadsAsText tables below. The expected answer is not a field: it is the
// same for a whole table, so a row moved to another table changes what it asserts.
struct TTextCase {
  const char* what;
  // Built from a literal without a length, so it would end at the first zero byte; a row that
  // needs one has to pass its size.
  std::string text;
};

}  // namespace

// Replies as people send them, signs and symbols alone: each is a text.
TEST(CarvedText, ShortRepliesOfSignsReadAsText) {
  // Signs need no letter or digit beside them, as long as nothing broken stands there: "?" passes
  // here, while "?" followed by 0x01 is refused in the garbage table. A line feed does not count
  // as such a control. Private-use signs pass alone too (EF A3 BF is U+F8FF, F4 80 80 81 is
  // U+100001), but U+FFFC, the attachment placeholder, needs another sign or text next to it.
  const TTextCase replies[] = {
      {"a question mark", "?"},
      {"two question marks", "??"},
      {"three exclamation marks", "!!!"},
      {"three dots", "..."},
      {"an ellipsis", "\xE2\x80\xA6"},
      {"a smile", ":)"},
      {"a wink with a nose", ";-)"},
      {"a frown", ":-("},
      {"a grin", "^^"},
      {"a hyphen", "-"},
      {"an em dash", "\xE2\x80\x94"},
      {"Spanish question marks", "\xC2\xBF?"},
      {"an ideographic full stop", "\xE3\x80\x82"},
      {"the euro sign", "\xE2\x82\xAC"},
      {"the private-use logo alone", "\xEF\xA3\xBF"},
      {"the logo twice with a space", "\xEF\xA3\xBF \xEF\xA3\xBF"},
      {"a heart of signs", "<3"},
      {"a shrug of punctuation", "?!"},
      {"a dollar sign", "$"},
      {"an asterisk", "*"},
      {"a question mark on a line of its own", "?\n"},
      {"an attachment captioned with a question mark", "?\xEF\xBF\xBC"},
      {"an attachment after a question mark", "\xEF\xBF\xBC ?"},
      {"quotation marks", "\xC2\xAB\xC2\xBB"},
      {"a plane-16 private-use sign", "\xF4\x80\x80\x81"},
  };
  // The label is printed instead of the text, whose bytes may not be printable.
  for (const TTextCase& c : replies) EXPECT_TRUE(ReadsAsText(c.text)) << c.what;
}

// Texts of letters, digits and pictographs, in any script, with a broken byte among many.
TEST(CarvedText, TextsOfAnyScriptReadAsText) {
  // The rows with U+FFFD or a control character show how much damage a text may carry.
  // "Caf\xEF\xBF\xBD au lait" has nine letters to one lost character, and three lost ones at the
  // end of a sentence of 25 letters still pass. Some literals are split because a hex escape takes
  // every hex digit after it: without the split, the "e" after \xA9 would become part of the
  // escape.
  const TTextCase texts[] = {
      {"a short name", "Al"},
      {"one letter", "A"},
      {"one digit", "5"},
      {"CJK", "\xE6\x9D\x8E\xE5\xB0\x8F\xE9\xBE\x99"},
      {"Japanese kana", "\xE3\x81\x95\xE3\x81\x8F\xE3\x82\x89"},
      {"Hangul", "\xEA\xB9\x80\xEB\xAF\xBC\xEC\xA4\x80"},
      {"Arabic", "\xD9\x85\xD8\xAD\xD9\x85\xD8\xAF \xD8\xB9\xD9\x84\xD9\x8A"},
      {"Cyrillic", "\xD0\x9E\xD0\xBB\xD1\x8C\xD0\xB3\xD0\xB0"},
      {"Devanagari with vowel signs", "\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87"},
      {"an emoji alone", "\xF0\x9F\x99\x82"},
      {"an emoji with a skin tone and a joiner", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\xE2\x80\x8D"},
      {"a heart with its variation selector", "\xE2\x9D\xA4\xEF\xB8\x8F"},
      {"a flag", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"},
      {"a phone number", "+1 (555) 010-0199"},
      {"a price", "$5"},
      {"a price with words", "$5 off, today only!"},
      {"an ampersand", "AT&T"},
      {"a language's name", "C++"},
      {"an address", "4915140000000@s.whatsapp.net"},
      {"a web address", "https://example.com/a?b=1&c=2#top"},
      {"accents", "Zo\xC3\xAB \xC3\x85ngstr\xC3\xB6m"},
      {"a text cut off", "See you at the st\xE2\x80\xA6"},
      {"lines and tabs", "first\r\nsecond\tthird"},
      {"a signature with the private-use logo", "Sent from my \xEF\xA3\xBF"},
      {"an attachment placeholder beside text",
       "\xEF\xBF\xBC"
       "Look"},
      {"one broken byte in a sentence", "Caf\xEF\xBF\xBD au lait"},
      {"one control character in a sentence", "See you\x0B tomorrow"},
      {"a word with two lost bytes among words", "Gr\xEF\xBF\xBD\xEF\xBF\xBD"
                                                 "e an alle, bis morgen"},
      {"a pictograph's lost bytes after a sentence", "Great party last night, thanks!! \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"lost bytes in two words of a sentence", "Caf\xEF\xBF\xBD au lait and cr\xEF\xBF\xBD"
                                                "me br\xC3\xBBl\xC3\xA9"
                                                "e tonight"},
  };
  for (const TTextCase& c : texts) EXPECT_TRUE(ReadsAsText(c.text)) << c.what;
}

// Bytes that were never text: control characters, U+FFFD (and bytes that are no UTF-8),
// noncharacters, or nothing at all. The first five are the garbage a real address book's free
// space gave for persons' names.
TEST(CarvedText, GarbageDoesNotReadAsText) {
  // The share of broken characters does not decide alone: the scrambled word has twelve letters to
  // two U+FFFD and is refused, since only signs stand beside it, whereas whole words around such
  // damage save the sentences above. Being valid UTF-8 is not enough either: EF B7 90 decodes to
  // the noncharacter U+FDD0. In C3 28 the second byte is no continuation byte, so the C3 is
  // broken.
  const TTextCase garbage[] = {
      {"an address book's garbage, no UTF-8",
       "T\x9D"
       "d$ $$$[$"},
      {"an address book's garbage, controls and signs", "\x01\x02$[\x7F\x05"},
      {"an address book's garbage, broken UTF-8 and controls", "\xC3\x28\x13\x13%"},
      {"an address book's garbage, signs between controls", "!!\x04!!\x1F"},
      {"an address book's garbage, private use with a control", "\xEE\x80\x81\xEE\x80\x82\x03"},
      {"the garbage as decoded",
       "T\xEF\xBF\xBD"
       "d$ $$$[$"},
      {"controls around a letter",
       "\x01\x02"
       "A\x05"},
      {"a sign beside a control", "?\x01"},
      {"C1 controls", "\xC2\x85\xC2\x9B"},
      {"an escape sequence", "\x1B[0m"},
      {"delete alone", "\x7F"},
      {"U+FFFD alone", "\xEF\xBF\xBD"},
      {"mostly broken bytes", "\xEF\xBF\xBD\xEF\xBF\xBDx\xEF\xBF\xBD"},
      {"a noncharacter alone", "\xEF\xBF\xBF"},
      {"a noncharacter and signs", "\xEF\xB7\x90##a##"},
      {"bytes that are no UTF-8", "\xFF\xFE\xFD"},
      {"a cut-off sequence", "\xE2\x82"},
      {"the placeholder alone", "\xEF\xBF\xBC"},
      {"a note record's numbers run into its author",
       "pA\xEF\xBF\xBD"
       "A;#\xEF\xBF\xBD"
       "author4@example"},
      {"bytes that were no UTF-8 among the letters of one word",
       "\xC3(p\xFF"
       "author@example.com"},
      {"a scrambled word beside signs alone", "?? x\xEF\xBF\xBDy\xEF\xBF\xBDzzzzzzzzzz !!"},
      {"blanks", "  \t "},
      {"nothing", ""},
  };
  for (const TTextCase& c : garbage) EXPECT_FALSE(ReadsAsText(c.text)) << c.what;
}

// KeepReadableTexts judges the fields of one record together: it empties the unreadable ones in
// place and returns whether the record is still worth listing.
TEST(CarvedText, ARecordKeepsItsTextsThatReadAsText) {
  struct TCase {
    const char* what;
    std::string first, second;
    // False only where a field held something and no field was kept.
    bool listed;
    std::string first_kept, second_kept;
  };
  // Signs are kept beside an empty or blank field, but fall with the record when the other field
  // is garbage; "Anna" or "Berg" survives the same neighbour. Two empty fields give true although
  // ReadsAsText refuses an empty text, because nothing there speaks against the record.
  const TCase cases[] = {
      {"both text", "Anna", "Berg", true, "Anna", "Berg"},
      {"a reply of signs with its service", ":)", "SMS", true, ":)", "SMS"},
      {"a reply of signs alone", "?", "", true, "?", ""},
      {"signs beside a blank text", "??", "  ", true, "??", ""},
      {"one field garbage: it is unknown", "\x01\x02$[", "Berg", true, "", "Berg"},
      {"the other field garbage", "Anna", "\x01\x02", true, "Anna", ""},
      {"signs beside garbage are no evidence of text", "$$$[$",
       "T\xEF\xBF\xBD"
       "d$ $$$[$",
       false, "", ""},
      {"garbage beside signs", "\xEE\x80\x81\xEE\x80\x82\x03", "$$$[$", false, "", ""},
      {"every field garbage: not listed", "!!\x04!!\x1F", "\x01\x02", false, "", ""},
      {"garbage beside an empty one: not listed", "", "\xC3\x28\x13\x13%", false, "", ""},
      {"nothing at all: the category decides", "", "", true, "", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Copies, because the call writes through the pointers and the table is const.
    std::string first = c.first, second = c.second;
    EXPECT_EQ(KeepReadableTexts({&first, &second}), c.listed);
    // The fields are compared after a refusal as well: a record not listed must come back with
    // both texts empty.
    EXPECT_EQ(first, c.first_kept);
    EXPECT_EQ(second, c.second_kept);
  }
}
