#pragma once
// The words of a message's attributed body (message.attributedBody). From iOS 15/16 on the phone
// often leaves message.text NULL or "" and keeps the words only there: an attributed string
// archived in the "typedstream" form, which begins
//
//   04 0B "streamtyped" <system version>        the stream's header
//   84 01 40                                    the type "@": an object follows
//   84 <class record>                           the attributed string, of a class whose chain
//                                               names NSAttributedString
//   <type "@"> 84 <class record>                its string, of a class whose chain names
//                                               NSString (or NSMutableString)
//   <type "+"> <length> <bytes>                 the string's UTF-8 bytes, no terminator
//
// A class record is 84, the class name (a shared string), a version number and the record of its
// superclass; 85 (nil) or a reference back to an earlier record ends the chain. A shared string
// is 84, a length and the bytes, or a reference back to an earlier shared string. Numbers are
// one byte below 128, else 81 and two bytes, or 82 and four bytes (little-endian, signed).
// References are the bytes 92 and up, counted from the first record (or shared string) of the
// stream. What follows the string (the attribute runs: message parts, mentions, links) styles
// the words and adds none, so it is not read.
//
// The reader works on the value's bytes alone and reads nothing past them; a class chain, a
// name, a table of records are all bounded. A value that is not such an archive, names more than
// it holds or refers to what it has not defined is unreadable, never a crash.
#include <cstdint>
#include <span>
#include <string>

struct TAttributedBodyText {
  enum class TRead : std::uint8_t {
    Whole,       // the string's bytes are all there
    Cut,         // the value's bytes end inside the string: its start (a carved record cut off)
    Unreadable,  // no string could be read (not an archive of an attributed string, or a hostile one)
  };
  TRead Read = TRead::Unreadable;
  // UTF-8; bytes that are no UTF-8 become U+FFFD. A cut string ends before a character the cut
  // went through.
  std::string Text;
};

// Reads the string of an archived attributed string. `whole`: the bytes are the whole value;
// false where they are only its start (a carved record whose end is gone), so that a string
// that runs past them is its start (Cut) rather than a length the value does not hold
// (Unreadable).
TAttributedBodyText ReadAttributedBodyText(std::span<const std::uint8_t> value, bool whole = true);

// Whether a value begins as such an archive does (its version and its signature "streamtyped"),
// whatever follows or is gone: the start of a message's attributed body.
bool BeginsAsTypedStream(std::span<const std::uint8_t> value);
