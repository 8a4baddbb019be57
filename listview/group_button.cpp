// The expand button of a group row: its picture by state, where it lies in the row and what a
// click on it does.
#include "listview/list_groups.h"
#include "listview/list_item.h"
#include "listview/sk_list_view.h"
#include "listview/sub_items.h"
#include "platform/gfx/shapes.h"

namespace {

// The first picture with a width, else null.
TGraphic* FirstWithWidth(std::initializer_list<TLVPicture*> pictures) {
  for (TLVPicture* picture : pictures) {
    if (picture != nullptr && picture->Width() > 0) return picture->Graphic();
  }
  return nullptr;
}

constexpr int kFallbackButtonSize = 16;

}  // namespace

TGraphic* TkListGroup::ChooseButtonPicture(int state) const {
  if (View == nullptr) return nullptr;
  TkLVSkinGroup* skin = View->AllSkinGroup();
  if (GroupExpand) {
    TLVPicture* wanted = state == 1 ? skin->GroupUpHoverImage() : state == 2 ? skin->GroupUpPressImage() : skin->GroupUpImage();
    return FirstWithWidth({wanted, skin->GroupUpImage(), skin->GroupUpHoverImage()});
  }
  TLVPicture* wanted =
      state == 1 ? skin->GroupDownHoverImage() : state == 2 ? skin->GroupDownPressImage() : skin->GroupDownImage();
  return FirstWithWidth({wanted, skin->GroupDownImage(), skin->GroupDownHoverImage()});
}

void TkListGroup::UpdateButtonGraphic(int state) {
  // The skin's picture where it has one: the group makes no picture of its own then (a list of a
  // hundred thousand groups would hold as many).
  if (GroupRow != nullptr && GroupExpandBtnAlign != tkgNone) {
    if (TGraphic* picture = ChooseButtonPicture(state)) {
      ButtonGraphic = picture;
      return;
    }
  }
  if (!ButtonBitmap) ButtonBitmap = std::make_unique<TSkBitmap>();
  ButtonGraphic = ButtonBitmap.get();
  if (GroupRow == nullptr) return;
  if (GroupExpandBtnAlign == tkgNone) {
    ButtonBitmap->SetSize(0, 0);
    return;
  }
  // No skin picture: a flat arrow of the system's scroll-bar kind.
  try {
    ButtonBitmap->SetSize(kFallbackButtonSize, kFallbackButtonSize);
    TRect r{0, 0, kFallbackButtonSize, kFallbackButtonSize};
    const UINT arrow = GroupExpand ? DFCS_SCROLLDOWN : DFCS_SCROLLUP;
    const UINT look = state == 1 ? DFCS_HOT : state == 2 ? DFCS_FLAT | DFCS_HOT | DFCS_PUSHED : DFCS_FLAT;
    DrawFrameControl(ButtonBitmap->Canvas()->Handle(), &r, DFC_SCROLL, arrow | look);
  } catch (const std::exception&) {
    // The button stays as it was drawn last.
  }
}

bool TSkListView::GroupButtonHit(TListItem* item, TPoint point) {
  auto* own = dynamic_cast<TkListItem*>(item);
  if (own == nullptr || own->Group == nullptr) return false;
  TkListGroup* group = own->Group;
  TRect row;
  if (!GetItemDisplayRect(item, drBounds, row)) return false;
  group->UpdateButtonGraphic(0);
  const int width = group->ButtonGraphic != nullptr ? group->ButtonGraphic->Width() : 0;
  const int height = group->ButtonGraphic != nullptr ? group->ButtonGraphic->Height() : 0;
  TRect button;
  button.Top = row.Top + (row.Height() - height) / 2;
  button.Bottom = button.Top + height;
  switch (group->GroupExpandBtnAlign) {
    case tkgNone: return false;
    case tkgLeft:
      button.Left = row.Left + group_checkbox_left_offset_;
      button.Right = button.Left + width;
      break;
    case tkgRight: {
      TRect painted = row;
      if (!GetRowPaintRect(item, painted)) return false;
      button.Right = painted.Right - kGroupButtonRightGap;
      button.Left = button.Right - width;
      break;
    }
  }
  return button.Contains(point);
}

void TSkListView::ToggleGroupOnClick(TListItem* item, TPoint point) {
  auto* own = dynamic_cast<TkListItem*>(item);
  if (own == nullptr || own->Group == nullptr || !GroupButtonHit(item, point)) return;
  TkListGroup* group = own->Group;
  SetItemFocused(item);
  group->SetGroupExpand(!group->GroupExpand);
}
