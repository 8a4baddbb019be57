/*
 * Shortens a line made of text chunks and pictures so that it ends in an ellipsis, or has one in
 * the middle of a path. AddChunk and AddPicture record the line from left to right, Search then
 * finds for a chunk how much of it can stay, and Settle chooses one cut from these results. Shown
 * and PictureShows answer from that cut while drawing. The order matters: Search joins the chunk
 * texts once, at its first call, so all chunks must be in by then, and Settle reads only what
 * Search has stored.
 */
#include "controls/html_line_cut.h"

#include <algorithm>

#include "platform/base/utf8_walk.h"
#include "platform/gfx/draw_text.h"
#include "platform/gfx/drawable_text.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string WithoutTrailingBlanks(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && IsBlank(text[end - 1])) --end;
  return std::string(text.substr(0, end));
}

}  // namespace

THtmlLineCut::THtmlLineCut(TEllipsisPosition kind, int right, bool prefixes)
    : kind_(kind), right_(right), prefixes_(prefixes) {}

void THtmlLineCut::AddChunk(std::size_t index, int x, int width, const std::string& text, const TMeasure& measure) {
  if (index != chunks_.size()) return;  // chunks come once each, in order
  TChunk& chunk = chunks_.emplace_back();
  chunk.x = x;
  // The first chunk past the right edge still keeps its text. Search never cuts it, but the joined
  // text needs it to tell whether the chunk before ends at a word's end.
  if (x < right_ || !beyond_) {
    chunk.text = LeadingCharacters(text, kShownLineCharacters);
    beyond_ = x >= right_;
  }
  const std::string inked = WithoutTrailingBlanks(text);
  if (!inked.empty()) {
    // Trailing blanks do not count as ink, so a line that passes the edge only with blanks does
    // not move ink_right_ there. The given width serves when there are none.
    const int end = x + (inked.size() == text.size() ? width : measure(inked));
    // The first ink sets the edge outright instead of being compared with a value that no ink has
    // set.
    ink_right_ = any_ink_ ? std::max(ink_right_, end) : end;
    any_ink_ = true;
  }
  const std::size_t separator = text.find_last_of("/\\");
  if (separator != std::string::npos) {
    // Overwritten by later chunks, so the last separator of the whole line remains.
    separator_chunk_ = index;
    separator_at_ = separator;
    separator_x_ = x + measure(text.substr(0, separator));
  }
}

void THtmlLineCut::AddPicture(int x, int width) {
  if (width <= 0) return;
  ink_right_ = any_ink_ ? std::max(ink_right_, x + width) : x + width;
  any_ink_ = true;
}

void THtmlLineCut::Search(std::size_t index, const TMeasure& measure) {
  if (index >= chunks_.size()) return;
  if (!breaks_) {
    for (TChunk& chunk : chunks_) {
      // Places in a chunk are looked up in the joined text by this offset, so that characters and
      // words running across chunks are seen whole.
      chunk.offset = texts_.size();
      texts_ += chunk.text;
    }
    breaks_.emplace(texts_);
  }
  // Measured before the return below, because Settle needs this width even when the first chunk is
  // empty.
  if (index == 0) first_ellipsis_width_ = measure(std::string(kTextEllipsis));
  TChunk& chunk = chunks_[index];
  if (chunk.text.empty() || chunk.x >= right_) return;
  // Found for every kind, as the fallback when no word or path cut is possible.
  chunk.end_fit = Fit(chunk, chunk.text.size(), right_, false, measure);
  if (kind_ == epWordEllipsis) {
    chunk.best_fit = Fit(chunk, chunk.text.size(), right_, true, measure);
  } else if (kind_ == epPathEllipsis && separator_at_ != std::string::npos && index <= separator_chunk_) {
    // In the separator's own chunk the kept head must stop before the separator, or head and tail
    // would show the same text twice.
    const std::size_t limit = index == separator_chunk_ ? separator_at_ : chunk.text.size();
    chunk.best_fit = Fit(chunk, limit, right_ - Tail(), false, measure);
  }
}

bool THtmlLineCut::WordEndAt(std::size_t at) const {
  if (at >= texts_.size()) return true;
  return IsBlank(texts_[at]) || breaks_->BreakBefore(at);
}

// Returns how many bytes of the chunk to keep, with 0 for no possible cut. The widths are measured
// with the ellipsis attached.
std::size_t THtmlLineCut::Fit(const TChunk& chunk, std::size_t limit, int right, bool words,
                              const TMeasure& measure) const {
  const std::string& text = chunk.text;
  limit = std::min(limit, text.size());
  // The places a cut may fall: after a character that is no blank has come, at the end of a
  // character (an accelerator mark and its character are one), and for words where one ends.
  std::vector<std::size_t> places;
  bool inked = false;
  for (std::size_t at = 0; at < limit;) {
    std::size_t next = at + Utf8CharAt(text, at).length;
    // For "&File" the first place is after "&F", and "&&" counts as one character, so a mark is
    // never parted from what it belongs to.
    if (prefixes_ && text[at] == '&' && next < text.size()) {
      next = text[next] == '&' ? next + 1 : next + Utf8CharAt(text, next).length;
    }
    inked = inked || !IsBlank(text[at]);
    at = next;
    if (at > limit || !inked) continue;
    if (at < text.size() && !breaks_->CharacterStart(chunk.offset + at)) continue;
    if (words && !WordEndAt(chunk.offset + at)) continue;
    places.push_back(at);
  }
  const auto fits = [&](std::size_t keep) {
    // Must be built as Shown builds it, blanks dropped before the ellipsis, or the measured width
    // would differ from the drawn one.
    const std::string shown = WithoutTrailingBlanks(std::string_view(text).substr(0, keep)) + std::string(kTextEllipsis);
    return chunk.x + measure(shown) <= right;
  };
  if (places.empty()) return 0;
  if (fits(places.back())) return places.back();
  // Also gives the search its start: from here on the first place is known to fit and the last not
  // to.
  if (!fits(places.front())) return 0;
  // The width grows with what is kept: the places that fit come before those that do not.
  std::size_t low = 0, high = places.size() - 1;  // places[low] fits, places[high] does not
  // With nine places the first one tried is number 4; the loop ends when low and high are
  // neighbours.
  while (high - low > 1) {
    const std::size_t middle = low + (high - low) / 2;
    (fits(places[middle]) ? low : high) = middle;
  }
  return places[low];
}

void THtmlLineCut::Cut(std::size_t chunk, std::size_t keep) {
  active_ = true;
  cut_chunk_ = chunk;
  keep_ = keep;
}

void THtmlLineCut::Settle() {
  if (!Overflows() || chunks_.empty()) return;
  const auto last_with = [&](std::size_t TChunk::*fit) -> std::optional<std::size_t> {
    // Walks from the end, so the cut falls as far right as possible; the test before the decrement
    // keeps the unsigned index from wrapping.
    for (std::size_t i = chunks_.size(); i-- > 0;) {
      if (chunks_[i].*fit > 0) return i;
    }
    return std::nullopt;
  };
  if (kind_ == epPathEllipsis && separator_at_ != std::string::npos) {
    const std::optional<std::size_t> head = last_with(&TChunk::best_fit);
    // Without a head, the ellipsis and the tail alone may still fit; the cut then keeps 0 bytes of
    // the first chunk. If not even that fits, the line is cut at its end.
    if (head || chunks_[0].x + first_ellipsis_width_ + Tail() <= right_) {
      Cut(head.value_or(0), head ? chunks_[*head].best_fit : 0);
      resumes_ = true;
      resume_chunk_ = separator_chunk_;
      resume_at_ = separator_at_;
      return;
    }
  }
  if (kind_ == epWordEllipsis) {
    if (const std::optional<std::size_t> word = last_with(&TChunk::best_fit)) {
      Cut(*word, chunks_[*word].best_fit);
      return;
    }
  }
  const std::optional<std::size_t> end = last_with(&TChunk::end_fit);
  // When nothing fits, the first chunk becomes a bare ellipsis.
  Cut(end.value_or(0), end ? chunks_[*end].end_fit : 0);
}

// In "C:\docs\reports\file.txt" as one chunk, a cut at 7 with the separator at 15 shows "C:\docs",
// the ellipsis and "\file.txt". Chunks between the cut and the separator's chunk come back empty.
std::string THtmlLineCut::Shown(std::size_t index, const std::string& text) const {
  if (!active_ || index < cut_chunk_) return text;
  // The clamp matters because substr throws when the start lies beyond the text.
  const auto tail = [&] { return text.substr(std::min(resume_at_, text.size())); };
  if (index == cut_chunk_) {
    std::string shown = WithoutTrailingBlanks(std::string_view(text).substr(0, std::min(keep_, text.size())));
    shown += kTextEllipsis;
    if (resumes_ && resume_chunk_ == index) shown += tail();
    return shown;
  }
  if (resumes_ && index == resume_chunk_) return tail();
  if (resumes_ && index > resume_chunk_) return text;
  return {};
}

bool THtmlLineCut::PictureShows(std::size_t chunks_taken) const {
  // With the cut in chunk 2, a picture after two chunks shows and one after three does not; if the
  // tail resumes in chunk 4, pictures show again from five chunks on.
  return !active_ || chunks_taken <= cut_chunk_ || (resumes_ && chunks_taken > resume_chunk_);
}
