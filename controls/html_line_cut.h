#pragma once
// Where the HTML text renderer cuts a line that is wider than its room, when lines are not
// word-wrapped and an ellipsis is asked for, so that the line ends in "..." within the room.
//
// The renderer lays the line out twice without drawing it, in the fonts it draws it in: first
// every chunk (a text between tags) and picture with its place (AddChunk, AddPicture), which
// tells whether the line overflows; then, when it does, every chunk again in its font (Search).
// Settle picks the cut, and the drawing pass shows of each chunk what Shown answers and of each
// picture what PictureShows answers. The ellipsis follows the last character kept, in that
// character's font and colours: an anchor cut inside keeps its link style up to the ellipsis.
//
// - End ellipsis: as many characters as fit with "..." after them.
// - Word ellipsis: whole words, where a line could break (between characters when not even the
//   first word fits).
// - Path ellipsis: the part from the line's last "/" or "\" stays whole after the ellipsis and
//   the part before it is cut; without a separator, or when the part after it leaves no room,
//   as the end ellipsis.
// A cut falls between characters (grapheme clusters as far as pango tells), never between an
// accelerator mark and its character; blanks before the ellipsis are dropped. When not even one
// character fits, the ellipsis alone starts the line.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/gfx/text_breaks.h"
#include "platform/vcl/controls.h"

class THtmlLineCut {
 public:
  // The width of a text in the font of the chunk being laid out, measured as the renderer
  // measures chunks.
  using TMeasure = std::function<int(const std::string&)>;

  // No cut: every chunk shows whole.
  THtmlLineCut() = default;
  // `right`: where the line's room ends; `prefixes`: whether "&" marks accelerators.
  THtmlLineCut(TEllipsisPosition kind, int right, bool prefixes);

  // First layout: chunk `index` (0, 1, 2, ... in the line) starts at x and is `width` wide.
  void AddChunk(std::size_t index, int x, int width, const std::string& text, const TMeasure& measure);
  void AddPicture(int x, int width);
  // After the first layout: whether anything shows right of the room.
  bool Overflows() const { return any_ink_ && ink_right_ > right_; }

  // Second layout, only for a line that overflows: chunk `index` again, in its font.
  void Search(std::size_t index, const TMeasure& measure);
  // After the second layout: the line is cut.
  void Settle();

  bool Active() const { return active_; }
  // What of chunk `index` (its text as laid out) shows: all of it, the part before the cut and
  // the ellipsis (and, for a path, the part after the separator), a part after the separator,
  // or nothing (empty).
  std::string Shown(std::size_t index, const std::string& text) const;
  // Whether a picture that comes after `chunks_taken` chunks of the line shows.
  bool PictureShows(std::size_t chunks_taken) const;

 private:
  struct TChunk {
    int x = 0;
    // What can show of it: its first characters, as many as a line shows; nothing for a chunk
    // that starts right of the room (but the first such, whose start ends the words before it).
    std::string text;
    std::size_t offset = 0;    // of the text in texts_
    std::size_t end_fit = 0;   // bytes kept with an end ellipsis (0: none fit)
    std::size_t best_fit = 0;  // with a word or path ellipsis
  };

  // The most bytes of a chunk's text, up to `limit` and at a place a cut may fall, that leave
  // room for the ellipsis before `right`; 0 when none do.
  std::size_t Fit(const TChunk& chunk, std::size_t limit, int right, bool words, const TMeasure& measure) const;
  // Whether a word ends before this position of texts_.
  bool WordEndAt(std::size_t at) const;
  // The width the part from the last separator on takes.
  int Tail() const { return ink_right_ - separator_x_; }
  void Cut(std::size_t chunk, std::size_t keep);

  TEllipsisPosition kind_ = epNone;
  int right_ = 0;
  bool prefixes_ = true;
  std::vector<TChunk> chunks_;
  bool beyond_ = false;  // a chunk starting right of the room was taken
  int ink_right_ = 0;    // where the last character that is no blank ends
  bool any_ink_ = false;
  // The last path separator of the line: its chunk, its byte there, and its x.
  std::size_t separator_chunk_ = 0;
  std::size_t separator_at_ = std::string::npos;
  int separator_x_ = 0;
  int first_ellipsis_width_ = 0;  // of "..." in the font of the first chunk

  // The chunks' texts one after another, and where they may be cut: made for the second layout.
  std::string texts_;
  std::optional<TTextBreaks> breaks_;

  bool active_ = false;
  std::size_t cut_chunk_ = 0;
  std::size_t keep_ = 0;
  bool resumes_ = false;
  std::size_t resume_chunk_ = 0;
  std::size_t resume_at_ = 0;
};
