// TkListGroup: "HideItemData", the hidden members of a collapsed group as strings of a form.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "listview/list_groups.h"
#include "listview/list_item.h"
#include "listview/sk_list_view.h"
#include "listview/sub_items.h"
#include "platform/base/text.h"

namespace {

constexpr std::string_view kCaption = "Cap=";
constexpr std::string_view kSubItems = "Sub=";
constexpr std::string_view kSubImages = "Sig=";

// A whole number as the class library reads one: an optional sign, then decimal digits or
// hexadecimal ones after "$" or "0x". Nothing for anything else or a value beyond 64 bits.
std::optional<std::int64_t> ParseInteger(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (!text.empty() && text.front() == '$') {
    base = 16;
    text.remove_prefix(1);
  } else if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return std::nullopt;
    if (value > (UINT64_MAX - static_cast<std::uint64_t>(digit)) / static_cast<std::uint64_t>(base)) {
      return std::nullopt;
    }
    value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
  }
  // Hexadecimal digits may spell any 64-bit pattern; decimal ones stay within the signed range.
  if (base == 10 && value > (negative ? std::uint64_t{1} << 63 : static_cast<std::uint64_t>(INT64_MAX))) {
    return std::nullopt;
  }
  const auto signed_value = static_cast<std::int64_t>(value);
  return negative ? static_cast<std::int64_t>(0 - value) : signed_value;
}

std::optional<int> ParseInt32(std::string_view text) {
  const std::optional<std::int64_t> value = ParseInteger(text);
  if (!value || *value < INT32_MIN || *value > INT32_MAX) return std::nullopt;
  return static_cast<int>(*value);
}

// "True" and "False" in any case, or a number (0 is false).
std::optional<bool> ParseBoolean(std::string_view text) {
  if (StartsText("true", text) && text.size() == 4) return true;
  if (StartsText("false", text) && text.size() == 5) return false;
  if (const std::optional<std::int64_t> number = ParseInteger(text)) return *number != 0;
  return std::nullopt;
}

// The next field of the number string (up to the next ","), taken off the front.
std::string_view TakeField(std::string_view& rest) {
  const std::size_t comma = rest.find(',');
  const std::string_view field = rest.substr(0, comma);
  rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  return field;
}

}  // namespace

std::vector<std::string> TkListGroup::WriteHideItemData() const {
  std::vector<std::string> strings;
  for (TkListItem* item : HiddenItems.List()) {
    strings.push_back(std::string(kCaption) + item->Caption());
    auto* sub_items = dynamic_cast<TkSubItems*>(item->SubItems());
    const int count = item->SubItems()->Count();
    if (count > 0) {
      std::string texts(kSubItems);
      std::string images(kSubImages);
      for (int i = 0; i < count; ++i) {
        texts += item->SubItems()->Get(i) + "\r\n";
        images += std::to_string(sub_items != nullptr ? sub_items->GetSubImage(i) : -1) + ",";
      }
      strings.push_back(texts);
      strings.push_back(images);
    }
    const auto data = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(item->Data()));
    strings.push_back(std::to_string(item->ImageIndex()) + "," + std::to_string(item->OverlayIndex()) + "," +
                      std::to_string(item->StateIndex()) + ",$" + IntToHex(data, 1) + "," +
                      std::to_string(GroupID()) + "," + (GetItemChecked(item) ? "True" : "False"));
  }
  return strings;
}

void TkListGroup::ReadHideItemData(const std::vector<std::string>& strings) {
  FreeHiddenItems();
  if (View == nullptr) return;
  const int id = GroupID();
  std::size_t at = 0;
  // An item that joined no list would be out of reach for good: it goes again, unreported.
  const auto drop = [](TkListItem* item) {
    item->SetProcessedDeleting(true);
    item->Free();
  };
  while (at < strings.size()) {
    const std::string& line = strings[at++];
    if (line.compare(0, kCaption.size(), kCaption) != 0) continue;
    auto* item = static_cast<TkListItem*>(View->CreateListItem());
    item->Hidden = true;
    SetItemCaption(item, line.substr(kCaption.size()));
    // Sub-item texts and images come before the numbers; an empty string ends the item early.
    std::optional<std::string_view> numbers;
    while (at < strings.size()) {
      const std::string_view next = strings[at];
      if (next.empty()) {
        ++at;
        break;
      }
      if (next.compare(0, kCaption.size(), kCaption) == 0) break;
      ++at;
      if (StartsText(kSubItems, next)) {
        item->SubItems()->SetText(next.substr(kSubItems.size()));
        continue;
      }
      if (StartsText(kSubImages, next)) {
        auto* sub_items = dynamic_cast<TkSubItems*>(item->SubItems());
        std::string_view rest = next.substr(kSubImages.size());
        const int count = item->SubItems()->Count();
        for (int i = 0; i < count && sub_items != nullptr; ++i) {
          if (const std::optional<int> image = ParseInt32(TakeField(rest))) sub_items->SetSubImage(i, *image);
        }
        continue;
      }
      numbers = next;
      break;
    }
    if (!numbers) {
      drop(item);
      continue;
    }
    std::string_view rest = *numbers;
    int field = 0;
    std::optional<bool> checked;
    while (!rest.empty() && field < 6) {
      const std::string_view text = TakeField(rest);
      switch (field++) {
        case 0:
          if (const auto v = ParseInt32(text)) item->SetImageIndex(*v);
          break;
        case 1:
          if (const auto v = ParseInt32(text)) item->SetOverlayIndex(*v);
          break;
        case 2:
          if (const auto v = ParseInt32(text)) item->SetStateIndex(*v);
          break;
        case 3:
          if (const auto v = ParseInteger(text)) {
            item->SetData(reinterpret_cast<void*>(static_cast<std::uintptr_t>(static_cast<std::uint32_t>(*v))));
          }
          break;
        case 4:
          // The group's own id counts, whatever was written.
          PutItemGroupID(item, id);
          item->SavedGroupID = id;
          break;
        default: checked = ParseBoolean(text); break;
      }
    }
    if (field < 6) {
      drop(item);
      continue;
    }
    if (checked && *checked != item->SavedChecked) {
      item->SavedChecked = *checked;
      View->UpdateCheckedCounts(item, *checked, false);
    }
    item->SetGroup(this);
  }
}
