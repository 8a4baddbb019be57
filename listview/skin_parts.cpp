// The skin parts of the list view: AllSkinItem, AllSkinGroup and AllSkinHeader.
#include "listview/skin_parts.h"

#include <algorithm>
#include <cstdlib>

#include "controls/flag_scope.h"
#include "listview/inplace_combo_box.h"
#include "listview/list_groups.h"
#include "listview/sk_list_view.h"
#include "platform/vcl/bitmap.h"
#include "platform/win/window.h"

namespace {

// Largest difference of the four bytes of two colours.
int ColorDistance(COLORREF a, COLORREF b) {
  // Each byte is compared on its own and the largest gap wins: 0x102030 against 0x102538 gives
  // gaps of 8, 5, 0 and 0, so the distance is 8.
  int largest = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    largest = std::max(largest, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
  }
  return largest;
}

// A missing picture and one without width both become null, so callers have a single case to test.
TPicture* WithWidth(TPicture* picture) { return picture != nullptr && picture->Width() > 0 ? picture : nullptr; }

}  // namespace

// TkLVSkinBase

void TkLVSkinBase::Repaint() const { view_->Repaint(); }

void TkLVSkinBase::Invalidate() const { view_->Invalidate(); }

bool TkLVSkinBase::Streaming() const { return view_->Streaming(); }

void TkLVSkinBase::DesignRectChanged(TDesignRect& rect, TPicture* first, TPicture* second, TPicture* third) const {
  // When automatic margins are requested, they become a third of the first given picture that has
  // a width: 90 by 30 yields 30, 10, 30, 10. With no such picture the margins stay as they are.
  if (rect.AutoMarginsRequested()) {
    TPicture* source = WithWidth(first);
    if (source == nullptr) source = WithWidth(second);
    if (source == nullptr) source = WithWidth(third);
    if (source != nullptr) {
      const int x = source->Width() / 3;
      const int y = source->Height() / 3;
      rect.SetMargins(x, y, x, y);
    }
  }
  // During streaming the margins are still worked out; only the invalidation is left out.
  if (!Streaming()) Invalidate();
}

// TkLVSkinItem

TkLVSkinItem::TkLVSkinItem(TSkListView* view)
    : TkLVSkinBase(view), item_pic_bg_normal2_(MakePicture()), button_disable_image_(MakePicture()) {
  // A change to the label font from outside ends its tie to the view's font. SetLabelFontParent
  // raises the flag while it copies, so its own change is not taken for one.
  label_font_.OnChange = [this](TObject*) {
    if (!copying_label_font_) label_font_parent_ = false;
  };
  item_pic_bg_option_.OnChange = [this](TObject*) {
    DesignRectChanged(item_pic_bg_option_, ItemPic_BgNormal(), ItemPic_BgSelect(), ItemPic_BgHover());
  };
  // Any change of the hover picture may make the rows share their edges.
  TLVPicture* hover = ItemPic_BgHover();
  // The picture comes from the view and may already have a handler. That one is kept and runs
  // first, then the cross mode check.
  const TNotifyEvent hover_change = hover->OnChange;
  hover->OnChange = [this, hover_change](TObject* sender) {
    if (hover_change) hover_change(sender);
    DetectCrossMode();
  };
}

TkLVSkinItem::~TkLVSkinItem() {
  // The handler set in the constructor captures this object, while the picture is reached through
  // the view. It has to be taken off before this part goes away, or a later change would call into
  // a destroyed object.
  if (TLVPicture* hover = view_->SkinPicture(lvpItemPic_BgHover)) hover->OnChange = nullptr;
}

// Indexes 1000 to 1005 are read from the view, and 1006 and 1007 from this part. The numbers hold
// per part only: 1000 is EditHeight here but GroupLeftOffSet in TkLVSkinGroup. An unknown index
// gives 0.
int TkLVSkinItem::GetInteger(int index) const {
  switch (index) {
    case 1000: return view_->EditHeight();
    case 1001: return view_->TextOffset();
    case 1002: return view_->ItemLeftOffset();
    case 1003: return view_->ItemCheckBoxLeftOffset();
    case 1004: return view_->StarMaxCount();
    case 1005: return view_->ItemHeight();
    case 1006: return item_draw_step_;
    case 1007: return label_line_height_;
    default: return 0;
  }
}

// The cases must match those of GetInteger, since a value set under one index is read back under
// the same one. Unknown indexes are ignored.
void TkLVSkinItem::SetInteger(int index, int value) {
  switch (index) {
    case 1000: view_->SetEditHeight(value); break;
    case 1001: view_->SetTextOffset(value); break;
    case 1002: view_->SetItemLeftOffset(value); break;
    case 1003: view_->SetItemCheckBoxLeftOffset(value); break;
    case 1004: view_->SetStarMaxCount(value); break;
    case 1005: view_->SetItemHeight(value); break;
    case 1006:
      item_draw_step_ = value;
      Repaint();
      break;
    case 1007:
      label_line_height_ = value;
      Invalidate();
      break;
    default: break;
  }
}

TColor TkLVSkinItem::GetColor(int index) const {
  // Looked up on each call, because the view may have no combo box. Example: 2011 answers with the
  // combo box's own colour when there is one, and with the stored field otherwise.
  const TkInplaceComboBox* combo = view_->FInplaceCombo;
  switch (index) {
    case 2000: return view_->ItemGridColor();
    case 2001: return view_->ComboBoxBorderColor();
    case 2002: return view_->ProgressStartColor();
    case 2003: return view_->ProgressCenterColor();
    case 2004: return view_->ProgressEndColor();
    case 2005: return view_->LabelHoverColor();
    case 2006: return view_->EditBorderColor();
    case 2007: return view_->ProgressBorderColor();
    case 2008: return item_draw_step_color_;
    case 2009: return item_hover_color_;
    case 2010: return item_select_color_;
    // The in-place combo box's colours (kept here while the view has none).
    case 2011: return combo != nullptr ? combo->ItemHotBgColor() : combo_box_item_hot_bg_color_;
    case 2012: return combo != nullptr ? combo->ItemHotColor() : combo_box_item_hot_color_;
    case 2013: return combo != nullptr ? combo->ItemBgColor() : combo_box_item_bg_color_;
    case 2014: return combo != nullptr ? combo->ListFrameColor() : combo_box_list_frame_color_;
    case 2015: return combo != nullptr ? combo->ItemColor() : combo_box_item_color_;
    default: return 0;
  }
}

void TkLVSkinItem::SetColor(int index, TColor value) {
  switch (index) {
    case 2000: view_->SetItemGridColor(value); break;
    case 2001: view_->SetComboBoxBorderColor(value); break;
    case 2002: view_->SetProgressStartColor(value); break;
    case 2003: view_->SetProgressCenterColor(value); break;
    case 2004: view_->SetProgressEndColor(value); break;
    case 2005: view_->SetLabelHoverColor(value); break;
    case 2006: view_->SetEditBorderColor(value); break;
    case 2007: view_->SetProgressBorderColor(value); break;
    case 2008:
      item_draw_step_color_ = value;
      Invalidate();
      break;
    case 2009:
      // clDefault is replaced before it is stored, so GetColor gives back the actual colour and
      // never clDefault after this call.
      item_hover_color_ = value == clDefault ? 0xFFFF96 : value;
      Invalidate();
      break;
    case 2010:
      item_select_color_ = value == clDefault ? 0xDAB5FF : value;
      Invalidate();
      break;
    case 2011:
      // The colour is stored here even when a combo box exists, and also handed to it. GetColor
      // then finds it in either place. The four cases that follow work the same way.
      combo_box_item_hot_bg_color_ = value;
      if (view_->FInplaceCombo != nullptr) view_->FInplaceCombo->SetItemHotBgColor(value);
      break;
    case 2012:
      combo_box_item_hot_color_ = value;
      if (view_->FInplaceCombo != nullptr) view_->FInplaceCombo->SetItemHotColor(value);
      break;
    case 2013:
      combo_box_item_bg_color_ = value;
      if (view_->FInplaceCombo != nullptr) view_->FInplaceCombo->SetItemBgColor(value);
      break;
    case 2014:
      combo_box_list_frame_color_ = value;
      if (view_->FInplaceCombo != nullptr) view_->FInplaceCombo->SetListFrameColor(value);
      break;
    case 2015:
      combo_box_item_color_ = value;
      if (view_->FInplaceCombo != nullptr) view_->FInplaceCombo->SetItemColor(value);
      break;
    default: break;
  }
}

TLVPicture* TkLVSkinItem::GetPicture(int index) const {
  // An index in this range is used directly as a TLVSkinPicture value, so reordering that
  // enumeration would change which picture an index means. Only indexes outside the range reach
  // the two pictures held by this part; the rest give null.
  if (index >= 0 && index <= lvpItemPic_UnCheckBox) return view_->SkinPicture(static_cast<TLVSkinPicture>(index));
  if (index == 15) return item_pic_bg_normal2_.get();
  if (index == 19) return button_disable_image_.get();
  return nullptr;
}

void TkLVSkinItem::SetPicture(int index, TPicture* value) {
  if (index >= 0 && index <= lvpItemPic_UnCheckBox) {
    // Pictures of the view go through its setter, while the two held here take the new content by
    // Assign and stay the same objects. An index GetPicture does not know is ignored.
    view_->SetSkinPicture(static_cast<TLVSkinPicture>(index), value);
  } else if (TLVPicture* picture = GetPicture(index)) {
    picture->Assign(value);
  }
}

void TkLVSkinItem::SetIconCommentWordBreak(bool on) {
  icon_comment_word_break_ = on;
  Invalidate();
}

const std::string& TkLVSkinItem::StarCaption() const { return view_->StarCaption(); }

void TkLVSkinItem::SetStarCaption(const std::string& caption) { view_->SetStarCaption(caption); }

// Turning this on copies the view's font at once; turning it off leaves the label font as it is
// and only drops the tie.
void TkLVSkinItem::SetLabelFontParent(bool on) {
  if (on) {
    // The flag lasts for the copy alone, so the OnChange handler from the constructor ignores this
    // assignment.
    TFlagScope copying(copying_label_font_);
    label_font_.Assign(view_->Font());
  }
  label_font_parent_ = on;
}

void TkLVSkinItem::SetItemPic_BgFillBlank(bool on) {
  // An unchanged value returns early and causes no repainting.
  if (on == item_pic_bg_fill_blank_) return;
  item_pic_bg_fill_blank_ = on;
  Invalidate();
}

void TkLVSkinItem::SetItemPic_BgCrossMode(bool on) {
  item_pic_bg_cross_mode_ = on;
  Invalidate();
}

bool TkLVSkinItem::LabelHoverUnderline() const { return view_->LabelHoverUnderline(); }

void TkLVSkinItem::SetLabelHoverUnderline(bool on) { view_->SetLabelHoverUnderline(on); }

// Looks for a hover picture whose top and bottom edges match while its middle differs, as a framed
// one does. It only ever turns the mode on; switching it off again is left to
// SetItemPic_BgCrossMode.
void TkLVSkinItem::DetectCrossMode() {
  TLVPicture* hover = ItemPic_BgHover();
  if (item_pic_bg_cross_mode_ || hover == nullptr || hover->Graphic() == nullptr) return;
  const int width = hover->Width();
  const int height = hover->Height();
  // Pictures or rows lower than 30 pixels are not examined. The width test also guarantees that
  // the sampled column exists.
  if (width <= 0 || height < 30 || view_->ItemHeight() < 30) return;
  // The graphic is drawn into a 32-bit bitmap so that its pixels can be read, whatever kind of
  // graphic it is.
  TBitmap copy;
  copy.SetPixelFormat(pf32bit);
  copy.SetSize(width, height);
  copy.Canvas()->Draw(0, 0, hover->Graphic());
  // One column in the middle is sampled at three heights. For a picture 40 by 31 these are the
  // points (20, 0), (20, 30) and (20, 15).
  const int x = width / 2;
  const COLORREF top = copy.Canvas()->Pixels(x, 0);
  const COLORREF bottom = copy.Canvas()->Pixels(x, height - 1);
  const COLORREF middle = copy.Canvas()->Pixels(x, (height - 1) / 2);
  // The edges may differ by at most 1 and the middle must differ by at least 3. Edges of 0xC0C0C0
  // with a middle of 0xF0F0F0 give 0 and 48, so the mode turns on; a single flat colour gives 0
  // and 0 and leaves it off.
  if (ColorDistance(top, bottom) < 2 && ColorDistance(top, middle) > 2) item_pic_bg_cross_mode_ = true;
}

// TkLVSkinGroup

TkLVSkinGroup::TkLVSkinGroup(TSkListView* view)
    : TkLVSkinBase(view), group_pic_bg_hover_(MakePicture()), group_pic_bg_select_(MakePicture()) {
  // The normal picture is tried first for the automatic margins, then the selected one, then the
  // hover one.
  group_pic_bg_option_.OnChange = [this](TObject*) {
    DesignRectChanged(group_pic_bg_option_, GroupPic_Bg(), GroupPic_BgSelect(), GroupPic_BgHover());
  };
}

TkLVSkinGroup::~TkLVSkinGroup() = default;

// The first two values live in the view and the two line values in this part, with the same split
// in SetInteger.
int TkLVSkinGroup::GetInteger(int index) const {
  switch (index) {
    case 1000: return view_->GroupLeftOffSet();
    case 1001: return view_->GroupCheckboxLeftOffset();
    case 1002: return group_line_height_;
    case 1003: return group_line_right_per_;
    default: return 0;
  }
}

void TkLVSkinGroup::SetInteger(int index, int value) {
  switch (index) {
    case 1000: view_->SetGroupLeftOffSet(value); break;
    case 1001: view_->SetGroupCheckboxLeftOffset(value); break;
    case 1002:
      if (value == group_line_height_) return;
      group_line_height_ = value;
      Repaint();
      break;
    case 1003:
      // The value is limited before it is compared, so setting 150 when 100 is stored becomes 100
      // and causes no repaint.
      value = std::clamp(value, 0, 100);
      if (value == group_line_right_per_) return;
      group_line_right_per_ = value;
      Repaint();
      break;
    default: break;
  }
}

TColor TkLVSkinGroup::GetColor(int index) const {
  switch (index) {
    case 2000: return group_line_start_color_;
    case 2001: return group_line_end_color_;
    default: return 0;
  }
}

void TkLVSkinGroup::SetColor(int index, TColor value) {
  // The index picks the field to write. One other than 2000 or 2001 leaves the pointer null, and
  // the next line returns without a change.
  TColor* field = index == 2000 ? &group_line_start_color_ : index == 2001 ? &group_line_end_color_ : nullptr;
  if (field == nullptr || *field == value) return;
  *field = value;
  Invalidate();
}

TLVPicture* TkLVSkinGroup::GetPicture(int index) const {
  // The index counts from lvpGroupUpImage, so the seven values from there on must stay together
  // and in this order. Indexes 7 and 8 are pictures held by this part.
  if (index >= 0 && index <= 6) return view_->SkinPicture(static_cast<TLVSkinPicture>(lvpGroupUpImage + index));
  if (index == 7) return group_pic_bg_hover_.get();
  if (index == 8) return group_pic_bg_select_.get();
  return nullptr;
}

void TkLVSkinGroup::SetPicture(int index, TPicture* value) {
  if (index >= 0 && index <= 6) {
    // The offset has to be the same as in GetPicture, or a picture would be stored under one index
    // and read under another.
    view_->SetSkinPicture(static_cast<TLVSkinPicture>(lvpGroupUpImage + index), value);
  } else if (TLVPicture* picture = GetPicture(index)) {
    picture->Assign(value);
  }
}

bool TkLVSkinGroup::GroupClickExpand() const { return view_->GroupClickExpand(); }

void TkLVSkinGroup::SetGroupClickExpand(bool on) { view_->SetGroupClickExpand(on); }

// There is no test for an unchanged value, and the loop runs for false as well as true, so each
// call reopens groups the user had closed.
void TkLVSkinGroup::SetGroupCanExpand(bool on) {
  group_can_expand_ = on;
  // Every group is open afterwards.
  TkListGroups* groups = view_->Groups();
  for (int i = 0; i < groups->Count(); ++i) groups->Items(i)->SetGroupExpand(true);
}

void TkLVSkinGroup::SetGroupLineColorVertical(bool on) {
  group_line_color_vertical_ = on;
  Repaint();
}

TFont* TkLVSkinGroup::GroupFont() const { return view_->GroupFont(); }

void TkLVSkinGroup::SetGroupFont(TFont* font) {
  // The view keeps the font; this part only passes it on and then asks for new painting.
  view_->SetGroupFont(font);
  Invalidate();
}

// TkLVSkinHeader

int TkLVSkinHeader::GetInteger(int index) const {
  switch (index) {
    case 1000: return view_->ColumnHearderCheckboxLeftOffset();
    case 1001: return header_left_offset_;
    default: return 0;
  }
}

void TkLVSkinHeader::SetInteger(int index, int value) {
  switch (index) {
    case 1000: view_->SetColumnHearderCheckboxLeftOffset(value); break;
    case 1001:
      // Only a real change invalidates the view. The offset in the case above goes to the view's
      // own setter.
      if (value == header_left_offset_) return;
      header_left_offset_ = value;
      Invalidate();
      break;
    default: break;
  }
}

// The header colours are all held by the view, so this part has no copies that could differ from
// them.
TColor TkLVSkinHeader::GetColor(int index) const {
  switch (index) {
    case 2000: return view_->GradientColorStart();
    case 2001: return view_->GradientColorStop();
    case 2002: return view_->HeaderDividingColor();
    default: return 0;
  }
}

void TkLVSkinHeader::SetColor(int index, TColor value) {
  switch (index) {
    case 2000: view_->SetGradientColorStart(value); break;
    case 2001: view_->SetGradientColorStop(value); break;
    case 2002: view_->SetHeaderDividingColor(value); break;
    default: break;
  }
}

TLVPicture* TkLVSkinHeader::GetPicture(int index) const {
  // Indexes 0 to 5 are offsets from lvpHeaderHoverImage. The range is checked before the cast, so
  // other numbers give null and never reach a picture of another part.
  if (index < 0 || index > 5) return nullptr;
  return view_->SkinPicture(static_cast<TLVSkinPicture>(lvpHeaderHoverImage + index));
}

void TkLVSkinHeader::SetPicture(int index, TPicture* value) {
  // Other indexes are ignored without notice, matching the null that GetPicture gives for them.
  if (index >= 0 && index <= 5) view_->SetSkinPicture(static_cast<TLVSkinPicture>(lvpHeaderHoverImage + index), value);
}

// Measured from the live header window, so it is 0 as long as there is no header or its rectangle
// cannot be read.
int TkLVSkinHeader::HeaderHeight() const {
  const HWND header = view_->HeaderHandle();
  TRect rect;
  if (header == nullptr || !GetWindowRect(header, &rect)) return 0;
  return rect.Height();
}

void TkLVSkinHeader::SetVertScrollBarCross(bool on) {
  if (on == vert_scroll_bar_cross_) return;
  vert_scroll_bar_cross_ = on;
  // The own bars are updated first, because the test after it must see whether the vertical one
  // shows under the new setting. Without that bar the header keeps its place.
  view_->UpdateOwnScrollBars();
  if (view_->OwnBarShowing(sbVertical)) {
    ReplaceHeader();
    Invalidate();
  }
}

TFont* TkLVSkinHeader::HeaderFont() const { return view_->HeaderFont(); }

void TkLVSkinHeader::SetHeaderFont(TFont* font) { view_->SetHeaderFont(font); }

// Does nothing until both the view's window and its header exist, so a setting changed earlier is
// only stored.
void TkLVSkinHeader::ReplaceHeader() {
  if (!view_->HandleAllocated()) return;
  const HWND header = view_->HeaderHandle();
  TRect rect;
  if (header == nullptr || !GetWindowRect(header, &rect)) return;
  TPoint top_left{rect.Left, rect.Top};
  // GetWindowRect answers in screen coordinates, but a child window is placed in its parent's, so
  // the corner is converted first.
  ScreenToClient(view_->WindowHandle(), &top_left);
  int height = top_left.Y + rect.Height();
  if (height > 0 && view_->Items()->StoredCount() == 0) height -= 2;
  // SWP_NOZORDER makes the null window argument ignored, so the stacking stays as it was, and
  // SWP_NOACTIVATE keeps the header from being activated. SWP_FRAMECHANGED has the header work out
  // its frame again even when its size is the same.
  SetWindowPos(header, nullptr, top_left.X, top_left.Y, view_->ClientWidth(), height,
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}
