#pragma once
// Text made safe to shape and draw. Text from a backup or a device may hold anything (NUL bytes,
// control characters, broken UTF-8); the faces shape only what this gives them (text_face.cpp),
// and the line-break analysis of DrawText reads the same characters.
//
// Each character of the text (a byte that is not part of valid UTF-8 counting as one character,
// as Utf8CharAt walks) becomes exactly one character, so character counts and positions stay:
// - NUL, the other C0 control characters but the blanks below, DEL, the C1 control characters
//   (U+0080..U+009F) and broken bytes become U+FFFD, which every face shows;
// - tab, line feed, vertical tab, form feed, carriage return and next line (U+0085) become a
//   blank (callers that lay out lines or tabs have taken them out before they shape);
// - everything else stays as it is.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The most characters of one line that are ever shaped: more than any screen shows of a line at
// a legible size. What lies beyond is never shaped, so a caption of megabytes costs what a short
// one does.
inline constexpr std::size_t kShownLineCharacters = 4096;

// The first `characters` characters of the text (as Utf8CharAt walks it), or all of it.
std::string_view LeadingCharacters(std::string_view text, std::size_t characters);

// What a decoded character (0xFFFD for a broken byte) is shaped as.
char32_t DrawableCharacter(char32_t code);

class TDrawableText {
 public:
  // Keeps a view of the text: it must outlive this object.
  explicit TDrawableText(std::string_view text);

  // The text as given.
  std::string_view Original() const { return original_; }
  // What is shaped: valid UTF-8 without control characters (the original itself when it has
  // nothing to change).
  std::string_view Text() const { return changed_ ? std::string_view(text_) : original_; }
  bool Changed() const { return changed_; }
  // The byte of the original where the character that starts at byte `at` of Text() starts;
  // Original().size() for Text().size().
  std::size_t SourceOf(std::size_t at) const { return changed_ ? source_[at] : at; }

 private:
  std::string_view original_;
  bool changed_ = false;
  std::string text_;                 // only when changed
  std::vector<std::size_t> source_;  // only when changed: one entry per byte of text_, and one past it
};
