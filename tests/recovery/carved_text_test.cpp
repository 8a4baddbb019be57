// Whether a carved text reads as text: bytes that were never one are told from real texts in
// any script, and a carved record keeps only the texts that read as text.
#include "recovery/carved_text.h"

#include <gtest/gtest.h>

#include <string>

TEST(CarvedText, ReadsAsText) {
  struct TCase {
    const char* what;
    std::string text;
    bool text_like;
  };
  const TCase cases[] = {
      // Real texts, however short or rich in signs.
      {"a short name", "Al", true},
      {"one letter", "A", true},
      {"one digit", "5", true},
      {"CJK", "\xE6\x9D\x8E\xE5\xB0\x8F\xE9\xBE\x99", true},
      {"Japanese kana", "\xE3\x81\x95\xE3\x81\x8F\xE3\x82\x89", true},
      {"Hangul", "\xEA\xB9\x80\xEB\xAF\xBC\xEC\xA4\x80", true},
      {"Arabic", "\xD9\x85\xD8\xAD\xD9\x85\xD8\xAF \xD8\xB9\xD9\x84\xD9\x8A", true},
      {"Cyrillic", "\xD0\x9E\xD0\xBB\xD1\x8C\xD0\xB3\xD0\xB0", true},
      {"Devanagari with vowel signs", "\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87", true},
      {"an emoji alone", "\xF0\x9F\x99\x82", true},
      {"an emoji with a skin tone and a joiner", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\xE2\x80\x8D", true},
      {"a heart with its variation selector", "\xE2\x9D\xA4\xEF\xB8\x8F", true},
      {"a flag", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", true},
      {"a phone number", "+1 (555) 010-0199", true},
      {"a price", "$5", true},
      {"a price with words", "$5 off, today only!", true},
      {"an ampersand", "AT&T", true},
      {"a language's name", "C++", true},
      {"an address", "4915140000000@s.whatsapp.net", true},
      {"a web address", "https://example.com/a?b=1&c=2#top", true},
      {"accents", "Zo\xC3\xAB \xC3\x85ngstr\xC3\xB6m", true},
      {"a text cut off", "See you at the st\xE2\x80\xA6", true},
      {"lines and tabs", "first\r\nsecond\tthird", true},
      {"a signature with the private-use logo", "Sent from my \xEF\xA3\xBF", true},
      {"an attachment placeholder beside text",
       "\xEF\xBF\xBC"
       "Look",
       true},
      {"one broken byte in a sentence", "Caf\xEF\xBF\xBD au lait", true},
      // Bytes that were never text.
      {"the garbage of a real address book",
       "T\xEF\xBF\xBD"
       "d$ $$$[$",
       false},
      {"punctuation alone", "$$$[$", false},
      {"a smiley of signs", ":-)", false},
      {"an ellipsis alone", "\xE2\x80\xA6", false},
      {"controls around a letter",
       "\x01\x02"
       "A\x05",
       false},
      {"controls and signs", "\x01\x02$[\x7F\x05", false},
      {"mostly broken bytes", "\xEF\xBF\xBD\xEF\xBF\xBDx\xEF\xBF\xBD", false},
      {"invalid UTF-8", "\xC3\x28\x13\x13%", false},
      {"private use with a control", "\xEE\x80\x81\xEE\x80\x82\x03", false},
      {"a noncharacter and signs", "\xEF\xB7\x90##a##", false},
      {"the placeholder alone", "\xEF\xBF\xBC", false},
      {"blanks", "  \t ", false},
      {"nothing", "", false},
  };
  for (const TCase& c : cases) EXPECT_EQ(ReadsAsText(c.text), c.text_like) << c.what;
}

TEST(CarvedText, ARecordKeepsItsTextsThatReadAsText) {
  struct TCase {
    const char* what;
    std::string first, second;
    bool listed;
    std::string first_kept, second_kept;
  };
  const TCase cases[] = {
      {"both text", "Anna", "Berg", true, "Anna", "Berg"},
      {"one field bad: it is unknown", "$$[$", "Berg", true, "", "Berg"},
      {"the other field bad", "Anna", "\x01\x02", true, "Anna", ""},
      {"every field bad: not listed", "$$[$", "\x01\x02", false, "", ""},
      {"bad beside an empty one: not listed", "", "$$$", false, "", ""},
      {"nothing at all: the category decides", "", "", true, "", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string first = c.first, second = c.second;
    EXPECT_EQ(KeepReadableTexts({&first, &second}), c.listed);
    EXPECT_EQ(first, c.first_kept);
    EXPECT_EQ(second, c.second_kept);
  }
}
