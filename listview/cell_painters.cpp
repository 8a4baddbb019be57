// The painters of the cell kinds: plain and link-styled text, icon captions, buttons, progress
// bars, stars, edit and combo boxes and check boxes.
#include "listview/cell_painters.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "controls/gray_bitmap.h"
#include "listview/canvas_state_scope.h"
#include "listview/icon_caption.h"
#include "listview/sk_list_view.h"
#include "listview/text_drawing.h"
#include "listview/value_scope.h"
#include "platform/base/text.h"
#include "platform/gfx/shapes.h"
#include "platform/vcl/common_controls.h"
#include "platform/vcl/img_list.h"
#include "platform/vcl/std_ctrls.h"

namespace {

// Draws one list view cell at a time: PaintCell picks a painter by the cell's kind, and the
// painter works on the TCellPaint in place. The rectangle goes in as the cell and, for several
// kinds, comes out as the area of the content, so a caller that still needs the cell must pass a
// copy. Colours, pictures and the hot and pressed cell come from the view and its skin; a skin
// picture of no size gives way to plain drawing or to nothing. Font changes sit inside a canvas
// scope so that they do not leak into the next cell. A cell without a column counts as
// left-aligned.
TAlignment AlignmentOf(const TCellPaint& cell) {
  return cell.column != nullptr ? cell.column->Alignment() : taLeftJustify;
}

// The text offsets of the cell's alignment (label cells also move a right-aligned text 2 pixels
// in from the left).
void ApplyTextOffsets(const TCellPaint& cell, TRect& r, TAlignment alignment, bool label) {
  // With a lead of 20 in column 0, a view offset of 4 and a column offset of 2, left-aligned text
  // starts 26 pixels in. Centred text takes no offset and stays centred in the whole cell.
  const int offset = CellTextOffset(cell);
  if (alignment == taLeftJustify) {
    r.Left += offset;
  } else if (alignment == taRightJustify) {
    r.Right -= offset;
    if (label) r.Left += 2;
  }
}

void FrameIn(TCanvas* canvas, const TRect& r, TColor colour) {
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(colour);
  canvas->FrameRect(r);
}

void FillIn(TCanvas* canvas, const TRect& r, TColor colour) {
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(colour);
  canvas->FillRect(r);
}

// A push button without a picture: a raised (or, pushed, sunken) frame on the button face.
void DrawPlainButton(TCanvas* canvas, const TRect& r, int state) {
  // The states are those of PaintButtonCell. A disabled button, state 3, gets the same face and
  // edges as a normal one and differs only in the text colour set by the caller.
  const bool pushed = state == 2;
  FillIn(canvas, r, state == 1 ? cl3DLight : clBtnFace);
  const TColor light = pushed ? clBtnShadow : clBtnHighlight;
  const TColor dark = pushed ? clBtnHighlight : cl3DDkShadow;
  // The dark edges are filled last and so own the top right and bottom left corners, where they
  // cross the light ones.
  FillIn(canvas, {r.Left, r.Top, r.Right, r.Top + 1}, light);
  FillIn(canvas, {r.Left, r.Top, r.Left + 1, r.Bottom}, light);
  FillIn(canvas, {r.Left, r.Bottom - 1, r.Right, r.Bottom}, dark);
  FillIn(canvas, {r.Right - 1, r.Top, r.Right, r.Bottom}, dark);
}

// The grey picture of a disabled button, made once from the normal one.
TGraphic* DisabledButtonPicture(TSkListView* view) {
  TkLVSkinItem* skin = view->AllSkinItem();
  TLVPicture* disabled = skin->ButtonDisableImage();
  TLVPicture* normal = skin->ButtonNormalImage();
  // A disabled picture that already has a width is used as it is. Without a normal picture there
  // is nothing to turn grey, and the caller replaces the empty picture with a plain button.
  if (disabled->Width() > 0 || normal->Width() <= 0 || normal->Height() <= 0) return disabled->Graphic();
  TBitmap grey;
  grey.SetPixelFormat(pf32bit);
  grey.SetScale(normal->Graphic()->PictureScale());
  grey.SetSize(normal->Width(), normal->Height());
  // The pixels start at zero so that places the normal picture leaves untouched stay fully
  // transparent once the bitmap is marked as carrying alpha.
  for (int y = 0; y < grey.PixelHeight(); ++y) std::fill_n(grey.ScanLine(y), grey.PixelWidth(), 0u);
  grey.Canvas()->Draw(0, 0, normal->Graphic());
  GrayBitmap(grey);
  grey.SetAlphaFormat(afDefined);
  // The picture has no view while it takes the bitmap, so this change, made in the middle of
  // painting, cannot reach the view through that pointer. The scope puts the pointer back.
  TValueScope<TSkListView*> quiet(disabled->View, nullptr);
  disabled->Assign(&grey);
  return disabled->Graphic();
}

}  // namespace

int CellLead(const TCellPaint& cell) { return cell.column_index == 0 ? cell.view->ItemLeftOffset() : 0; }

int CellTextOffset(const TCellPaint& cell) {
  return CellLead(cell) + cell.view->TextOffset() + (cell.column != nullptr ? cell.column->TextOffset() : 0);
}

// The trimmed text must be a number to its last character: "12.5" gives 12.5, while "12 %" gives
// 0. Infinities and NaN also give 0, so the result is a finite number for the callers' arithmetic.
double CellNumber(const std::string& text) {
  const std::string trimmed = Trim(text);
  if (trimmed.empty()) return 0;
  char* end = nullptr;
  const double value = std::strtod(trimmed.c_str(), &end);
  if (end == nullptr || *end != '\0' || !std::isfinite(value)) return 0;
  return value;
}

// Truncation goes toward zero and only the top is capped: 99.9 gives "99 %", 250 gives "100 %" and
// -3.7 gives "-3 %".
std::string ProgressCaption(double value) {
  return std::to_string(static_cast<long long>(std::trunc(std::min(value, 100.0)))) + " %";
}

void StarSlots(double value, int max_count, int slots[5]) {
  double s = 0;
  // Scales the value to five slots: 7 of 10 becomes 3.5. A max_count of 0 or less leaves s at 0
  // and all slots grey.
  if (max_count > 0) s = std::clamp(value, 0.0, static_cast<double>(max_count)) / (max_count / 5.0);
  for (int i = 0; i < 5; ++i) {
    if (s > 0) {
      // Each slot uses up 1 of s. From 3.5 the first three slots are light, the fourth finds 0.5
      // and is half, and the fifth is grey. A rest above 0.6 already counts as a light star.
      slots[i] = s > 0.6 ? 2 : 1;
      s -= 1;
    } else {
      slots[i] = 0;
    }
  }
}

void DrawCheckBoxPicture(TSkListView* view, TCanvas* canvas, const TRect& box, bool checked) {
  TkLVSkinItem* skin = view->AllSkinItem();
  TLVPicture* picture = checked ? skin->ItemPic_CheckBox() : skin->ItemPic_UnCheckBox();
  if (picture->Width() > 0 && picture->Height() > 0) {
    canvas->StretchDraw(box, picture->Graphic());
    return;
  }
  DrawCheckBoxGlyph(canvas->Handle(), box, checked, true);
}

void PaintPlainTextCell(TCellPaint& cell) {
  if (cell.rect.Width() <= 0) return;
  const TAlignment alignment = AlignmentOf(cell);
  // The offsets go into cell.rect itself, which is how a caller learns where the text lies.
  ApplyTextOffsets(cell, cell.rect, alignment, false);
  DrawTextAligned(cell.canvas, cell.text, -1, cell.rect, alignment, true, false, 0, 0);
}

void PaintLabelCell(TCellPaint& cell) {
  if (cell.rect.Width() < 1) return;
  const TAlignment alignment = AlignmentOf(cell);
  ApplyTextOffsets(cell, cell.rect, alignment, true);
  // Tested only after the offsets, so a call without a canvas still gets the narrowed rectangle.
  if (cell.canvas == nullptr) return;
  TSkListView* view = cell.view;
  TCanvasStateScope kept(cell.canvas, cspFont);
  TFont* font = cell.canvas->Font();
  if (view->LabelHoverUnderline()) font->SetStyle(font->Style() + fsUnderline);
  // A disabled item takes the disabled colour even under the mouse. A hover colour of clNone keeps
  // the font's own colour.
  if (!GetItemEnabled(cell.item)) {
    font->SetColor(view->AllSkinItem()->ButtonDisableColor());
  } else if (cell.hovered && view->LabelHoverColor() != clNone) {
    font->SetColor(view->LabelHoverColor());
  }
  DrawTextAligned(cell.canvas, cell.text, -1, cell.rect, alignment, true, false, 0, 0);
}

void PaintIconCaptionCell(TCellPaint& cell) {
  // Without small images or a canvas the rectangle stays the whole cell, so this kind gives no
  // geometry-only answer; the tool tips call LayoutIconCaption themselves instead.
  if (cell.rect.Width() <= 0 || cell.view->SmallImages() == nullptr || cell.canvas == nullptr) return;
  TIconCaptionLayout layout;
  LayoutIconCaption(cell, cell.canvas, layout);
  if (layout.images != nullptr && layout.image_index >= 0) {
    layout.images->Draw(cell.canvas, layout.icon.Left, layout.icon.Top, layout.image_index);
  }
  // Collects the area of the lines: from the cell's left edge to the end of the widest line, and
  // from the first slot's top to the last slot's bottom. It replaces cell.rect at the end unless
  // there are no lines.
  TRect covered{cell.rect.Left, 0, cell.rect.Left, 0};
  bool first = true;
  {
    TCanvasStateScope kept(cell.canvas, cspFont);
    for (TIconCaptionLine& line : layout.lines) {
      // The saved font is passed along because the canvas font may still carry the look of the
      // line before.
      SelectCaptionLineFont(cell, line, cell.canvas->Font(), kept.SavedFont(), cell.hovered);
      // A copy, since DrawTextAligned can change the rectangle it gets and the slot is read again
      // below.
      TRect r = line.slot;
      DrawTextAligned(cell.canvas, line.text, -1, r, taLeftJustify, true, false, layout.wrap_mode, 0);
      if (first) covered.Top = line.slot.Top;
      covered.Bottom = line.slot.Bottom;
      covered.Right = std::max(covered.Right, line.extent.Right);
      first = false;
    }
  }
  if (!first) cell.rect = covered;
}

void PaintButtonCell(TCellPaint& cell) {
  if (cell.rect.Width() < 5) return;
  TSkListView* view = cell.view;
  const bool this_cell = view->FHotIndex == cell.row && view->FHotColumn == cell.column_index;
  const bool pressed_cell = view->PressedRow == cell.row && view->PressedColumn == cell.column_index;
  // The states are 0 normal, 1 hovered, 2 pushed and 3 disabled. While a press is held, only the
  // cell where it began can look hovered. Disabled is tested last and overrides the others.
  int state = 0;
  if (this_cell && view->FHotCellKind == 2) {
    state = 2;
  } else if (this_cell && view->FHotCellKind != 0 && (view->PressedRow < 0 || pressed_cell)) {
    state = 1;
  }
  if (!GetItemEnabled(cell.item) || !view->Enabled()) state = 3;
  TkLVSkinItem* skin = view->AllSkinItem();
  TGraphic* picture = nullptr;
  switch (state) {
    case 0: picture = skin->ButtonNormalImage()->Graphic(); break;
    case 1: picture = skin->ButtonHoverImage()->Graphic(); break;
    case 2: picture = skin->ButtonDownImage()->Graphic(); break;
    default: picture = DisabledButtonPicture(view); break;
  }
  // An empty picture becomes null before the button is measured, so that GetCellButtonRect and the
  // drawing below agree on whether there is one.
  if (picture != nullptr && (picture->Width() <= 0 || picture->Height() <= 0)) picture = nullptr;
  TRect button = cell.rect;
  view->GetCellButtonRect(cell.column_index, button, picture);
  // Too narrow for a button: nothing is drawn and cell.rect stays the cell.
  if (button.Width() < 15) return;
  // A geometry-only call gets the whole button. A painting call ends with the caption's rectangle,
  // which the steps below may narrow or shift.
  if (cell.canvas == nullptr) {
    cell.rect = button;
    return;
  }
  if (picture != nullptr) {
    cell.canvas->Draw(button.Left, button.Top, picture);
  } else {
    DrawPlainButton(cell.canvas, button, state);
    InflateRect(button, -3, 0);
  }
  if (state == 2 && skin->ButtonDownTextOffset()) OffsetRect(button, 1, 1);
  if (cell.column != nullptr) button.Left += cell.column->TextOffset();
  {
    TCanvasStateScope kept(cell.canvas, cspFont);
    if (state == 3) cell.canvas->Font()->SetColor(skin->ButtonDisableColor());
    DrawTextAligned(cell.canvas, cell.text, -1, button, taCenter, true, false, 0, 0);
  }
  cell.rect = button;
}

void PaintProgressCell(TCellPaint& cell) {
  if (cell.rect.Width() < 1 || cell.canvas == nullptr) return;
  TSkListView* view = cell.view;
  const double value = CellNumber(cell.text);
  TRect bar = cell.rect;
  // Centres the bar: it comes out 10 pixels high for an even cell height and 11 for an odd one. A
  // height of 24 loses 24 / 2 - 5 = 7 at the top and at the bottom, which leaves 10.
  InflateRect(bar, -5, -(cell.rect.Height() / 2 - 5));
  const double fraction = value >= 100 ? 1.0 : value > 0 ? value / 100 : 0.0;
  // In a cell 200 wide the bar has 190 pixels, and a value of 50 fills 95 of them.
  const int filled = static_cast<int>(std::trunc(bar.Width() * fraction));
  TLVPicture* picture = view->AllSkinItem()->ProgressImage();
  if (filled > 0 && bar.Height() > 0) {
    // The width test also keeps the tile loop moving, since each step advances by the picture's
    // width.
    if (picture->Width() > 0 && picture->Height() > 0) {
      // Whole tiles of the picture, as high as the bar, while filled width remains.
      for (int x = bar.Left; x < bar.Left + filled; x += picture->Width()) {
        cell.canvas->StretchDraw({x, bar.Top, x + picture->Width(), bar.Bottom}, picture->Graphic());
      }
    } else {
      GradientFill3(cell.canvas, {bar.Left, bar.Top, bar.Left + filled, bar.Bottom}, view->ProgressStartColor(),
                    view->ProgressCenterColor(), view->ProgressEndColor(), false, 50);
    }
  }
  TRect frame = bar;
  InflateRect(frame, 2, 2);
  FrameIn(cell.canvas, frame, view->ProgressBorderColor());
  DrawTextAligned(cell.canvas, ProgressCaption(value), -1, frame, taCenter, true, false, 0, 0);
}

void PaintStarCell(TCellPaint& cell) {
  if (cell.rect.Width() < 1 || cell.canvas == nullptr) return;
  TSkListView* view = cell.view;
  TkLVSkinItem* skin = view->AllSkinItem();
  // Centres a star 16 pixels high and sets it 2 lower: in a cell 24 high it starts 4 + 2 = 6
  // pixels down.
  const int top = cell.rect.Top + (cell.rect.Height() - 16) / 2 + 2;
  int slots[5];
  StarSlots(CellNumber(cell.text), view->StarMaxCount(), slots);
  // The order must match the values StarSlots gives, which are used as the index.
  TLVPicture* pictures[3] = {skin->StarGray(), skin->StarHalf(), skin->StarLight()};
  for (int i = 0; i < 5; ++i) {
    const int x = cell.rect.Left + 16 * i;
    if (x >= cell.rect.Right) continue;
    TLVPicture* picture = pictures[slots[i]];
    if (picture->Width() > 0) cell.canvas->Draw(x, top, picture->Graphic());
  }
  TRect caption{cell.rect.Left + 79, cell.rect.Top, cell.rect.Right, cell.rect.Bottom};
  TCanvasStateScope kept(cell.canvas, cspFont);
  TFont* font = cell.canvas->Font();
  if (view->LabelHoverUnderline()) font->SetStyle(font->Style() + fsUnderline);
  if (cell.hovered && view->LabelHoverColor() != clNone) font->SetColor(view->LabelHoverColor());
  DrawTextAligned(cell.canvas, Trim(view->StarCaption()), -1, caption, taCenter, true, false, 0, 0);
}

void PaintEditCell(TCellPaint& cell) {
  TSkListView* view = cell.view;
  const TRect whole = cell.rect;
  // With no room for the box the rectangle shrinks to a width of one pixel, so a geometry-only
  // caller finds practically no content area.
  if (whole.Width() < whole.Height() + 10) {
    cell.rect.Right = cell.rect.Left + 1;
    return;
  }
  const bool combo = cell.kind == ltComboBox;
  const int box_height = view->EditHeight();
  // The space above and below the box: 3 for a cell 24 high and an edit height of 18. The frame
  // then starts 4 pixels down and the inner area 5, just inside the frame line.
  const int d = (whole.Height() - box_height) / 2;
  TRect frame = whole;
  InflateRect(frame, -9, -(d + 1));
  TRect inner = whole;
  InflateRect(inner, -10, -(d + 2));
  cell.rect = inner;
  if (cell.canvas == nullptr) return;
  FrameIn(cell.canvas, frame, combo ? view->ComboBoxBorderColor() : view->EditBorderColor());
  // The cell being edited shows the edit box's colour around the box.
  const TEdit* edit = view->FInplaceEdit;
  // The view has one FInplaceEdit for its cells, so it must be visible and belong to this item
  // and, by its Tag, to this column.
  const bool editing = !combo && edit != nullptr && edit->Visible() && view->FEditItem == cell.item &&
                       edit->Tag() == cell.column_index;
  FillIn(cell.canvas, inner, editing ? edit->Color() : view->Color());
  // TipText repeats these steps, 2 pixels at each side and a combo button as wide as the box is
  // high, to judge whether the text fits. The two must change together.
  TRect text = inner;
  InflateRect(text, -2, 0);
  if (cell.column != nullptr && cell.column->ColumnType() == ltComboBox) text.Right -= inner.Height();
  DrawTextAligned(cell.canvas, cell.text, -1, text, AlignmentOf(cell), true, false, 0, 0);
  if (!combo || inner.Width() <= inner.Height()) return;
  TkLVSkinItem* skin = view->AllSkinItem();
  const bool hot = view->FHotIndex == cell.row && view->FHotColumn == cell.column_index && view->FHotCellKind != 0;
  const bool pressed = view->PressedRow == cell.row && view->PressedColumn == cell.column_index;
  // The down look needs the mouse on the cell as well as a press begun there; a press dragged off
  // the cell shows the normal button.
  TLVPicture* picture = hot && pressed ? skin->ComboBoxBtnDownImage()
                        : hot          ? skin->ComboBoxBtnHoverImage()
                                       : skin->ComboBoxBtnNormalImage();
  if (picture->Width() > 0) {
    cell.canvas->Draw(inner.Right - picture->Width(), inner.Top, picture->Graphic());
    return;
  }
  // Without a skin picture the system draws a scroll-down button in a square at the right end.
  TRect button{inner.Right - inner.Height(), inner.Top, inner.Right, inner.Bottom};
  UINT state = DFCS_SCROLLDOWN;
  if (hot && pressed) state |= DFCS_PUSHED;
  if (hot) state |= DFCS_HOT;
  DrawFrameControl(cell.canvas->Handle(), &button, DFC_SCROLL, state);
}

void PaintCheckBoxCell(TCellPaint& cell) {
  const TSize size = cell.view->ItemCheckBoxSize();
  // Only the view's TextOffset moves the box; the lead of column 0 and the column's own offset
  // play no part.
  const TRect box = Bounds(cell.rect.Left + cell.view->TextOffset(), cell.rect.Top + (cell.rect.Height() - size.cy) / 2,
                           size.cx, size.cy);
  cell.rect = box;
  // Any text at all means checked, even "0"; only an empty text is unchecked.
  if (cell.canvas != nullptr) DrawCheckBoxPicture(cell.view, cell.canvas, box, !cell.text.empty());
}

// A call without a canvas takes the same way, which keeps measured and painted geometry together.
// ltEmpty and ltDefault leave the rectangle untouched.
void PaintCell(TCellPaint& cell) {
  switch (cell.kind) {
    case ltNone: PaintPlainTextCell(cell); break;
    case ltIconCaption:
    case ltNormalIconCaption: PaintIconCaptionCell(cell); break;
    case ltButton: PaintButtonCell(cell); break;
    case ltLabel: PaintLabelCell(cell); break;
    case ltProgress: PaintProgressCell(cell); break;
    case ltStar: PaintStarCell(cell); break;
    case ltEdit:
    case ltComboBox: PaintEditCell(cell); break;
    case ltCheckbox: PaintCheckBoxCell(cell); break;
    case ltEmpty:
    case ltDefault: break;
  }
}
