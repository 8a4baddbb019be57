#include "platform/base/plist_nesting.h"

#include <cstring>
#include <vector>

namespace {

constexpr std::string_view kBinarySignature = "bplist00";
constexpr std::size_t kTrailerSize = 32;

std::string TooDeep() { return "nested deeper than " + std::to_string(kMaxPlistNesting) + " levels"; }
std::string TooMany(std::uint64_t max_nodes) { return "more than " + std::to_string(max_nodes) + " nodes"; }

std::uint64_t BigEndian(const std::uint8_t* at, std::size_t bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < bytes; ++i) value = (value << 8) | at[i];
  return value;
}

// A binary list: the trailer's tables, and the containers' references read from them.
class TBinaryList {
 public:
  explicit TBinaryList(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  // Reads the trailer; "" when it is sound.
  std::string Open() {
    if (bytes_.size() < kBinarySignature.size() + kTrailerSize) return "too short for a binary list";
    const std::uint8_t* trailer = bytes_.data() + bytes_.size() - kTrailerSize;
    offset_size_ = trailer[6];
    ref_size_ = trailer[7];
    objects_ = BigEndian(trailer + 8, 8);
    top_ = BigEndian(trailer + 16, 8);
    table_ = BigEndian(trailer + 24, 8);
    end_ = bytes_.size() - kTrailerSize;
    if (offset_size_ < 1 || offset_size_ > 8 || ref_size_ < 1 || ref_size_ > 8) return "a damaged trailer";
    if (objects_ == 0 || top_ >= objects_ || table_ < kBinarySignature.size() || table_ > end_ ||
        objects_ > (end_ - table_) / offset_size_) {
      return "a damaged offset table";
    }
    return {};
  }

  std::uint64_t Top() const { return top_; }

  // The object's container: whether it is one, and where its references begin and how many
  // there are. False when the object lies outside the file.
  bool Container(std::uint64_t object, bool& container, std::uint64_t& refs_at, std::uint64_t& refs) const {
    container = false;
    if (object >= objects_) return false;
    const std::uint64_t offset = BigEndian(bytes_.data() + table_ + object * offset_size_, offset_size_);
    if (offset < kBinarySignature.size() || offset >= end_) return false;
    const std::uint8_t marker = bytes_[offset];
    const int type = marker >> 4;
    // Arrays, ordered sets, sets and dictionaries hold references to other objects.
    if (type != 0xA && type != 0xB && type != 0xC && type != 0xD) return true;
    std::uint64_t count = marker & 0x0F;
    std::uint64_t at = offset + 1;
    if (count == 0x0F) {  // the count follows as an integer object
      if (at >= end_ || (bytes_[at] >> 4) != 0x1) return false;
      const std::size_t width = std::size_t{1} << (bytes_[at] & 0x0F);
      if (width > 8 || end_ - at - 1 < width) return false;
      count = BigEndian(bytes_.data() + at + 1, width);
      at += 1 + width;
    }
    if (type == 0xD) {
      if (count > UINT64_MAX / 2) return false;
      count *= 2;  // keys, then values
    }
    if (count > (end_ - at) / ref_size_) return false;
    container = true;
    refs_at = at;
    refs = count;
    return true;
  }

  std::uint64_t Ref(std::uint64_t refs_at, std::uint64_t index) const {
    return BigEndian(bytes_.data() + refs_at + index * ref_size_, ref_size_);
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t offset_size_ = 0;
  std::size_t ref_size_ = 0;
  std::uint64_t objects_ = 0;
  std::uint64_t top_ = 0;
  std::uint64_t table_ = 0;
  std::uint64_t end_ = 0;
};

// Walks the tree the parser would build from the top object, one node per reference, with a
// stack of its own: at most kMaxPlistNesting containers deep and max_nodes nodes. A list
// whose objects refer to themselves never ends its depth and is refused as too deep.
std::string CheckBinary(std::span<const std::uint8_t> bytes, std::uint64_t max_nodes) {
  TBinaryList list(bytes);
  if (std::string damaged = list.Open(); !damaged.empty()) return damaged;
  struct TFrame {
    std::uint64_t refs_at;
    std::uint64_t refs;
    std::uint64_t next;
  };
  std::vector<TFrame> stack;
  std::uint64_t nodes = 0;
  auto visit = [&](std::uint64_t object) -> std::string {
    if (++nodes > max_nodes) return TooMany(max_nodes);
    bool container = false;
    std::uint64_t refs_at = 0, refs = 0;
    if (!list.Container(object, container, refs_at, refs)) return "a reference out of range";
    if (!container) return {};
    if (stack.size() >= static_cast<std::size_t>(kMaxPlistNesting)) return TooDeep();
    stack.push_back({refs_at, refs, 0});
    return {};
  };
  if (std::string refused = visit(list.Top()); !refused.empty()) return refused;
  while (!stack.empty()) {
    TFrame& frame = stack.back();
    if (frame.next == frame.refs) {
      stack.pop_back();
      continue;
    }
    const std::uint64_t child = list.Ref(frame.refs_at, frame.next++);
    if (std::string refused = visit(child); !refused.empty()) return refused;
  }
  return {};
}

// Counts the elements of an XML text: how deep they nest and how many there are. Comments,
// processing instructions, declarations and CDATA sections are stepped over.
std::string CheckXml(std::string_view text, std::uint64_t max_nodes) {
  std::uint64_t elements = 0;
  int depth = 0;
  std::size_t at = 0;
  auto skip_past = [&](std::string_view end) {
    const std::size_t found = text.find(end, at);
    at = found == std::string_view::npos ? text.size() : found + end.size();
  };
  while ((at = text.find('<', at)) != std::string_view::npos) {
    const std::string_view rest = text.substr(at);
    if (rest.starts_with("<!--")) {
      at += 4;
      skip_past("-->");
    } else if (rest.starts_with("<![CDATA[")) {
      at += 9;
      skip_past("]]>");
    } else if (rest.starts_with("<?")) {
      at += 2;
      skip_past("?>");
    } else if (rest.starts_with("<!")) {
      // A declaration; an internal subset in brackets may hold ">".
      const std::size_t close = text.find('>', at);
      const std::size_t open = text.find('[', at);
      at += 2;
      skip_past(open != std::string_view::npos && open < close ? "]>" : ">");
    } else if (rest.starts_with("</")) {
      if (depth > 0) --depth;
      at += 2;
      skip_past(">");
    } else {
      const std::size_t close = text.find('>', at);
      const bool empty = close != std::string_view::npos && close > at && text[close - 1] == '/';
      if (++elements > max_nodes) return TooMany(max_nodes);
      // The list's own root element and a value inside the deepest container come on top of
      // the containers' levels.
      if (!empty && ++depth > kMaxPlistNesting + 2) return TooDeep();
      at = close == std::string_view::npos ? text.size() : close + 1;
    }
  }
  return {};
}

}  // namespace

std::string CheckPlistNesting(std::span<const std::uint8_t> bytes, std::uint64_t max_nodes) {
  if (bytes.size() > kBinarySignature.size() &&
      std::memcmp(bytes.data(), kBinarySignature.data(), kBinarySignature.size()) == 0) {
    return CheckBinary(bytes, max_nodes);
  }
  return CheckXml(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), max_nodes);
}

std::string CheckPlistNesting(std::string_view bytes, std::uint64_t max_nodes) {
  return CheckPlistNesting(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), max_nodes);
}
