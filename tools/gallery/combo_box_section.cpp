// The skinned combo boxes of the forms: the data pages' filter box, the language list of the
// settings and the device choice of the recover dialog, each at rest, under the mouse, dropped
// down (its face) and disabled, and a live one of each to open.
#include <string>
#include <vector>

#include "controls/sk_combo_box.h"
#include "controls/sk_combo_box_panel.h"
#include "controls/skin_pictures.h"
#include "tools/gallery/gallery_sections.h"

namespace {

// TColor keeps red in the lowest byte, so these read from the right: kSelectColour below,
// 0x50351C, is red 0x1C, green 0x35, blue 0x50, a dark blue.
constexpr TColor kComboColour = static_cast<TColor>(0x191613);  // the combo boxes' own, 0x00BBGGRR
constexpr TColor kTextColour = static_cast<TColor>(0xE6E6E6);
constexpr TColor kSelectColour = static_cast<TColor>(0x50351C);
constexpr TColor kLineColour = static_cast<TColor>(0x453C34);
constexpr TColor kGreyText = static_cast<TColor>(0x5C5A59);

// A combo box whose face shows the dropped-down picture while nothing is dropped down.
class TShownDownCombo : public TSkComboBox {
 public:
  explicit TShownDownCombo(TComponent* owner) : TSkComboBox(owner) {}
  void WndProc(TMessage& m) override {
    // Answers the dropped-state question itself, with a nonzero result that stands for "yes", so
    // no list has to be opened for the picture. Every other message must still reach the base
    // class.
    if (m.Msg == CB_GETDROPPEDSTATE) {
      m.Result = -1;
      return;
    }
    TSkComboBox::WndProc(m);
  }
};

// Sizes and the margin are in unscaled pixels; MakeCombo multiplies them by the layout's scale.
// `bar_skin` may be empty but not null, as its first character is read, and `items` needs at least
// one entry, as its size is a divisor.
struct TComboSkin {
  const char* title;
  const char* skin;
  int width;
  int height;
  int right_margin;
  const char* bar_skin;  // the drop-down's scroll bar, or empty
  std::vector<std::string> items;
};

// The order counts: MakeCombo uses the value of a state as the index of the item it shows.
enum class TShown { Normal, Hover, Down, Disabled, Live };

const char* ShownName(TShown shown) {
  switch (shown) {
    case TShown::Hover: return "hover";
    case TShown::Down: return "dropped down";
    case TShown::Disabled: return "disabled";
    case TShown::Live: return "live: open it";
    default: return "normal";
  }
}

TSkComboBox* MakeCombo(TGalleryLayout& layout, const TComboSkin& skin, TShown shown) {
  const int s = layout.Scale();
  // The state decides the class, so the dropped-down face has to be chosen here, when the box is
  // made.
  TSkComboBox* combo = shown == TShown::Down ? MakeComponent<TShownDownCombo>(layout.Owner())
                                             : MakeComponent<TSkComboBox>(layout.Owner());
  // The pictures' names are built from the skin's, as in "frmSetting/cbb_Lan" + ".BackgroundHot".
  const std::string prefix = skin.skin;
  LoadSkinPicture(*combo->Background(), prefix + ".Background", s);
  LoadSkinPicture(*combo->BackgroundHot(), prefix + ".BackgroundHot", s);
  LoadSkinPicture(*combo->BackgroundClick(), prefix + ".BackgroundClick", s);
  LoadSkinPicture(*combo->BackgroundDisable(), prefix + ".BackgroundDisable", s);
  combo->BackgroundOption()->SetMargins(6 * s, 0, skin.right_margin * s, 0);
  if (skin.bar_skin[0] != '\0') LoadBarSkin(combo->VScrollBar()->AllSkinImage(), skin.bar_skin, s);
  combo->Font()->SetName("Tahoma");
  // A negative height sets the size of the characters themselves, without the leading above them.
  combo->Font()->SetHeight(-12 * s);
  combo->Font()->SetColor(kTextColour);
  combo->SetFontDisableColor(kGreyText);
  combo->SetColor(kComboColour);
  combo->SetBorderColor(kLineColour);
  combo->SetItemHotBgColor(kSelectColour);
  combo->SetItemHeight(22 * s);
  combo->SetComboboxHeight(skin.height * s);
  combo->SetShowHint(true);
  combo->SetBounds(0, 0, skin.width * s, skin.height * s);
  for (const std::string& item : skin.items) combo->Items()->Add(item);
  // The remainder keeps the index inside the list. With three items Normal, Hover and Down show
  // items 0, 1 and 2, and Disabled 3 % 3 = 0 again; among the fourteen languages Disabled shows
  // item 3, "Français". The items must have been added before.
  combo->SetItemIndex(shown == TShown::Live ? 0 : static_cast<int>(shown) % static_cast<int>(skin.items.size()));
  layout.Item(combo, {skin.title, ShownName(shown)});
  // Perform hands the message to the face directly, so the box looks hovered with the pointer
  // elsewhere.
  if (shown == TShown::Hover) combo->Face()->Perform(CM_MOUSEENTER, 0, 0);
  if (shown == TShown::Disabled) combo->SetEnabled(false);
  return combo;
}

}  // namespace

void BuildComboBoxSection(TGalleryLayout& layout) {
  const std::vector<TComboSkin> skins = {
      {"filter box", "RestoreFrameTemplate/skCombox", 220, 22, 26, "",
       {"Show all", "Only show the deleted", "Only show the existing"}},
      {"language list", "frmSetting/cbb_Lan", 206, 30, 30, "frmSetting/cbb_Lan.VScrollBar",
       {"English", "Deutsch", "Español", "Français", "Italiano", "Nederlands", "Polski", "Português", "Русский",
        "Türkçe", "日本語", "한국어", "简体中文", "繁體中文"}},
      {"device choice", "FormRecoverConfirm/cbxDevice", 188, 34, 30, "",
       {"iPhone of Alex Morgan, iOS 17.2, backup of 12 March", "iPad (iPadOS 16.7)", "iPhone SE"}},
  };
  layout.Note(
      "Faces at rest, under the mouse, dropped down and disabled; a text that does not fit ends with an ellipsis "
      "and shows whole in the hint. The live box drops its list down (the language list with its scroll bar).");
  // Each skin starts on a new row. At scale 1 and the default window width its five boxes fit side
  // by side; at scale 2 the layout wraps them, as a third filter box would end at 932 + 440 =
  // 1372, beyond 1244.
  for (const TComboSkin& skin : skins) {
    for (TShown shown : {TShown::Normal, TShown::Hover, TShown::Down, TShown::Disabled, TShown::Live}) {
      MakeCombo(layout, skin, shown);
    }
    layout.Break();
  }
}
