#pragma once
// Steps the record pages share: whether a filter mode shows a record, the check marks that stay
// with the records while a filter rebuilds the rows, the page's texts from the interface
// language, and the device a write goes to.
#include <string>

#include "listview/sk_list_view.h"
#include "ui/page_template.h"

class TAMoblieDevice;
class TImage;

inline bool FilterShows(std::uint8_t mode, bool deleted) {
  return !(mode == kFilterDeleted && !deleted) && !(mode == kFilterExisting && deleted);
}

// Copies every row's check mark into its record's Checked (Record has a Checked member).
template <class Record>
void KeepRowChecks(TSkListView* lv) {
  for (int i = 0; i < lv->AllItems.GetCount(); ++i) {
    TkListItem* item = lv->AllItems.GetItem(i);
    if (!item->GroupItem && item->Data() != nullptr) static_cast<Record*>(item->Data())->Checked = GetItemChecked(item);
  }
}

// A text of a page's message section ("Velmora_<page>_M") in the interface language, or its
// default.
std::string PageMessage(const std::string& section, const std::string& key);

// Whether `text` (lower case) holds `needle` (lower case; empty matches everything).
bool HoldsText(const std::string& text, const std::string& needle);

// The identity a device write goes to, taken from the device when the write starts. The write
// library picks the first connected device for an empty UDID, so an empty one means no target.
struct TWriteTarget {
  std::string Udid;
  std::string ProductVersion;
  void Take(TAMoblieDevice* device);
  bool Known() const { return !Udid.empty(); }
};

// The colour of a detail pane, the colour of the background picture it stands on.
inline constexpr TColor kDetailPaneColor = static_cast<TColor>(0x181512);

// The pictures between a page's list and its detail pane, from the page's skin folder `form`:
// Image3 the background of the area below the top bar, Image2 the two-pixel line along the
// list's right edge, both drawn under the page's windows.
struct TPaneSeparator {
  TImage* Image2 = nullptr;
  TImage* Image3 = nullptr;
};
TPaneSeparator AddPaneSeparator(TRestoreFrameTemplate* page, const std::string& form);
