/*
 * Looks up page texts, matches search text, notes a device write's target and places the pictures
 * beside a detail pane.
 */
#include "ui/record_rows.h"

#include "controls/skin_pictures.h"
#include "device/mobile_device.h"
#include "foundation/language.h"
#include "foundation/settings.h"
#include "ui/message_texts.h"

std::string PageMessage(const std::string& section, const std::string& key) {
  // Loaded anew at each call, so a changed interface language shows in the next text.
  TLanguage language("Velmora");
  language.LoadLanguage(GetUILanguage());
  return language.ReadString(section, key, MessageDefault(section, key));
}

bool HoldsText(const std::string& text, const std::string& needle) {
  return needle.empty() || text.find(needle) != std::string::npos;
}

// A null device empties both fields, so an earlier target is dropped and Known() turns false.
void TWriteTarget::Take(TAMoblieDevice* device) {
  Udid = device != nullptr ? device->DetailInfo().UniqueDeviceID : "";
  ProductVersion = device != nullptr ? device->DetailInfo().ProductVersion : "";
}

TPaneSeparator AddPaneSeparator(TRestoreFrameTemplate* page, const std::string& form) {
  const auto picture = [&](const char* name, const TRect& bounds, TAnchors anchors) {
    auto* image = MakeComponent<TImage>(page);
    image->SetName(name);
    image->SetParent(page);
    image->SetBounds(bounds.Left, bounds.Top, bounds.Width(), bounds.Height());
    image->SetAnchors(anchors);
    image->SetStretch(true);
    LoadSkinPicture(*image->Picture(), form + "/" + name);
    return image;
  };
  constexpr int kTop = 26;
  TPaneSeparator separator;
  separator.Image3 = picture("Image3", {0, kTop, page->Width(), page->Height()}, {akLeft, akTop, akRight, akBottom});
  const TSkListView* lv = page->lv;
  // Placed from the list's bounds at this moment, so the list must be laid out before the call;
  // without a left anchor the line follows the page's right edge and keeps its width.
  separator.Image2 = picture("Image2", {lv->Left() + lv->Width(), lv->Top(), lv->Left() + lv->Width() + 2, lv->Top() + lv->Height()},
                             {akTop, akRight, akBottom});
  return separator;
}
