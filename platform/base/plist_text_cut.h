#pragma once
// Property lists read for what a window shows of them (a backup's device name and version,
// whether it is encrypted) need no text longer than a line can show, yet a device may call
// itself by megabytes of text. These routines shorten every string of a list before a parser
// sees it, so the parse and everything kept of it cost what a list of short names does. The
// shortened list keeps its structure, its keys and its other values.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Copies an XML list piece by piece, as it is read, keeping of each <string> element's text the
// first `max_text_bytes` bytes as they stand in the file: an entity reference or a UTF-8
// sequence is never cut in two, a CDATA section cut is closed, and the rest of the text up to
// the element's end tag is left out. Everything outside <string> elements (comments, CDATA
// and elements of other kinds) is copied as it is.
class TXmlPlistTextCutter {
 public:
  explicit TXmlPlistTextCutter(std::size_t max_text_bytes) : max_text_bytes_(max_text_bytes) {}

  void Feed(std::string_view piece);
  // The copy of what was fed so far.
  std::string& Out() { return out_; }

 private:
  enum class TState { Text, Open, Tag, Comment, Cdata, Instruction, Declaration };

  void Emit(char c) {
    if (!dropping_) out_.push_back(c);
  }
  // At the start of markup: classifies it once its opening bytes are known; false while they
  // may still begin a comment or a CDATA section.
  bool Classify();
  void EndTag();
  void EnterText() {
    state_ = TState::Text;
    segment_start_ = out_.size();
  }
  void Cut();

  std::size_t max_text_bytes_;
  std::string out_;
  TState state_ = TState::Text;
  // The opening bytes of the markup being read ("<!--", "<![CDATA[", "</string"...), at most
  // a tag name's worth.
  std::string head_;
  // Of a comment, CDATA section, instruction or declaration: the last bytes, to find its end.
  char last_[2] = {0, 0};
  bool in_string_ = false;
  bool dropping_ = false;
  std::size_t text_bytes_ = 0;
  // Where the text or CDATA section being read begins in out_.
  std::size_t segment_start_ = 0;
};

// In a binary list, every string object longer than `max_text_bytes` bytes (UTF-16 ones: as
// many bytes in their units) is shortened where it lies to that length, by rewriting the
// length its header gives (a UTF-8 sequence or a surrogate pair is never cut in two); the bytes
// it no longer holds stay where they are, unreferenced. A list whose tables do not read is
// left as it is.
void CutBinaryPlistStrings(std::span<std::uint8_t> bytes, std::size_t max_text_bytes);
