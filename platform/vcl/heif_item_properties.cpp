#include "platform/vcl/heif_item_properties.h"

#include <algorithm>
#include <string_view>

namespace {

// The most top-level boxes walked before the 'meta' box, and the most properties and
// associations read.
constexpr int kMaxTopBoxes = 1024;
constexpr std::size_t kMaxProperties = 1 << 16;

std::uint64_t BigEndian(std::span<const std::uint8_t> b, std::size_t at, int length) {
  std::uint64_t value = 0;
  for (int i = 0; i < length; ++i) value = value << 8 | b[at + static_cast<std::size_t>(i)];
  return value;
}

struct TBox {
  std::string_view Type;
  std::span<const std::uint8_t> Content;
};

// The box at `at` of `bytes`, whole within them (a size of 0 runs to their end); false when it
// is not.
bool ReadBox(std::span<const std::uint8_t> bytes, std::size_t at, TBox& box, std::size_t& next) {
  if (at > bytes.size() || bytes.size() - at < 8) return false;
  std::uint64_t size = BigEndian(bytes, at, 4);
  std::size_t header = 8;
  if (size == 1) {
    if (bytes.size() - at < 16) return false;
    size = BigEndian(bytes, at + 8, 8);
    header = 16;
  } else if (size == 0) {
    size = bytes.size() - at;
  }
  if (size < header || size > bytes.size() - at) return false;
  box.Type = std::string_view(reinterpret_cast<const char*>(bytes.data() + at + 4), 4);
  box.Content = bytes.subspan(at + header, static_cast<std::size_t>(size) - header);
  next = at + static_cast<std::size_t>(size);
  return true;
}

// The first child of `type` among the boxes of `bytes`; false when there is none, or a box
// before it cannot be read.
bool FindChild(std::span<const std::uint8_t> bytes, std::string_view type, TBox& found, int max_boxes) {
  TBox box;
  std::size_t next = 0;
  for (std::size_t at = 0; at < bytes.size() && max_boxes-- > 0; at = next) {
    if (!ReadBox(bytes, at, box, next)) return false;
    if (box.Type == type) {
      found = box;
      return true;
    }
  }
  return false;
}

// One 'ipma' box's associations of items to 'hvcC' properties (`hvcc[i]`: the content of the
// property of index i + 1, empty for other properties).
bool ReadAssociations(std::span<const std::uint8_t> ipma, const std::vector<std::span<const std::uint8_t>>& hvcc,
                      THvcCOfItems& items) {
  if (ipma.size() < 8) return false;
  const int version = ipma[0];
  const bool wide_index = (ipma[3] & 1) != 0;
  const std::uint64_t entries = BigEndian(ipma, 4, 4);
  std::size_t at = 8;
  for (std::uint64_t e = 0; e < entries; ++e) {
    const int id_bytes = version < 1 ? 2 : 4;
    if (ipma.size() - at < static_cast<std::size_t>(id_bytes) + 1) return false;
    const auto item = static_cast<std::uint32_t>(BigEndian(ipma, at, id_bytes));
    const int count = ipma[at + static_cast<std::size_t>(id_bytes)];
    at += static_cast<std::size_t>(id_bytes) + 1;
    const std::size_t index_bytes = wide_index ? 2 : 1;
    if ((ipma.size() - at) / index_bytes < static_cast<std::size_t>(count)) return false;
    for (int a = 0; a < count; ++a, at += index_bytes) {
      const std::uint64_t index = BigEndian(ipma, at, static_cast<int>(index_bytes)) & (wide_index ? 0x7FFF : 0x7F);
      if (index >= 1 && index <= hvcc.size() && !hvcc[index - 1].empty()) items[item].push_back(hvcc[index - 1]);
    }
  }
  return true;
}

}  // namespace

bool ReadHvcCOfItems(std::span<const std::uint8_t> bytes, THvcCOfItems& items) {
  items.clear();
  TBox meta, iprp, ipco;
  if (!FindChild(bytes, "meta", meta, kMaxTopBoxes) || meta.Content.size() < 4) return false;
  const std::span<const std::uint8_t> children = meta.Content.subspan(4);  // after version and flags
  if (!FindChild(children, "iprp", iprp, kMaxTopBoxes) || !FindChild(iprp.Content, "ipco", ipco, kMaxTopBoxes))
    return false;
  std::vector<std::span<const std::uint8_t>> hvcc;
  TBox box;
  std::size_t next = 0;
  for (std::size_t at = 0; at < ipco.Content.size() && hvcc.size() < kMaxProperties; at = next) {
    if (!ReadBox(ipco.Content, at, box, next)) return false;
    // An empty span for every other property; an 'hvcC' holds at least its 23 bytes.
    hvcc.push_back(box.Type == "hvcC" && !box.Content.empty() ? box.Content : std::span<const std::uint8_t>());
  }
  bool any = false;
  for (std::size_t at = 0; at < iprp.Content.size(); at = next) {
    if (!ReadBox(iprp.Content, at, box, next)) return false;
    if (box.Type != "ipma") continue;
    if (!ReadAssociations(box.Content, hvcc, items)) return false;
    any = true;
  }
  return any;
}
