/*
 * Builds the bytes of an archived attributed string by hand, either whole or damaged in one chosen
 * way. MakeAttributedBody drives a TStreamWriter through a fixed order: header, outer object with
 * its classes, inner string, attribute runs, closing tag. The writer numbers shared strings and
 * records by the order in which it writes them, so moving or dropping an earlier write changes
 * what later references mean. A fault swaps one step for a bad one; some faults return at once,
 * the others go on writing the rest as usual.
 */
#include "tools/fixturegen/fixture_typedstream.h"

#include <algorithm>
#include <cstdint>
#include <map>

namespace {

constexpr std::uint8_t kTagInt16 = 0x81, kTagInt32 = 0x82, kTagNew = 0x84, kTagNil = 0x85, kTagEnd = 0x86;
// A reference is this base plus the position counted from zero: 0x92 names the first entry, 0x94
// the third, and 0xFF the last one that a single byte can reach.
constexpr std::uint8_t kTagFirstReference = 0x92;

struct TClass {
  std::string name;
  int version = 0;
};
using TClassChain = std::vector<TClass>;

const TClassChain kAttributedString = {{"NSMutableAttributedString", 0}, {"NSAttributedString", 0}, {"NSObject", 0}};
const TClassChain kString = {{"NSString", 1}, {"NSObject", 0}};
const TClassChain kMutableString = {{"NSMutableString", 1}, {"NSString", 1}, {"NSObject", 0}};
const TClassChain kDictionary = {{"NSDictionary", 0}, {"NSObject", 0}};
const TClassChain kNumber = {{"NSNumber", 0}, {"NSValue", 0}, {"NSObject", 0}};
const TClassChain kUrl = {{"NSURL", 0}, {"NSObject", 0}};
const TClassChain kArray = {{"NSArray", 0}, {"NSObject", 0}};

// Writes a stream as the archiver does: shared strings and records (classes as they are
// written, each object after its classes) are written once, then referred to.
class TStreamWriter {
 public:
  TFixtureBlob out;

  void Byte(std::uint8_t b) { out.push_back(b); }
  void Raw(std::string_view bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

  // Takes the shortest form that holds the value, low byte first: 5 is 05, 128 is 81 80 00, 1000
  // is 81 E8 03, 40,000 is 82 40 9C 00 00. Negative values never take the bare byte, so -1 is 81
  // FF FF.
  void Number(std::int64_t value) {
    if (value >= 0 && value < 0x80) {
      Byte(static_cast<std::uint8_t>(value));
    } else if (value >= INT16_MIN && value <= INT16_MAX) {
      Byte(kTagInt16);
      Little(static_cast<std::uint32_t>(value), 2);
    } else {
      Byte(kTagInt32);
      Little(static_cast<std::uint32_t>(value), 4);
    }
  }
  void Little(std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) Byte(static_cast<std::uint8_t>(value >> (8 * i)));
  }

  void Header() {
    Byte(4);
    Byte(11);
    Raw("streamtyped");
    Number(1000);
  }

  void SharedString(const std::string& text) {
    // (A one-byte reference names the first 110; the hostile chain writes more, anew.)
    const auto it = std::find(strings_.begin(), strings_.end(), text);
    // Position 109 still fits, as 0xFF. A text first written beyond that is spelled out again at
    // each use.
    if (it != strings_.end() && it - strings_.begin() < 0x100 - kTagFirstReference) {
      Byte(static_cast<std::uint8_t>(kTagFirstReference + (it - strings_.begin())));
      return;
    }
    Byte(kTagNew);
    Number(static_cast<std::int64_t>(text.size()));
    Raw(text);
    strings_.push_back(text);
  }

  // Walks from the class up to its root and stops at the first one already on record, because that
  // record brings its own superclasses along. After an NSMutableAttributedString chain (records 0
  // to 2) and its object (3), an NSString writes only itself and then 0x94, the reference to
  // NSObject. Only a chain that reaches its end without such a hit is closed with the nil tag.
  void Classes(const TClassChain& chain) {
    for (const TClass& c : chain) {
      const auto it = std::find(records_.begin(), records_.end(), c.name);
      if (it != records_.end()) {
        Byte(static_cast<std::uint8_t>(kTagFirstReference + (it - records_.begin())));
        return;
      }
      Byte(kTagNew);
      SharedString(c.name);
      Number(c.version);
      records_.push_back(c.name);
    }
    Byte(kTagNil);
  }

  // A new object of the chain's class (the type "@" before it is the caller's).
  void NewObject(const TClassChain& chain) {
    Byte(kTagNew);
    Classes(chain);
    // The object takes a number too, after its classes. Its entry is an empty name, which matches
    // no class name and only keeps the later numbers right. The object stays open: the caller
    // writes its values and the end tag.
    records_.emplace_back();
  }

  // The length counts UTF-8 bytes, unlike the attribute runs, which count UTF-16 units.
  void StringObject(std::string_view text, const TClassChain& chain = kString) {
    SharedString("@");
    NewObject(chain);
    SharedString("+");
    Number(static_cast<std::int64_t>(text.size()));
    Raw(text);
    Byte(kTagEnd);
  }

  void NumberObject(std::int64_t value) {
    SharedString("@");
    NewObject(kNumber);
    SharedString("q");
    Number(value);
    Byte(kTagEnd);
  }

  void UrlObject(std::string_view address) {
    SharedString("@");
    NewObject(kUrl);
    SharedString("c");
    Number(0);  // not relative to a base
    // The address is a complete string object inside the URL object, so two end tags follow each
    // other, the inner one first.
    StringObject(address);
    Byte(kTagEnd);
  }

 private:
  std::vector<std::string> strings_;
  std::vector<std::string> records_;
};

// The runs of the text: each range of one set of attributes, in order.
struct TRun {
  std::size_t length = 0;
  // These point into the caller's list, which must outlive the runs.
  std::vector<const TBodyAttribute*> attributes;
};

// Cuts the text wherever an attribute starts or ends, then gives each piece the attributes that
// cover it whole. With 10 units and one attribute at 4 of length 3, the cuts are 0, 4, 7, 10 and
// the runs are 4, 3 and 3 long, the middle one carrying the attribute. Overlapping attributes
// share the run where they meet; an empty text has no runs.
std::vector<TRun> RunsOf(std::size_t text_length, const std::vector<TBodyAttribute>& attributes) {
  std::vector<std::size_t> cuts = {0, text_length};
  for (const TBodyAttribute& a : attributes) {
    // Clamping keeps an attribute that reaches past the text from making a run beyond its end.
    cuts.push_back(std::min(a.start, text_length));
    cuts.push_back(std::min(a.start + a.length, text_length));
  }
  std::sort(cuts.begin(), cuts.end());
  // Without this, attributes that touch, or that start at 0, would make runs of length zero.
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  std::vector<TRun> runs;
  for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
    TRun run{cuts[i + 1] - cuts[i], {}};
    for (const TBodyAttribute& a : attributes)
      if (a.start <= cuts[i] && a.start + a.length >= cuts[i + 1]) run.attributes.push_back(&a);
    runs.push_back(run);
  }
  return runs;
}

void WriteRuns(TStreamWriter& w, std::size_t text_length, const std::vector<TBodyAttribute>& attributes) {
  for (const TRun& run : RunsOf(text_length, attributes)) {
    w.SharedString("iI");
    w.Number(1);
    w.Number(static_cast<std::int64_t>(run.length));
    w.SharedString("@");
    w.NewObject(kDictionary);
    w.SharedString("i");
    // The number of key and value pairs that follow: the message part, which each run has, and one
    // for each attribute, so 2 for a run with a single link.
    w.Number(static_cast<std::int64_t>(1 + run.attributes.size()));
    w.StringObject("__kIMMessagePartAttributeName");
    w.NumberObject(0);
    for (const TBodyAttribute* a : run.attributes) {
      w.StringObject(a->key);
      if (a->key == "__kIMLinkAttributeName") {
        w.UrlObject(a->value);
      } else {
        w.StringObject(a->value);
      }
    }
    w.Byte(kTagEnd);
  }
}

}  // namespace

// Counts lead bytes and passes over continuation bytes (10xxxxxx). A lead byte from 0xF0 up starts
// a character beyond U+FFFF, which takes a surrogate pair: "é" (C3 A9) gives 1, an emoji of four
// bytes gives 2. The text is taken to be valid UTF-8.
std::size_t Utf16Length(std::string_view text) {
  std::size_t units = 0;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if ((b & 0xC0) != 0x80) units += b >= 0xF0 ? 2 : 1;
  }
  return units;
}

TFixtureBlob MakeAttributedBody(std::string_view text, const std::vector<TBodyAttribute>& attributes,
                                bool mutable_string, TBodyFault fault) {
  TStreamWriter w;
  if (fault == TBodyFault::NotAnArchive) {
    // Bytes of another kind of value: a small binary property list's start, then noise.
    w.Raw("bplist00");
    for (std::size_t i = 0; i < 96; ++i) w.Byte(static_cast<std::uint8_t>(i * 37 + 11));
    return w.out;
  }
  if (fault == TBodyFault::WrongSignature) {
    w.Byte(4);
    w.Byte(11);
    // As long as the real signature, so the length byte 11 still fits and only comparing the text
    // tells them apart.
    w.Raw("streamtypes");
    w.Number(1000);
  } else {
    w.Header();
  }
  w.SharedString("@");
  if (fault == TBodyFault::EndlessChain) {
    // Class after class, each the superclass of the one before.
    w.Byte(kTagNew);
    for (int i = 0; i < 300; ++i) {
      w.Byte(kTagNew);
      w.SharedString("NSAttributedString" + std::to_string(i));
      w.Number(0);
    }
    w.Byte(kTagNil);
  } else if (fault == TBodyFault::ChainOf100000) {
    // Three bytes a class: new, its name (shared once, then referred to), its version.
    w.Byte(kTagNew);
    for (int i = 0; i < 100000; ++i) {
      w.Byte(kTagNew);
      // "@" was shared first, so this name is number 1 and each class after the first is 84 93 00,
      // about 300,000 bytes in all.
      w.SharedString("NSAttributedString");
      w.Number(0);
    }
    w.Byte(kTagNil);
  } else if (fault == TBodyFault::Nested100000) {
    // An attributed string whose first value is an object of its class, whose first value is one
    // of its class, and so on: three bytes an object after the first.
    w.NewObject(kAttributedString);
    for (int i = 0; i < 100000; ++i) {
      w.SharedString("@");
      // Each round is 92 84 92: the type "@", a new object, and a reference to the class at record
      // 0. None of these objects gets an end tag.
      w.NewObject(kAttributedString);
    }
  } else {
    w.NewObject(fault == TBodyFault::NotAttributed ? kArray : kAttributedString);
  }
  if (fault == TBodyFault::CutInClasses) {
    // Cut half way through the class records, inside the NSAttributedString name.
    TFixtureBlob& out = w.out;
    const std::string name = "NSAttributedString";
    // The first match is the second class, since "NSMutableAttributedString" does not contain this
    // name. Nine of its 18 letters stay, behind a length byte that still says 18.
    const auto at = std::search(out.begin(), out.end(), name.begin(), name.end());
    out.erase(at + static_cast<std::ptrdiff_t>(name.size() / 2), out.end());
    return out;
  }
  w.SharedString("@");
  if (fault == TBodyFault::NotAString) {
    w.NewObject(kNumber);
  } else if (fault == TBodyFault::NameLengthPastValue) {
    // The string's class, whose name claims 32,767 bytes.
    w.Byte(kTagNew);
    w.Byte(kTagNew);
    w.Byte(kTagNew);
    w.Number(0x7FFF);
    w.Raw("NSString");
    return w.out;
  } else if (fault == TBodyFault::UndefinedRecord) {
    w.Byte(kTagNew);
    w.Byte(kTagNew);
    w.SharedString("NSString");
    w.Number(1);
    w.Byte(0xF0);  // record 94: none such
  } else {
    w.NewObject(mutable_string ? kMutableString : kString);
  }
  if (fault == TBodyFault::UndefinedString) {
    w.Byte(0xC0);  // shared string 46: none such
  } else {
    w.SharedString("+");
  }
  std::string bytes(text);
  // C3 needs a continuation byte and 28 is none; FF and FE occur nowhere in UTF-8. The length
  // below is taken from the damaged bytes, so the archive around them stays readable.
  if (fault == TBodyFault::BrokenUtf8) bytes = bytes.substr(0, bytes.size() / 2) + "\xC3\x28 \xFF\xFE" + bytes.substr(bytes.size() / 2);
  if (fault == TBodyFault::NegativeLength) {
    // Written by hand because Number would put -1 into the two-byte form.
    w.Byte(kTagInt32);
    w.Little(0xFFFFFFFFu, 4);
  } else if (fault == TBodyFault::LengthPastValue) {
    // The claim passes the end only while the runs and end tags after the string take fewer than
    // 5,000 bytes.
    w.Number(static_cast<std::int64_t>(bytes.size()) + 5000);
  } else {
    w.Number(static_cast<std::int64_t>(bytes.size()));
  }
  w.Raw(bytes);
  w.Byte(kTagEnd);
  WriteRuns(w, Utf16Length(text), attributes);
  w.Byte(kTagEnd);
  return w.out;
}

// The list is kept by hand: a new fault has to be added here or to the giant ones to be part of
// either set.
const std::vector<TBodyFault>& UnreadableBodyFaults() {
  static const std::vector<TBodyFault> faults = {
      TBodyFault::LengthPastValue, TBodyFault::NegativeLength, TBodyFault::NameLengthPastValue,
      TBodyFault::UndefinedRecord, TBodyFault::UndefinedString, TBodyFault::EndlessChain,
      TBodyFault::NotAString,      TBodyFault::NotAttributed,  TBodyFault::WrongSignature,
      TBodyFault::CutInClasses,    TBodyFault::NotAnArchive,
  };
  return faults;
}

const std::vector<TBodyFault>& GiantBodyFaults() {
  static const std::vector<TBodyFault> faults = {TBodyFault::ChainOf100000, TBodyFault::Nested100000};
  return faults;
}

// Without a default case a compiler can warn about an enumerator that has no name here; a value
// outside the enumeration gives an empty text.
const char* BodyFaultName(TBodyFault fault) {
  switch (fault) {
    case TBodyFault::None: return "none";
    case TBodyFault::LengthPastValue: return "length past the value";
    case TBodyFault::NegativeLength: return "negative length";
    case TBodyFault::NameLengthPastValue: return "class name's length past the value";
    case TBodyFault::UndefinedRecord: return "reference to no record";
    case TBodyFault::UndefinedString: return "reference to no shared string";
    case TBodyFault::EndlessChain: return "endless class chain";
    case TBodyFault::ChainOf100000: return "class chain of 100,000";
    case TBodyFault::Nested100000: return "100,000 nested objects";
    case TBodyFault::NotAString: return "string of another class";
    case TBodyFault::NotAttributed: return "object of another class";
    case TBodyFault::WrongSignature: return "wrong signature";
    case TBodyFault::CutInClasses: return "cut inside the class records";
    case TBodyFault::NotAnArchive: return "no archive";
    case TBodyFault::BrokenUtf8: return "broken UTF-8";
  }
  return "";
}
