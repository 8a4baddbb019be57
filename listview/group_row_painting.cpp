// TSkListView: the painter of a group row. The row is composed in the row bitmap: the row
// colour, the group skin's background, hover and selection pictures, the owner's custom drawing,
// the title image, the caption with the group lines beside it, the group check box and the
// expand button; then it is copied to the window in one transfer.
#include <algorithm>
#include <string>

#include "listview/canvas_state_scope.h"
#include "listview/row_background.h"
#include "listview/sk_list_view.h"
#include "listview/text_drawing.h"
#include "listview/value_scope.h"
#include "platform/gfx/blit.h"
#include "platform/gfx/dc.h"
#include "platform/vcl/img_list.h"
#include "platform/win/screen.h"

namespace {

// Gaps of the group row's parts, in pixels.
constexpr int kCheckBoxCellGap = 5;
constexpr int kTitleImageGap = 5;
constexpr int kRightAlignedGap = 15;
constexpr int kRightButtonGap = 17;
constexpr int kLineGapAfterCaption = 15;
constexpr int kLineGapBeforeCaption = 20;
constexpr int kLineGapAtEnd = 15;

// The colour a group line takes for a skin colour: the view's own for "none" and the stand-in.
TColor LineColour(TColor colour, TColor view_colour) {
  return colour == clBackground || colour == clNone ? view_colour : colour;
}

}  // namespace

void TSkListView::PaintGroupBackground(TSkBitmap& bitmap, TListItem* item, int row) {
  TkLVSkinGroup* skin = AllSkinGroup();
  TCanvas* canvas = bitmap.Canvas();
  const TRect whole{0, 0, bitmap.Width(), bitmap.Height()};
  TGraphic* unused = nullptr;
  TColor colour = RowBackColor(this, row, unused, item);
  // clBackground stands for the view's own colour, while clNone skips the fill and leaves the
  // bitmap as it is for the pictures below.
  if (colour == clBackground) colour = Color();
  if (colour != clNone) {
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(colour);
    canvas->FillRect(whole);
  }
  const auto cover = [&](TLVPicture* picture, const TRect& r) {
    DrawRowPicture(canvas, r, picture->Graphic(), skin->GroupPic_BgOption());
  };
  if (skin->GroupPic_Bg()->Width() > 0) cover(skin->GroupPic_Bg(), whole);
  const bool selected = item->Selected();
  // Selection wins over hover. A row that is both gets only the selection picture, and when that
  // picture has no width the hover picture does not step in.
  TLVPicture* layer = selected ? skin->GroupPic_BgSelect() : row == FHotIndex ? skin->GroupPic_BgHover() : nullptr;
  if (layer == nullptr || layer->Width() <= 0) return;
  // With cross mode a selected neighbour shares one edge pixel row with this one.
  const auto joins = [this](int other) {
    // The range test lets the first row ask about row -1 and the last one about row Count: both
    // simply have no neighbour there.
    TListItem* neighbour = other >= 0 && other < Items()->Count() ? Items()->Item(other) : nullptr;
    // A selected group row always joins; a selected ordinary row does so only when the item skin
    // has a selection picture, since otherwise there is no picture edge to share.
    return neighbour != nullptr && neighbour->Selected() &&
           (IsGroupItem(neighbour) || AllSkinItem()->ItemPic_BgSelect()->Width() > 0);
  };
  TRect r = whole;
  // The clipping below narrows the context for everything drawn later, and the caption, check box
  // and button go onto this same bitmap, so the change has to end with this scope.
  TCanvasStateScope kept(canvas, cspContext);
  const HDC dc = canvas->Handle();
  if (AllSkinItem()->ItemPic_BgCrossMode()) {
    if (joins(row - 1)) {
      // Pixel row 0 is clipped away and the target rectangle moves up by one, so the picture's top
      // edge falls outside the row. In a row 24 high the target runs from -1 to 23.
      IntersectClipRect(dc, 0, 1, whole.Right, whole.Bottom);
      OffsetRect(r, 0, -1);
    }
    // A hovered row gives up its last pixel row to a selected row below. A selected one keeps it,
    // because in a selected pair it is the lower row that drops its edge, in the test above.
    if (!selected && joins(row + 1)) IntersectClipRect(dc, 0, 0, whole.Right, whole.Bottom - 1);
  }
  cover(layer, r);
}

void TSkListView::PaintGroupCaption(TSkBitmap& bitmap, TkListItem* row_item, TkListGroup* group, TRect content,
                                    TCustomDrawState state) {
  TCanvas* canvas = bitmap.Canvas();
  // FLastRowRect carries the caption's place into the custom drawing and is read back afterwards,
  // so a change made to it there moves the caption and the lines measured from it.
  FLastRowRect = content;
  const bool default_draw = CustomDrawSubItem(row_item, 0, state, cdPrePaint);
  TRect caption = FLastRowRect;
  const TAlignment alignment = group->HeaderAlign();
  // When the custom drawing suppresses the text and leaves the rectangle alone, the caption still
  // spans the whole content. Each line below then gets a negative width and is not drawn.
  if (default_draw) DrawTextAligned(canvas, group->Header(), -1, caption, alignment, true, false, 0, 0);

  TkLVSkinGroup* skin = AllSkinGroup();
  const int line_height = skin->GroupLineHeight();
  if (line_height <= 0) return;
  const int top = (bitmap.Height() - line_height) / 2 + 1;
  const int percent = skin->GroupLineRightPer();
  const TColor start = LineColour(skin->GroupLineStartColor(), Color());
  const TColor end = LineColour(skin->GroupLineEndColor(), Color());
  const bool vertical = skin->GroupLineColorVertical();
  // One line in the band [left, right); `from_left`: it covers the first part of the band.
  const auto line = [&](int left, int right, bool from_left) {
    const int width = right - left;
    if (width <= 0) return;
    // The percentage applies to the lines on both sides of the caption. A band of 200 pixels at 50
    // percent gives a line of 100, placed at the left or the right end of the band and then moved
    // one pixel right.
    const int covered = width * percent / 100;
    TRect band{from_left ? left : right - covered, top, 0, top + line_height};
    band.Right = band.Left + covered;
    OffsetRect(band, 1, 0);
    if (band.Width() <= 0) return;
    TColor first = start;
    TColor second = end;
    // The line left of the caption runs the other way, so that a centred caption has the start
    // colour beside it on both sides.
    if (!from_left && !vertical) std::swap(first, second);
    canvas->Brush()->SetStyle(bsSolid);
    // One or two pixel rows are too few for a vertical gradient, so they are filled singly: a line
    // of height 1 shows only the start colour, one of height 2 has the start colour above the end
    // colour.
    if (vertical && line_height <= 2) {
      canvas->Brush()->SetColor(first);
      canvas->FillRect({band.Left, band.Top, band.Right, band.Top + 1});
      if (line_height == 2) {
        canvas->Brush()->SetColor(second);
        canvas->FillRect({band.Left, band.Top + 1, band.Right, band.Top + 2});
      }
      return;
    }
    GradientFill(canvas, band, first, second, !vertical);
  };
  switch (alignment) {
    case taLeftJustify: line(caption.Right + kLineGapAfterCaption, content.Right - kLineGapAtEnd, true); break;
    case taRightJustify:
      line(content.Left, content.Right - caption.Width() - kLineGapBeforeCaption, false);
      break;
    case taCenter: {
      TRect centred;
      CenterRect(content, caption, centred);
      // With content from 0 to 500 and a caption 100 wide, centred from 200 to 300, the bands run
      // from 0 to 180 and from 315 to 485.
      line(content.Left, centred.Left - kLineGapBeforeCaption, false);
      line(centred.Right + kLineGapAfterCaption, content.Right - kLineGapAtEnd, true);
      break;
    }
  }
}

void TSkListView::DrawGroupRow(TListItem* item, int button_state, TCustomDrawState state) {
  auto* own = dynamic_cast<TkListItem*>(item);
  if (!open_owner_draw_ || !open_group_draw_ || !HandleAllocated() || own == nullptr || own->Group == nullptr) return;
  TkListGroup* group = own->Group;
  const int row = item->Index();
  TRect r;
  if (!GetRowPaintRect(item, r)) return;
  // The cap bounds the size of the row bitmap; the final copy uses the same width, so nothing
  // beyond it is painted.
  r.Right = std::min(r.Right, r.Left + 60000);
  try {
    FRowBitmap.SetScale(ScreenDeviceScale());
    FRowBitmap.SetSize(r.Width(), r.Height());
  } catch (const std::exception&) {
    // Without a bitmap the row is left unpainted rather than letting the exception out of the
    // painting.
    return;
  }
  if (FRowBitmap.Width() <= 0 || FRowBitmap.Height() <= 0) return;
  TValueScope<bool> painting(FPaintingRow, true);
  TCanvas* canvas = FRowBitmap.Canvas();
  canvas->Font()->Assign(&group_font_);
  const TRect whole{0, 0, r.Width(), r.Height()};
  // The width of the check box's cell.
  const int box_cell = std::max(16, AllSkinItem()->ItemPic_CheckBox()->Width()) + kCheckBoxCellGap;
  PaintGroupBackground(FRowBitmap, item, row);
  {
    TRowCanvasScope row_canvas(this, true);
    FLastRowRect = whole;
    // The result is not used: the rest of the row is painted over the owner's drawing whatever the
    // call returns.
    TListView::CustomDrawItem(item, state, cdPostErase);
  }

  // FHotItemColumn is compared with a row index here, and the test for row >= 0 keeps an index of
  // -1 from matching.
  const bool over_button = row >= 0 && FHotItemColumn == row;
  // This must come before ButtonGraphic is read, because the call may point it at another picture
  // for the new state.
  group->UpdateButtonGraphic(button_state == 2 ? 2 : over_button ? (FHotItemPressed ? 2 : 1) : 0);
  TGraphic* button = group->ButtonGraphic;
  const int button_width = button != nullptr ? button->Width() : 0;
  const TkGroupBtnAlign align = group->GroupExpandBtnAlign;
  const bool box_shown = CheckBoxes() && group->GroupHeadCheckbox;

  // The caption starts after the cells in use. With a box cell of 21 and no offsets, a left button
  // with a check box gives 42, a check box alone 21 and neither 0. A left button 16 wide in a list
  // without check boxes gives 21 + 16 = 37.
  int left = box_cell + text_offset_ + group_left_offset_;
  if (align == tkgLeft && box_shown) {
    left += box_cell;
  } else if (align != tkgLeft && !box_shown) {
    left -= box_cell;
  }
  if (align == tkgLeft && !CheckBoxes()) left += button_width;
  TCustomImageList* images = GroupHeaderImages();
  const int title_image = group->TitleImage();
  if (title_image != -1 && images != nullptr && title_image >= 0 && title_image < images->Count()) {
    images->Draw(canvas, left, (whole.Height() - images->Height()) / 2, title_image, true);
    left += images->Width() + kTitleImageGap;
  }
  int right = whole.Right;
  if (group->HeaderAlign() == taRightJustify) right -= kRightAlignedGap;
  // In a row 400 wide, a right-aligned caption beside a right button of 16 pixels ends at 400 - 15
  // - 33 = 352.
  if (align == tkgRight) right -= button_width + kRightButtonGap;
  PaintGroupCaption(FRowBitmap, own, group, TRect{left, 0, right, whole.Bottom}, state);

  // A left button takes the first cell and moves the check box into the second.
  DrawItemCheckBox(FRowBitmap, item, group_checkbox_left_offset_ + (align == tkgLeft ? box_cell : 0));
  if (align != tkgNone && button != nullptr && button_width > 0) {
    // GroupButtonHit works out the button's place from the same offset and gap; change both
    // together or clicks will miss the picture.
    const int x = align == tkgLeft ? group_checkbox_left_offset_ : whole.Right - (button_width + kGroupButtonRightGap);
    canvas->Draw(x, (whole.Height() - button->Height()) / 2, button);
  }
  // Painted through a context of the window's own outside a paint: given back at once.
  const bool own_context = !Canvas()->HandleAllocated();
  // Handle() creates a context on demand, which is why own_context had to be read before this
  // call.
  BitBlt(Canvas()->Handle(), r.Left, r.Top, whole.Width(), whole.Height(), canvas->Handle(), 0, 0, SRCCOPY);
  if (own_context) ControlCanvas()->FreeHandle();
}
