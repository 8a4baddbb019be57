// Where a text may be cut between its characters and where its lines may break: whole grapheme
// clusters, never inside a UTF-8 sequence, also over broken bytes and NUL bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gfx/text_breaks.h"

using namespace std::string_literals;

namespace {

struct TPlaces {
  std::vector<std::size_t> starts;  // CharacterStart, the end included
  std::vector<std::size_t> breaks;  // BreakBefore
};

TPlaces PlacesOf(const std::string& text) {
  const TTextBreaks breaks(text);
  TPlaces places;
  for (std::size_t at = 0; at <= text.size(); ++at) {
    if (breaks.CharacterStart(at)) places.starts.push_back(at);
    if (breaks.BreakBefore(at)) places.breaks.push_back(at);
  }
  return places;
}

TEST(TextBreaks, CharactersAndLineBreaks) {
  struct TCase {
    const char* what;
    std::string text;
    std::vector<std::size_t> starts;
    std::vector<std::size_t> breaks;
  };
  const TCase cases[] = {
      {"empty", "", {0}, {}},
      {"words", "ab cd", {0, 1, 2, 3, 4, 5}, {3}},
      {"two-byte letters", "\u00e9t\u00e9", {0, 2, 3, 5}, {}},
      {"a letter and its accent", "e\u0301x", {0, 3, 4}, {}},
      {"ideographs break between them", "\u65e5\u672c", {0, 3, 6}, {3}},
      {"joined emoji", "\U0001F469\u200D\U0001F467!", {0, 11, 12}, {}},
      {"a flag", "\U0001F1EF\U0001F1F5x", {0, 8, 9}, {8}},
      {"broken bytes and NUL", "a\xff\0b"s, {0, 1, 2, 3, 4}, {}},
      {"a cut sequence at the end", "a\xe6\x97", {0, 1, 2, 3}, {}},
  };
  for (const TCase& c : cases) {
    const TPlaces places = PlacesOf(c.text);
    EXPECT_EQ(places.starts, c.starts) << c.what;
    EXPECT_EQ(places.breaks, c.breaks) << c.what;
  }
}

}  // namespace
