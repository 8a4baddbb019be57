#include "platform/base/plist_nesting.h"

#include <vector>

#include "platform/base/binary_plist.h"

namespace {

std::string TooDeep() { return "nested deeper than " + std::to_string(kMaxPlistNesting) + " levels"; }
std::string TooMany(std::uint64_t max_nodes) { return "more than " + std::to_string(max_nodes) + " nodes"; }

// Walks the tree the parser would build from the top object, one node per reference, with a
// stack of its own: at most kMaxPlistNesting containers deep and max_nodes nodes. A list
// whose objects refer to themselves never ends its depth and is refused as too deep.
std::string CheckBinary(std::span<const std::uint8_t> bytes, std::uint64_t max_nodes) {
  TBinaryPlist list(bytes);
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
  if (IsBinaryPlist(bytes)) return CheckBinary(bytes, max_nodes);
  return CheckXml(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), max_nodes);
}

std::string CheckPlistNesting(std::string_view bytes, std::uint64_t max_nodes) {
  return CheckPlistNesting(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), max_nodes);
}
