#include "recovery/attributed_body.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/base/utf.h"
#include "recovery/carved_marks.h"

namespace {

// The stream's tags.
constexpr std::uint8_t kTagInt16 = 0x81;
constexpr std::uint8_t kTagInt32 = 0x82;
constexpr std::uint8_t kTagNew = 0x84;
constexpr std::uint8_t kTagNil = 0x85;
constexpr std::uint8_t kTagFirstReference = 0x92;

constexpr std::uint8_t kStreamVersion = 4;
constexpr std::string_view kSignature = "streamtyped";

// Bounds no archive of a message's string comes near: classes in one chain, bytes of a class
// name or type, and records or shared strings (as many as a one-byte reference can name).
constexpr std::size_t kMaxChain = 16;
constexpr std::int64_t kMaxName = 256;
constexpr std::size_t kMaxEntries = 0x100 - kTagFirstReference;

// The names a class chain gives, innermost first (its own name, then its superclasses').
class TClassNames {
 public:
  bool Add(std::string_view name) {
    if (count_ == names_.size()) return false;
    names_[count_++] = name;
    return true;
  }
  bool EndsWith(std::string_view suffix) const {
    for (std::size_t i = 0; i < count_; ++i)
      if (names_[i].ends_with(suffix)) return true;
    return false;
  }
  bool Has(std::string_view name) const {
    for (std::size_t i = 0; i < count_; ++i)
      if (names_[i] == name) return true;
    return false;
  }

 private:
  std::array<std::string_view, kMaxChain + 1> names_{};
  std::size_t count_ = 0;
};

// The archive read forward from its first byte; every read checked against the bytes there.
class TTypedStreamReader {
 public:
  explicit TTypedStreamReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::size_t Left() const { return bytes_.size() - at_; }
  std::span<const std::uint8_t> Rest() const { return bytes_.subspan(at_); }

  bool Byte(std::uint8_t& b) {
    if (at_ >= bytes_.size()) return false;
    b = bytes_[at_++];
    return true;
  }

  bool Bytes(std::size_t count, std::string_view& out) {
    if (count > Left()) return false;
    out = std::string_view(reinterpret_cast<const char*>(bytes_.data() + at_), count);
    at_ += count;
    return true;
  }

  // A number: one byte below 128, or 81 and a signed 16-bit, or 82 and a signed 32-bit value.
  bool Number(std::int64_t& value) {
    std::uint8_t tag = 0;
    if (!Byte(tag)) return false;
    if (tag < 0x80) {
      value = tag;
      return true;
    }
    const std::size_t size = tag == kTagInt16 ? 2 : tag == kTagInt32 ? 4 : 0;
    if (size == 0 || size > Left()) return false;
    std::uint32_t raw = 0;
    for (std::size_t i = 0; i < size; ++i) raw |= static_cast<std::uint32_t>(bytes_[at_ + i]) << (8 * i);
    at_ += size;
    value = size == 2 ? static_cast<std::int16_t>(raw) : static_cast<std::int32_t>(raw);
    return true;
  }

  // The stream's header: its version, its signature as a counted string, and the version of the
  // system that wrote it.
  bool Header() {
    std::uint8_t version = 0, length = 0;
    std::string_view signature;
    std::int64_t system = 0;
    return Byte(version) && version == kStreamVersion && Byte(length) && length == kSignature.size() &&
           Bytes(length, signature) && signature == kSignature && Number(system);
  }

  // A shared string: a new one (84, a length, the bytes) or a reference to one read before.
  bool SharedString(std::string_view& out) {
    std::uint8_t tag = 0;
    if (!Byte(tag)) return false;
    if (tag >= kTagFirstReference) {
      const std::size_t index = tag - kTagFirstReference;
      if (index >= strings_count_) return false;
      out = strings_[index];
      return true;
    }
    std::int64_t length = 0;
    if (tag != kTagNew || !Number(length) || length < 0 || length > kMaxName ||
        !Bytes(static_cast<std::size_t>(length), out) || strings_count_ == strings_.size())
      return false;
    strings_[strings_count_++] = out;
    return true;
  }

  // A type: the shared string that says what the next value is.
  bool Type(std::string_view wanted) {
    std::string_view type;
    return SharedString(type) && type == wanted;
  }

  // A new object (84) and its class chain: each class new (84, its name, its version, then its
  // superclass), ending in nil or a reference to a record read before. The classes are recorded
  // as they are read, the object after them.
  bool NewObject(TClassNames& names) {
    std::uint8_t tag = 0;
    if (!Byte(tag) || tag != kTagNew) return false;
    for (std::size_t depth = 0;; ++depth) {
      if (!Byte(tag)) return false;
      if (tag == kTagNil) break;
      if (tag >= kTagFirstReference) {
        const std::size_t index = tag - kTagFirstReference;
        if (index >= records_count_) return false;
        if (!records_[index].empty() && !names.Add(records_[index])) return false;
        break;
      }
      std::string_view name;
      std::int64_t version = 0;
      if (tag != kTagNew || depth == kMaxChain || !SharedString(name) || name.empty() || !Number(version) ||
          !Record(name) || !names.Add(name))
        return false;
    }
    return Record({});
  }

 private:
  // A class (by its name) or an object (no name) that later references may name.
  bool Record(std::string_view class_name) {
    if (records_count_ == records_.size()) return false;
    records_[records_count_++] = class_name;
    return true;
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
  std::array<std::string_view, kMaxEntries> strings_{};
  std::size_t strings_count_ = 0;
  std::array<std::string_view, kMaxEntries> records_{};
  std::size_t records_count_ = 0;
};

std::string ToText(std::string_view bytes) {
  return IsValidUtf8(bytes) ? std::string(bytes) : Utf16ToUtf8(Utf8ToUtf16(bytes));
}

}  // namespace

TAttributedBodyText ReadAttributedBodyText(std::span<const std::uint8_t> value, bool whole) {
  TAttributedBodyText out;
  TTypedStreamReader stream(value);
  TClassNames attributed, string;
  std::int64_t length = 0;
  // The attributed string, then its string object, then the string's bytes.
  if (!stream.Header() || !stream.Type("@") || !stream.NewObject(attributed) ||
      !attributed.EndsWith("AttributedString") || !stream.Type("@") || !stream.NewObject(string) ||
      !(string.Has("NSString") || string.Has("NSMutableString")) || !stream.Type("+") || !stream.Number(length) ||
      length < 0)
    return out;
  const auto wanted = static_cast<std::uint64_t>(length);
  if (wanted <= stream.Left()) {
    std::string_view bytes;
    stream.Bytes(static_cast<std::size_t>(wanted), bytes);
    out.Read = TAttributedBodyText::TRead::Whole;
    out.Text = ToText(bytes);
    return out;
  }
  // The value says it holds more than it does: where only its start is there, the string's
  // start is; a whole value that claims more is no archive to trust.
  if (whole) return out;
  const std::span<const std::uint8_t> rest = stream.Rest();
  const std::size_t complete = CompleteUtf8Length(rest);
  out.Read = TAttributedBodyText::TRead::Cut;
  out.Text = ToText(std::string_view(reinterpret_cast<const char*>(rest.data()), complete));
  return out;
}

bool BeginsAsTypedStream(std::span<const std::uint8_t> value) {
  return value.size() >= 2 + kSignature.size() && value[0] == kStreamVersion && value[1] == kSignature.size() &&
         std::equal(kSignature.begin(), kSignature.end(), value.begin() + 2);
}
