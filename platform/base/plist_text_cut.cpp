/*
 * Shortens the long strings of a property list in either of its two forms, XML or binary. For XML,
 * Feed drives a state machine: Classify picks the state from the opening bytes of markup, EndTag
 * notes whether a string element is open, and Cut trims the copy at the limit and turns dropping
 * on until that element's end tag. The state is kept in the object between calls, so pieces may
 * break anywhere but must be fed in order. For binary, CutBinaryPlistStrings makes one pass over
 * the object table and rewrites counts in place.
 */
#include "platform/base/plist_text_cut.h"

#include <algorithm>
#include <cstring>

#include "platform/base/binary_plist.h"

namespace {

constexpr std::string_view kCommentStart = "<!--";
constexpr std::string_view kCdataStart = "<![CDATA[";
// Enough of a tag to tell "<string" and "</string" (with blanks before its ">") from any other.
constexpr std::size_t kMaxTagHeadBytes = 18;

// The slash ends a name too, so "<string/>" yields "string".
bool IsNameEnd(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '>'; }

// The tag's name in "<name ..." or "</name ...", as far as head holds it.
std::string_view TagName(std::string_view head) {
  std::string_view name = head.substr(head.starts_with("</") ? 2 : 1);
  const auto end = std::find_if(name.begin(), name.end(), IsNameEnd);
  return name.substr(0, static_cast<std::size_t>(end - name.begin()));
}

// The length of the text without a UTF-8 sequence it ends in the middle of.
std::size_t WholeSequences(std::string_view text) {
  std::size_t end = text.size();
  // Steps back over the continuation bytes (10xxxxxx) to the lead byte, which tells how long the
  // sequence should be. With E2 82 at the end, back is 1 and E2 needs 3 bytes, more than the 2
  // present, so both are left out.
  std::size_t back = 0;
  while (back < 4 && end > back && (static_cast<unsigned char>(text[end - 1 - back]) & 0xC0) == 0x80) ++back;
  if (end == back) return end - back;
  const auto lead = static_cast<unsigned char>(text[end - 1 - back]);
  const std::size_t needs = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return needs > back + 1 ? end - 1 - back : end;
}

}  // namespace

bool TXmlPlistTextCutter::Classify() {
  const std::string_view head = head_;
  // Only a proper prefix waits for more: "<!" may still become a comment or CDATA, while "<!D"
  // fits neither and goes on to Declaration.
  if ((kCommentStart.starts_with(head) && head != kCommentStart) || (kCdataStart.starts_with(head) && head != kCdataStart)) {
    return false;
  }
  // Cleared so that the dashes of the opening "<!--" do not count towards the closing "-->".
  last_[0] = last_[1] = 0;
  if (head == kCommentStart) {
    state_ = TState::Comment;
  } else if (head == kCdataStart) {
    state_ = TState::Cdata;
  } else if (head.starts_with("<?")) {
    state_ = TState::Instruction;
  } else if (head.starts_with("<!")) {
    state_ = TState::Declaration;
  } else {
    state_ = TState::Tag;
  }
  return true;
}

void TXmlPlistTextCutter::Cut() {
  // Not within an entity reference (CDATA holds none), nor within a UTF-8 sequence.
  std::string_view text = std::string_view(out_).substr(segment_start_);
  // Only the last "&" can be incomplete: with no ";" after it, the text is cut before it, so
  // "AT&am" becomes "AT".
  const std::size_t amp = state_ == TState::Text ? text.rfind('&') : std::string_view::npos;
  if (amp != std::string_view::npos && text.find(';', amp) == std::string_view::npos) text = text.substr(0, amp);
  // segment_start_ is an index into out_, so the copy must not be shortened from outside between
  // calls to Feed. Markup before it is left untouched by the trimming.
  out_.resize(segment_start_ + WholeSequences(text));
  // The source's own "]]>" is dropped with the rest, so the section is closed here.
  if (state_ == TState::Cdata) out_ += "]]>";
  dropping_ = true;
}

// A tag has ended (its ">" read): a <string> begins its text, a </string> ends it.
void TXmlPlistTextCutter::EndTag() {
  const std::string_view name = TagName(head_);
  const bool closing = head_.starts_with("</");
  // An empty element has no end tag to follow; taking it for an open string would count the text
  // after it against the limit.
  const bool empty = !closing && !head_.empty() && head_.back() == '/';
  if (name == "string" && head_.size() < kMaxTagHeadBytes) {
    if (closing && in_string_) {
      in_string_ = false;
      // While dropping, Emit held back the bytes of this end tag, so it is written whole.
      // Otherwise everything but its ">" is in out_ already.
      if (dropping_) {
        dropping_ = false;
        out_ += "</string>";
        return;
      }
    } else if (!closing && !empty) {
      in_string_ = true;
      // The count runs over all text and CDATA of one element, not over each segment.
      text_bytes_ = 0;
    }
  }
  Emit('>');
}

void TXmlPlistTextCutter::Feed(std::string_view piece) {
  std::size_t i = 0;
  while (i < piece.size()) {
    switch (state_) {
      case TState::Text: {
        // A run of text up to the next markup, counted and kept while the string may grow.
        const std::size_t lt = piece.find('<', i);
        std::size_t run = (lt == std::string_view::npos ? piece.size() : lt) - i;
        if (in_string_ && !dropping_) {
          // With a limit of 10 and 8 bytes counted, a run of 5 has room for 2: those are copied,
          // Cut starts the dropping, and the next round skips the other 3. The min keeps the
          // unsigned subtraction from wrapping.
          const std::size_t room = max_text_bytes_ - std::min(text_bytes_, max_text_bytes_);
          if (run > room) {
            out_.append(piece.substr(i, room));
            text_bytes_ += room;
            i += room;
            Cut();
            continue;
          }
          text_bytes_ += run;
        }
        if (!dropping_) out_.append(piece.substr(i, run));
        i += run;
        if (i < piece.size()) {
          head_.assign(1, '<');
          state_ = TState::Open;
          ++i;
        }
        break;
      }
      case TState::Open: {
        const char c = piece[i++];
        head_.push_back(c);
        if (!Classify()) break;
        // Markup within text that is left out goes with it.
        if (state_ == TState::Tag) {
          if (c == '>') head_.pop_back();
          // The "<" was held back in the Text state, so the opening bytes are copied together once
          // their kind is known.
          if (!dropping_) out_.append(head_);
          if (c == '>') {
            EndTag();
            EnterText();
          }
          break;
        }
        if (!dropping_) out_.append(head_);
        head_.clear();
        if (state_ == TState::Declaration && c == '>') {
          EnterText();
        } else if (state_ == TState::Cdata) {
          segment_start_ = out_.size();
        }
        break;
      }
      case TState::Tag: {
        const char c = piece[i++];
        if (c == '>') {
          EndTag();
          EnterText();
          break;
        }
        if (head_.size() < kMaxTagHeadBytes) head_.push_back(c);
        Emit(c);
        break;
      }
      case TState::Cdata: {
        const char c = piece[i++];
        const bool end = c == '>' && last_[0] == ']' && last_[1] == ']';
        // Kept up to date while dropping as well, or the end of a section that was cut would be
        // missed.
        last_[0] = last_[1];
        last_[1] = c;
        if (end) {
          Emit(c);
          EnterText();
          break;
        }
        if (in_string_ && !dropping_ && text_bytes_++ >= max_text_bytes_) {
          Cut();
          break;
        }
        Emit(c);
        break;
      }
      case TState::Comment:
      case TState::Instruction:
      case TState::Declaration: {
        const char c = piece[i++];
        // Copied before EnterText, which takes the size of out_ as the start of the next text.
        Emit(c);
        const bool end = c == '>' && (state_ == TState::Declaration ||
                                      (state_ == TState::Comment && last_[0] == '-' && last_[1] == '-') ||
                                      (state_ == TState::Instruction && last_[1] == '?'));
        last_[0] = last_[1];
        last_[1] = c;
        if (end) EnterText();
        break;
      }
    }
  }
}

void CutBinaryPlistStrings(std::span<std::uint8_t> bytes, std::size_t max_text_bytes) {
  TBinaryPlist list(bytes);
  if (!list.Open().empty()) return;
  for (std::uint64_t object = 0; object < list.Objects(); ++object) {
    std::uint64_t offset = 0;
    if (!list.ObjectOffset(object, offset)) continue;
    std::uint8_t marker = 0;
    std::uint64_t count = 0;
    std::uint64_t content_at = 0;
    const int type = bytes[offset] >> 4;
    if (type != 0x5 && type != 0x6) continue;  // ASCII (or UTF-8) and UTF-16 strings
    // A low nibble of 15 means that the count follows as an integer object; smaller counts sit in
    // the marker itself and are passed over.
    if ((bytes[offset] & 0x0F) != 0x0F || !list.MarkerAndCount(offset, marker, count, content_at)) continue;
    const std::size_t unit = type == 0x6 ? 2 : 1;
    const std::uint64_t keep_units = max_text_bytes / unit;
    // A count that runs past the end of the list is not touched. From here on keep is below count,
    // so the reads below stay within the string.
    if (count <= keep_units || count > (list.End() - content_at) / unit) continue;
    std::uint64_t keep = keep_units;
    if (unit == 1) {
      while (keep > 0 && (bytes[content_at + keep] & 0xC0) == 0x80) --keep;
    } else if (keep > 0) {
      // A high surrogate as the last unit kept would lose its partner, so it goes too.
      const unsigned last = (bytes[content_at + 2 * (keep - 1)] << 8) | bytes[content_at + 2 * (keep - 1) + 1];
      if (last >= 0xD800 && last <= 0xDBFF) --keep;
    }
    // The count's integer object: one marker byte, then its bytes, big-endian.
    const std::size_t width = std::size_t{1} << (bytes[offset + 1] & 0x0F);
    for (std::size_t b = 0; b < width; ++b) bytes[offset + 2 + b] = static_cast<std::uint8_t>(keep >> (8 * (width - 1 - b)));
  }
}
