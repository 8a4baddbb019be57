#pragma once
// Texts from a backup that every control drawing them must show safely: each hostile text with
// the text it shows as (NUL bytes, other control characters and broken bytes as U+FFFD), and a
// caption of megabytes. The skinned controls' tests and the list view's share them.
#include <cstddef>
#include <string>
#include <vector>

struct TOutsideTextCase {
  std::string text, shown;
};

inline const std::vector<TOutsideTextCase>& OutsideTextCases() {
  using namespace std::string_literals;
  static const std::string kStandIn = "\uFFFD";
  static const std::vector<TOutsideTextCase> cases = {
      {"Ann\0x"s, "Ann" + kStandIn + "x"},
      {"a\0\0 x"s, "a" + kStandIn + kStandIn + " x"},  // the HTML label trims controls off the ends
      {"+1 555\x01\x7F" "0100", "+1 555" + kStandIn + kStandIn + "0100"},
      {"Caf\xC3\xA9\xC2\x80 \xFF", "Caf\xC3\xA9" + kStandIn + " " + kStandIn},
      {"\xE5\x8C\x97\0\xE4\xBA\xAC"s, "\xE5\x8C\x97" + kStandIn + "\xE4\xBA\xAC"},
  };
  return cases;
}

// A device name of 10 MB: words, so that word breaks and word ellipses have their work.
inline std::string MegabyteCaption() {
  constexpr std::size_t kHuge = std::size_t{10} << 20;
  std::string huge;
  huge.reserve(kHuge + 32);
  while (huge.size() < kHuge) huge += "Tovalin iPhone ";
  return huge;
}

// The most bytes a face may shape for one caption of megabytes: a few screens' worth.
inline constexpr std::size_t kMostShapedForACaption = std::size_t{256} << 10;
