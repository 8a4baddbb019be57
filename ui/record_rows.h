#pragma once
// Steps the record pages share: the page's texts from the interface language, the device a write
// goes to, and the pictures beside a detail pane.
#include <string>

#include "listview/sk_list_view.h"
#include "ui/page_template.h"

class TAMoblieDevice;
class TImage;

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
