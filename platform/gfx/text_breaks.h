#pragma once
// Where a text may be cut between its characters, and where a line of it may break, as pango's
// text analysis tells. Positions are byte offsets into the text as given; what is analysed is the
// drawable text (drawable_text.h), so broken bytes and control characters are characters of their
// own and every position answered lies between whole UTF-8 sequences.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

class TTextBreaks {
 public:
  explicit TTextBreaks(std::string_view text);

  // A character starts here: a grapheme cluster, such as a letter with its combining marks, an
  // emoji with its modifiers and joined parts, or a pair of flag letters. True at 0 and at the end.
  bool CharacterStart(std::size_t at) const { return Has(at, kCharacterStart); }
  // A line may break before the character here: after blanks, and between the characters of
  // scripts written without blanks. False at 0 and at the end.
  bool BreakBefore(std::size_t at) const { return Has(at, kBreakBefore); }

 private:
  static constexpr std::uint8_t kCharacterStart = 1;
  static constexpr std::uint8_t kBreakBefore = 2;
  bool Has(std::size_t at, std::uint8_t flag) const { return at < flags_.size() && (flags_[at] & flag) != 0; }

  std::vector<std::uint8_t> flags_;  // one per byte, and one for the end
};
