// TSkListView: the control's custom-draw requests. With OpenOwnerDraw in report style every row is
// painted by the view's row painter and the area below the last row continues the row
// backgrounds; single rows (or cells) are repainted at once when the mouse moves over them.
#include <algorithm>
#include <exception>

#include "listview/list_view_helpers.h"
#include "listview/row_background.h"
#include "listview/scope_exit.h"
#include "listview/sk_list_view.h"
#include "listview/sub_items.h"
#include "listview/value_scope.h"
#include "platform/gfx/blit.h"
#include "platform/win/message_loop.h"
#include "platform/win/paint.h"
#include "platform/win/screen.h"
#include "platform/win/scroll_info.h"

namespace {

// Answers the control's requests to draw itself, its rows and its cells, and repaints single rows
// outside such a request. CustomDraw fills the area below the rows; CustomDrawItem first runs the
// inherited handling, with the canvas switched to the row bitmap in owner-drawn report style, and
// then has DrawItemRow paint. RepaintRow follows the same path with a pre-paint stage of its own.
// Scopes put the font, the canvas and the painting flag back on every way out, so their nesting
// matters. While Items()->BracketDepth is above 0, CustomDraw and CustomDrawItem refuse at once.
bool IsReportOwnerDraw(TSkListView* view) { return view->OpenOwnerDraw() && view->ViewStyle() == vsReport; }

// One picture with a width is enough. Without any, RepaintRow skips the hover repaint of a group
// row.
bool HasGroupHoverLook(TSkListView* view) {
  TkLVSkinGroup* group = view->AllSkinGroup();
  return group->GroupPic_BgHover()->Width() > 0 || group->GroupUpHoverImage()->Width() > 0 ||
         group->GroupDownHoverImage()->Width() > 0;
}

}  // namespace

TSkListView::TCustomDrawFontScope::TCustomDrawFontScope(TSkListView* view, bool on)
    : view_(view), on_(on), exceptions_(std::uncaught_exceptions()) {
  // A font already kept is not overwritten, as the canvas font may have been changed since it was
  // taken.
  if (!on_ || view_->FCustomDrawFontTaken) return;
  TFont* canvas_font = view_->Canvas()->Font();
  // Compared first, so that an unchanged font costs no assignment.
  if (!view_->FCustomDrawFont.Equals(*canvas_font)) view_->FCustomDrawFont.Assign(canvas_font);
  view_->FCustomDrawFontTaken = true;
}

TSkListView::TCustomDrawFontScope::~TCustomDrawFontScope() noexcept(false) {
  if (!on_) return;
  auto give_up = [this] {
    // Cleared before the font is restored, so the next scope can take a font even if the
    // assignment throws.
    view_->FCustomDrawFontTaken = false;
    if (restore_canvas_ && view_->CanvasChanged()) {
      view_->Canvas()->Font()->Assign(&view_->FCustomDrawFont);
      view_->SetCanvasChanged(false);
    }
  };
  // The exception count from construction allows an unwinding to be told from a normal end; the
  // destructor is noexcept(false) so that a failure of the cleanup can leave it.
  RunScopeCleanup(give_up, exceptions_);
}

bool TSkListView::IsCustomDrawn(TCustomDrawTarget target, TCustomDrawStage stage) {
  const bool library = TListView::IsCustomDrawn(target, stage);
  switch (target) {
    case dtControl: return true;
    case dtItem: return library || open_owner_draw_;
    // Under owner drawing the row painter paints the cells as part of the row, so no requests for
    // single cells are wanted.
    case dtSubItem: return library && !open_owner_draw_;
  }
  return library;
}

int TSkListView::HeaderHeight() {
  TRect rect;
  if (FHeaderHandle == nullptr || !GetWindowRect(FHeaderHandle, &rect)) return 0;
  return rect.Height();
}

void TSkListView::PaintBlankArea(const TRect& area) {
  const HWND hwnd = WindowHandle();
  TRect client;
  if (hwnd == nullptr || !::GetClientRect(hwnd, &client)) return;
  const int count = static_cast<int>(SendMessage(hwnd, LVM_GETITEMCOUNT, 0, 0));
  int row_height = ItemHeight() + 1;
  int y0 = HeaderHeight();
  // LVM_GETITEMRECT reads the wanted part from the rectangle's left field before it fills the
  // rectangle. If there are no rows or the call fails, the area starts below the header with the
  // default row height.
  TRect last{LVIR_BOUNDS, 0, 0, 0};
  if (count > 0 && SendMessage(hwnd, LVM_GETITEMRECT, static_cast<WPARAM>(count - 1), reinterpret_cast<LPARAM>(&last)) != 0) {
    y0 = last.Bottom;
    row_height = last.Height();
  }
  // Nothing lies below the last row on this page: nothing to prepare.
  if (y0 >= client.Bottom) return;
  TRect range;
  // The bitmap starts at the scrolled-out left edge: a scroll position of 40 gives -40. The view's
  // own scroll bar, where it shows, gives the position instead of the window's.
  range.Left = -(OwnBarShowing(sbHorizontal) ? OwnBarPosition(sbHorizontal) : GetScrollPos(hwnd, SB_HORZ));
  const int header_right = GetHeaderRight();
  range.Right = header_right;
  if (range.Width() < client.Width()) range.Right = range.Left + client.Width();
  if (OwnBarShowing(sbVertical)) range.Right -= OwnBarThickness(sbVertical);
  // The width taken off for the own vertical bar must not cut into the columns, so the header's
  // right edge is the minimum.
  range.Right = std::max(range.Right, header_right);
  try {
    FBlankBitmap.SetScale(ScreenDeviceScale());
    FBlankBitmap.SetSize(range.Width(), client.Bottom);
  } catch (const std::exception&) {
    // If the bitmap cannot be made, only this background is left out and the rest of the painting
    // goes on.
    return;
  }
  if (FBlankBitmap.Width() <= 0 || FBlankBitmap.Height() <= 0) return;
  TCanvas* canvas = FBlankBitmap.Canvas();
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(Color());
  // The bitmap keeps the client's vertical coordinates, so y0 means the same in it and on the
  // screen; only the horizontal origin is shifted by range.Left. The tool tips measure text on
  // this same canvas.
  canvas->FillRect({0, y0, FBlankBitmap.Width(), client.Bottom});
  TkLVSkinItem* skin = AllSkinItem();
  if (skin->ItemPic_BgFillBlank() && (skin->ItemDrawStep() != 0 || skin->ItemPic_BgNormal()->Width() > 0) &&
      row_height > 0) {
    // The row index runs on from the count, so the background pattern continues. With 12 rows
    // ending at 250 and a height of 20, row 12 covers 250 to 270 and row 13 follows. The test for
    // a positive row height keeps this loop from standing still.
    for (int y = y0, i = count; y < area.Bottom; y += row_height, ++i) {
      const TRect r{area.Left, y, range.Width(), y + row_height};
      TGraphic* picture = nullptr;
      const TColor colour = RowBackColor(this, i, picture, nullptr);
      if (colour != clBackground && colour != clNone) {
        canvas->Brush()->SetColor(colour);
        canvas->FillRect(r);
      }
      if (picture != nullptr && picture->Width() > 0) DrawRowPicture(canvas, r, picture, skin->ItemPic_BgOption());
    }
  }
  // Copied in one go, so the separate fills never show on the screen.
  BitBlt(Canvas()->Handle(), range.Left, y0, range.Width(), client.Bottom - y0, canvas->Handle(), 0, y0, SRCCOPY);
}

bool TSkListView::CustomDraw(const TRect& rect, TCustomDrawStage stage) {
  if (Items()->BracketDepth > 0) return false;
  if (stage == cdPrePaint && IsReportOwnerDraw(this)) {
    PaintBlankArea(rect);
    SetBkMode(Canvas()->Handle(), TRANSPARENT);
    if (Color() != clBackground && Color() != clNone) {
      // Only a real change: setting a colour makes the control paint again.
      const auto colour = static_cast<LPARAM>(ColorToRGB(Color()));
      const HWND hwnd = WindowHandle();
      if (SendMessage(hwnd, LVM_GETTEXTBKCOLOR, 0, 0) != colour) SendMessage(hwnd, LVM_SETTEXTBKCOLOR, 0, colour);
      if (SendMessage(hwnd, LVM_GETBKCOLOR, 0, 0) != colour) SendMessage(hwnd, LVM_SETBKCOLOR, 0, colour);
    }
  }
  return TListView::CustomDraw(rect, stage);
}

TSkListView::TRowCanvasScope::TRowCanvasScope(TSkListView* view, bool on) : view_(view), on_(on) {
  // Handlers that draw on Canvas() now draw into the row bitmap. The destructor puts the previous
  // canvas back, also when a handler throws.
  if (on_) previous_ = view_->SwapCanvas(view_->FRowBitmap.Canvas());
}

TSkListView::TRowCanvasScope::~TRowCanvasScope() {
  if (on_) view_->SwapCanvas(previous_);
}

bool TSkListView::CustomDrawItem(TListItem* item, TCustomDrawState state, TCustomDrawStage stage) {
  if (Items()->BracketDepth > 0) return false;
  const bool owner_draw = IsReportOwnerDraw(this);
  if (item != nullptr && item->Index() == FHotIndex) state += cdsHot;
  const bool font_stage = stage == cdPrePaint || stage == cdPostPaint;
  bool answer = true;
  TCustomDrawFontScope font(this, font_stage);
  {
    TValueScope<bool> painting(FPaintingRow, true);
    // Must be read before the next line, which may replace the canvas it asks about.
    const bool own_canvas = IsOwnCanvas(Canvas());
    TRowCanvasScope row_canvas(this, owner_draw);
    // On the control's own canvas the row painter fires the owner's events for the row itself.
    if (!(own_canvas && ViewStyle() == vsReport)) answer = TListView::CustomDrawItem(item, state, stage);
  }
  if (!font_stage) return answer;
  // The block above has ended, so the former canvas and painting flag are back before the row is
  // painted.
  font.RestoreCanvasAtEnd(owner_draw);
  FRowFontChanged = nullptr;
  if (open_owner_draw_ && answer && item != nullptr) {
    // The pre-paint stage has painted the row; the control draws nothing of it in between.
    if (stage == cdPostPaint && row_painted_in_cycle_ == item->Index()) {
      // A row painted at pre-paint is not painted again at post-paint. For row 5 the first stage
      // stores 5, and the second finds it, resets it to -1 and answers false. A post-paint without
      // that mark paints the row itself.
      row_painted_in_cycle_ = -1;
      answer = false;
    } else {
      DrawItemRow(item, state, stage, answer, rpWholeRow);
      row_painted_in_cycle_ = stage == cdPrePaint ? item->Index() : -1;
    }
  }
  return answer;
}

bool TSkListView::CustomDrawSubItem(TListItem* item, int sub_item, TCustomDrawState state, TCustomDrawStage stage) {
  TRowCanvasScope row_canvas(this, IsReportOwnerDraw(this));
  if (item != nullptr && item->Index() == FHotIndex) state += cdsHot;
  return TListView::CustomDrawSubItem(item, sub_item, state, stage);
}

bool TSkListView::RepaintRow(TListItem* item, int index, int column, bool hover) {
  if (item == nullptr || !open_owner_draw_ || Items()->UpdateCount() > 0) return false;
  if (hover) {
    // A hover repaint is worth it only where hovering has a look: a group picture, or a hover
    // colour other than clNone.
    const bool allowed = IsGroupItem(item) ? HasGroupHoverLook(this) : AllSkinItem()->ItemHoverColor() != clNone;
    if (!allowed) return false;
  }
  TCustomDrawState state{cdsDefault};
  if (item->Index() == FHotIndex) state += cdsHot;
  TCustomDrawFontScope font(this, true);
  bool answer = true;
  {
    TValueScope<bool> painting(FPaintingRow, true);
    const bool own_canvas = IsOwnCanvas(Canvas());
    TRowCanvasScope row_canvas(this, IsReportOwnerDraw(this));
    if (!own_canvas) answer = TListView::CustomDrawItem(item, state, cdPrePaint);
  }
  if (index == -1 && column >= 0) index = item->Index();
  // Painted through a context of the window's own outside a paint: given back at once, so that
  // the screen shows it now.
  const bool own_context = !Canvas()->HandleAllocated();
  // The handle was tested before drawing, which can create one. Inside a paint the context is
  // already there and stays untouched.
  TScopeExit give_back([this, own_context] {
    if (own_context) ControlCanvas()->FreeHandle();
  });
  if (answer) {
    // Group rows have no separate cells to repaint, and the last column is repainted with its
    // whole row.
    if (IsGroupItem(item) || column == Columns()->Count() - 1) column = -1;
    // The row painter gets a copy, so the method's result stays the answer of the event handling.
    bool draw = answer;
    if (column < 0) {
      DrawItemRow(item, state, cdPrePaint, draw, rpWholeRow);
    } else if (QueueCellRedraw(FPendingCell, column, index)) {
      DrawItemRow(item, state, cdPrePaint, draw, rpPendingCell);
    }
  }
  return answer;
}

void TSkListView::SetHotItem(TListItem* item, int mode, const int* column) {
  if (item == FHotItem && (column == nullptr || *column == FHotItemColumn)) return;
  // Mode 1 draws a group row directly, mode 2 invalidates the row and has it painted at once, and
  // any other mode only records the change.
  const auto repaint = [this, mode](TListItem* row) {
    if (mode == 1) {
      DrawGroupRow(row, TCustomDrawState{cdsDefault});
    } else if (mode == 2) {
      TRect bounds;
      if (GetItemDisplayRect(row, drBounds, bounds)) {
        InvalidateRect(WindowHandle(), &bounds, false);
        UpdateWindow(WindowHandle());
      }
    }
  };
  if (FHotItem != nullptr && item != FHotItem) {
    TListItem* old = FHotItem;
    // The pressed mark and the column are cleared before the old row is repainted, while FHotItem
    // still names that row.
    FHotItemPressed = false;
    FHotItemColumn = -1;
    if (HandleAllocated() && open_owner_draw_ && HasGroupHoverLook(this)) repaint(old);
  }
  // Also taken when only the column changes on the same item, say from 2 to 3. The fields are set
  // before the repaint so that it sees the new state.
  if (item != nullptr && (item != FHotItem || (column != nullptr ? *column : -1) != FHotItemColumn)) {
    FHotItemColumn = column != nullptr ? *column : -1;
    FHotItemPressed = false;
    FHotItem = item;
    if (HandleAllocated() && open_owner_draw_) repaint(item);
  }
  // Needed for a null item, which skips the block above.
  FHotItem = item;
}

bool TSkListView::RedrawGroupRows(bool visible_only, bool probe) {
  if (!open_group_draw_ || !open_owner_draw_ || FCreatingWnd != 0 || ViewStyle() != vsReport || !HandleAllocated()) {
    return false;
  }
  int top = 0;
  int page = 0;
  if (visible_only) {
    FTopIndex = static_cast<int>(SendMessage(WindowHandle(), LVM_GETTOPINDEX, 0, 0));
    top = FTopIndex;
    page = static_cast<int>(SendMessage(WindowHandle(), LVM_GETCOUNTPERPAGE, 0, 0));
  }
  TkListGroups* groups = Groups();
  for (int g = 0; g < groups->Count(); ++g) {
    TkListItem* row = groups->Items(g)->GroupRow;
    const int i = row != nullptr ? row->Index() : -1;
    if (i < 0) continue;
    // The range includes top + page because the control counts only fully visible rows: from top
    // 10 with 8 per page, row 18 may still show in part.
    if (!visible_only || (top <= i && i <= top + page)) {
      // A probe only asks whether such a group row exists and draws nothing. Without it the rows
      // are redrawn and the result is false.
      if (probe) return true;
      RedrawItems(i, i);
    }
  }
  return false;
}

void TSkListView::GetCellRect(TDisplayCode code, int sub_item, int item_index, TRect& rect) {
  GetViewCellRect(this, code, sub_item, item_index, rect);
}
