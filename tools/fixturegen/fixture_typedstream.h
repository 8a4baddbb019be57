#pragma once
// Attributed bodies of messages (message.attributedBody) as the phone's Messages archives them in
// the "typedstream" form (see the layouts' README): the header "streamtyped", the class records of
// the attributed string (NSMutableAttributedString, NSAttributedString, NSObject) and of its
// string (NSString, or NSMutableString), the string as "+" with its length and UTF-8 bytes, then
// the attribute runs (NSDictionary records: every run names its message part, a mention or a link
// adds its own key). The length of the string takes the form its size gives: one byte below 128,
// else 81 and two bytes (up to 32,767), else 82 and four bytes.
//
// Faults make the hostile values a reader must survive: each is an archive damaged in one way.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tools/fixturegen/fixture_db.h"

// An attribute of a range of the text (counted in UTF-16 units, as the archive counts them).
struct TBodyAttribute {
  std::size_t start = 0;
  std::size_t length = 0;
  std::string key;    // "__kIMMentionConfirmedMention", "__kIMLinkAttributeName"
  std::string value;  // the mentioned handle, the link's address
};

enum class TBodyFault {
  None,
  LengthPastValue,    // the string's length claims more bytes than the value holds
  NegativeLength,     // the string's length is -1 (82 FF FF FF FF)
  NameLengthPastValue,  // a class name's length runs past the value
  UndefinedRecord,    // a superclass named by a reference to no record read
  UndefinedString,    // the string's type given by a reference to no shared string
  EndlessChain,       // the attributed string's class has hundreds of superclasses
  ChainOf100000,      // ... 100,000 superclasses, each named by a reference to one shared name
  Nested100000,       // 100,000 objects, each the first value of the one before
  NotAString,         // the attributed string's string is an NSNumber
  NotAttributed,      // the archived object is an NSArray
  WrongSignature,     // the header says "streamtypes"
  CutInClasses,       // the value ends inside the class records
  NotAnArchive,       // bytes that are no archive at all
  BrokenUtf8,         // a readable archive whose string holds bytes that are no UTF-8
};

// The attributed body of `text`; `mutable_string` archives the string as an NSMutableString.
TFixtureBlob MakeAttributedBody(std::string_view text, const std::vector<TBodyAttribute>& attributes = {},
                                bool mutable_string = false, TBodyFault fault = TBodyFault::None);

// The faults that leave no string to read (all but BrokenUtf8 and the giant ones), in a fixed order.
const std::vector<TBodyFault>& UnreadableBodyFaults();
// Those of hundreds of kilobytes that leave no string either: a chain of 100,000 classes, 100,000
// nested objects.
const std::vector<TBodyFault>& GiantBodyFaults();
const char* BodyFaultName(TBodyFault fault);

// The length of UTF-8 text in UTF-16 units.
std::size_t Utf16Length(std::string_view text);
