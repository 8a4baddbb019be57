// TSkListView: painting the column header. Each section is composed in an off-screen bitmap
// (background picture or gradient, divider, check-all box, sort icon, caption) and stretched
// onto its place; the strip right of the last section gets the background too.
#include <algorithm>
#include <cstdio>

#include "listview/scope_exit.h"
#include "listview/sk_list_view.h"
#include "listview/text_drawing.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/common_controls.h"
#include "platform/vcl/header_messages.h"
#include "platform/vcl/img_list.h"
#include "platform/win/input.h"
#include "platform/win/message_loop.h"
#include "platform/win/paint.h"
#include "platform/win/screen.h"

namespace {

// A canvas on a device context for one paint.
class TDCCanvas {
 public:
  explicit TDCCanvas(HDC dc) { canvas_.SetHandle(dc); }
  // The canvas only borrows the context. Its users declare it after their release guard, so it is
  // destroyed first and lets go of the handle before the context is released.
  ~TDCCanvas() { canvas_.SetHandle(nullptr); }
  TDCCanvas(const TDCCanvas&) = delete;
  TDCCanvas& operator=(const TDCCanvas&) = delete;
  TCanvas* operator->() { return &canvas_; }
  TCanvas* get() { return &canvas_; }

 private:
  TCanvas canvas_;
};

}  // namespace

// Gives the section's rectangle in header coordinates, empty on failure. For section 0 it also
// refreshes FHeaderCheckRect, which the check box drawing, the sort icon and HeadingWidth read, so
// it has to run for that section before they can rely on the box's place.
void TSkListView::GetHeaderSectionRect(int index, TRect& rect) {
  rect = TRect{};
  if (FHeaderHandle == nullptr ||
      SendMessage(FHeaderHandle, HDM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&rect)) == 0) {
    rect = TRect{};
  }
  if (index != 0) return;
  if (!check_box_on_column_header_) {
    FHeaderCheckRect = TRect{};
    return;
  }
  TLVPicture* picture = AllSkinHeader()->HeaderChecked();
  // The box is at least 16 by 16 even without a skin picture, which leaves room for the drawn
  // glyph. In a header 24 high, a picture of 13 pixels gives a box of 16 starting 4 below the top.
  const int width = std::max(16, picture->Width());
  const int height = std::max(16, picture->Height());
  FHeaderCheckRect = Bounds(rect.Left + column_header_checkbox_left_offset_, rect.Top + (rect.Height() - height) / 2,
                            width, height);
}

// Returns the section under a point given in header coordinates, or -1 with an empty rectangle. A
// point on a divider counts only when include_divider is set.
int TSkListView::HeaderSectionAt(TPoint point, TRect& rect, bool include_divider) {
  rect = TRect{};
  if (FHeaderHandle == nullptr) return -1;
  HDHITTESTINFO info;
  info.pt = point;
  const int index = static_cast<int>(SendMessage(FHeaderHandle, HDM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)));
  const bool on = (info.flags & HHT_ONHEADER) != 0 || (include_divider && (info.flags & HHT_ONDIVIDER) != 0);
  if (index < 0 || !on) return -1;
  if (SendMessage(FHeaderHandle, HDM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&rect)) == 0) {
    rect = TRect{};
    return -1;
  }
  return index;
}

int TSkListView::GetHeaderRight() {
  const int count = Columns()->Count();
  if (count == 0) return 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    TRect rect;
    // The second attempt asks HeaderHandle() afresh, for when the stored handle is null or its
    // window does not answer.
    const HWND header = attempt == 0 ? FHeaderHandle : HeaderHandle();
    if (header != nullptr &&
        SendMessage(header, HDM_GETITEMRECT, static_cast<WPARAM>(count - 1), reinterpret_cast<LPARAM>(&rect)) != 0) {
      return rect.Right;
    }
  }
  return 0;
}

void TSkListView::GetHeaderClientRect(TRect& rect) {
  rect = TRect{};
  if (ViewStyle() != vsReport || Columns()->Count() == 0 || FHeaderHandle == nullptr) return;
  ::GetClientRect(FHeaderHandle, &rect);
}

int TSkListView::GetHeaderHeight() {
  if (ViewStyle() != vsReport || Columns()->Count() == 0) return 0;
  TRect rect;
  // The real window height comes first; the skin's height serves when there is no header window to
  // measure.
  if (FHeaderHandle != nullptr && GetWindowRect(FHeaderHandle, &rect)) return rect.Height();
  return AllSkinHeader()->HeaderHeight();
}

// Compares pointers only and never reads through `column`, so a pointer to a column that is
// already gone can be tested. On a mismatch it also changes state: FSortColumn falls back to the
// first column, or to null without columns, and the result is still false.
bool TSkListView::IsSortColumnValid(TkListColumn* column) {
  TkListColumns* columns = Columns();
  for (int i = 0; i < columns->Count(); ++i) {
    if (columns->Items(i) == column) return true;
  }
  FSortColumn = columns->Count() > 0 ? columns->Items(0) : nullptr;
  return false;
}

// The skin's picture wins over the gradient. With neither, the canvas keeps the white its callers
// fill in beforehand.
void TSkListView::PaintHeaderBackground(TCanvas* canvas, const TRect& rect, bool gradient) {
  TLVPicture* background = AllSkinHeader()->HeaderBackGround();
  if (background->Width() > 0) {
    canvas->StretchDraw(rect, background->Graphic());
  } else if (gradient) {
    GradientFill(canvas, rect, gradient_color_start_, gradient_color_stop_, false);
  }
}

// The divider goes at the left edge of `rect`, so a section shows the one belonging to the column
// before it. A picture keeps its own width and is stretched only in height.
void TSkListView::PaintHeaderDivider(TCanvas* canvas, const TRect& rect) {
  TLVPicture* divider = AllSkinHeader()->HeaderDividingPic();
  if (divider->Width() > 0) {
    canvas->StretchDraw({rect.Left, rect.Top, rect.Left + divider->Width(), rect.Bottom}, divider->Graphic());
  } else if (header_dividing_color_ != clNone) {
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(header_dividing_color_);
    canvas->FillRect({rect.Left, rect.Top, rect.Left + 1, rect.Bottom});
  }
}

void TSkListView::DrawHeaderCheckBox(TCanvas* canvas) {
  if (FHeaderCheckRect.IsEmpty()) return;
  TkLVSkinHeader* skin = AllSkinHeader();
  TLVPicture* picture = CheckAll() ? skin->HeaderChecked() : skin->HeaderUnChecked();
  if (picture->Width() > 0) {
    // The rectangle is in header coordinates while the canvas is section 0's bitmap, so the two
    // agree as long as that section starts at the header's origin.
    canvas->Draw(FHeaderCheckRect.Left, FHeaderCheckRect.Top, picture->Graphic());
    return;
  }
  DrawCheckBoxGlyph(canvas->Handle(), FHeaderCheckRect, CheckAll(), true);
}

void TSkListView::DrawSortIcon(TCanvas* canvas, int index, const TRect& rect) {
  // The order of the tests matters: Index() may be called only once IsSortColumnValid has found
  // the column in the list. With fewer than two images no icon is drawn at all.
  if (FSortColumn == nullptr || !IsSortColumnValid(FSortColumn) || FSortColumn->Index() != index ||
      sort_image_ == nullptr || sort_image_->Count() < 2) {
    return;
  }
  bool over_box = false;
  TPoint cursor;
  if (FHeaderHandle != nullptr && GetCursorPos(&cursor)) {
    ::ScreenToClient(FHeaderHandle, &cursor);
    over_box = FHeaderCheckRect.Contains(cursor);
  }
  // With a handler set and the cursor over the check-all box, the handler is not called and the
  // icon index of the previous drawing is used again.
  if (!OnDrawSortColumnIcon || !over_box) {
    // The sort state is one above its image: state 1 shows image 0, state 2 image 1, and state 0
    // gives -1, which draws nothing.
    FSortIconIndex = static_cast<int>(FSortState) - 1;
    if (OnDrawSortColumnIcon) OnDrawSortColumnIcon(FSortIconIndex, index, FSortState);
  }
  if (FSortIconIndex >= sort_image_->Count()) FSortIconIndex = -1;
  FSortIconSection = index;
  if (FSortIconIndex < 0) return;
  const int x = rect.Right - sort_image_->Width();
  // A section narrower than the icon shows none: a width of 10 with an icon of 16 would start at
  // -6.
  if (x < 0) return;
  sort_image_->Draw(canvas, x, (rect.Height() - sort_image_->Height()) / 2, FSortIconIndex, true);
}

void TSkListView::DrawHeaderCaption(TCanvas* canvas, TkListColumn* column, TRect box, int index, bool left_offsets) {
  canvas->Font()->Assign(column->ParentFont() ? &header_font_ : column->ColumnHeaderFont());
  const TAlignment alignment = column->Alignment();
  if (alignment != taCenter) box.Left += text_offset_;
  // Only DrawHeaderSection asks for the skin's left offset. It pushes the caption inward from the
  // side it is aligned to, and a centred caption ignores it.
  if (left_offsets && index == 0) {
    const int offset = AllSkinHeader()->HeaderLeftOffSet();
    if (alignment == taLeftJustify) box.Left += offset;
    if (alignment == taRightJustify) box.Right -= offset;
  }
  DrawTextAligned(canvas, column->Caption(), -1, box, alignment, true, false, 0, 0);
}

int TSkListView::HeadingWidth(int index) {
  if (index < 0 || index >= Columns()->Count()) return 0;
  TkListColumn* column = Column(index);
  // A bitmap of one pixel is enough to provide a canvas for measuring text, without needing the
  // header's own context.
  TBitmap measure;
  measure.SetSize(1, 1);
  TCanvas* canvas = measure.Canvas();
  canvas->Font()->Assign(column->ParentFont() ? &header_font_ : column->ColumnHeaderFont());
  int width = canvas->TextWidth(column->Caption()) + (column->Alignment() != taCenter ? 2 * text_offset_ : 0);
  if (index == 0) {
    width += AllSkinHeader()->HeaderLeftOffSet();
    // Adds the same room DrawHeaderSection reserves for the box. A caption of 60 with a text
    // offset of 4, a left offset of 3 and a box of 16 needs 60 + 8 + 3 + 21 = 92.
    if (check_box_on_column_header_) width += FHeaderCheckRect.Width() + 5;
  }
  return width;
}

void TSkListView::DrawHeaderSection(TCanvas* canvas, TkListColumn* column, TRect rect, int index) {
  // The bitmap is one pixel narrower than the section, so a section of width 1 is widened to 2 and
  // still gets a bitmap of 1. A width of 0 becomes 1, leaving a bitmap of 0, and the function
  // returns below.
  if (rect.Width() <= 1) rect.Right += 1;
  if (rect.Height() <= 0 || canvas == nullptr || column == nullptr) return;
  try {
    FHeaderBitmap.SetScale(ScreenDeviceScale());
    FHeaderBitmap.SetSize(rect.Width() - 1, rect.Height());
  } catch (const std::exception&) {
    // Only this section stays unpainted; PaintHeader goes on with the next one.
    return;
  }
  if (FHeaderBitmap.Width() <= 0) return;
  TCanvas* target = FHeaderBitmap.Canvas();
  const TRect whole{0, 0, FHeaderBitmap.Width(), FHeaderBitmap.Height()};
  target->Brush()->SetStyle(bsSolid);
  target->Brush()->SetColor(clWhite);
  target->FillRect(whole);
  TRect box = whole;
  PaintHeaderBackground(target, whole, true);
  if (index > 0 && Column(index - 1)->ShowHeaderDividing()) PaintHeaderDivider(target, whole);
  if (index == 0 && check_box_on_column_header_) {
    DrawHeaderCheckBox(target);
    box.Left += FHeaderCheckRect.Width() + 5;
  }
  // The caption's box is not shortened for the icon, and the caption is drawn after it, so a long
  // text can run over the icon.
  DrawSortIcon(target, index, whole);
  DrawHeaderCaption(target, column, box, index, true);
  canvas->StretchDraw(rect, &FHeaderBitmap);
  // FHeaderBitmap is shared by the sections and the strip after them; emptying it keeps no pixels
  // between uses.
  FHeaderBitmap.SetSize(0, 0);
}

// Repaints one section at once, outside a paint of the whole header. It composes in a bitmap of
// its own, leaving FHeaderBitmap alone.
void TSkListView::DrawHeaderSectionLook(TRect rect, int index, bool hot, bool with_sort_icon) {
  if (FHeaderHandle == nullptr || index < 0 || index >= Columns()->Count()) return;
  TkLVSkinHeader* skin = AllSkinHeader();
  // The hot look needs both the hover and the press picture; if either is missing nothing is drawn
  // and the section keeps its present look.
  if (hot && (skin->HeaderHoverImage()->Width() <= 0 || skin->HeaderPressImage()->Width() <= 0)) return;
  if (rect.Width() <= 1) rect.Right += 1;
  if (rect.Height() <= 0) return;
  const HDC dc = GetDC(FHeaderHandle);
  if (dc == nullptr) return;
  TScopeExit release([this, dc] { ReleaseDC(FHeaderHandle, dc); });
  TSkBitmap bitmap;
  bitmap.SetScale(ScreenDeviceScale());
  bitmap.SetSize(rect.Width() - 1, rect.Height());
  if (bitmap.Width() <= 0) return;
  TCanvas* target = bitmap.Canvas();
  const TRect whole{0, 0, bitmap.Width(), bitmap.Height()};
  target->Brush()->SetStyle(bsSolid);
  target->Brush()->SetColor(clWhite);
  target->FillRect(whole);
  TRect box = whole;
  // The gradient is left out where the hover or press picture is about to be stretched over the
  // whole section. With column clicks off, a hot section gets the normal background.
  PaintHeaderBackground(target, whole, !hot || !ColumnClick());
  if (hot && ColumnClick()) {
    target->StretchDraw(whole, (FHeaderMouseDown ? skin->HeaderPressImage() : skin->HeaderHoverImage())->Graphic());
  }
  if (index > 0 && Column(index - 1)->ShowHeaderDividing()) PaintHeaderDivider(target, whole);
  if (index == 0 && check_box_on_column_header_) {
    DrawHeaderCheckBox(target);
    box.Left += FHeaderCheckRect.Width();
  }
  if (with_sort_icon) DrawSortIcon(target, index, whole);
  DrawHeaderCaption(target, Column(index), box, index, false);
  TDCCanvas canvas(dc);
  canvas->StretchDraw(rect, &bitmap);
}

void TSkListView::DrawHeaderSectionNormal(TRect rect, int index, bool with_sort_icon) {
  DrawHeaderSectionLook(rect, index, false, with_sort_icon);
}

void TSkListView::DrawHeaderSectionHot(TRect rect, int index) { DrawHeaderSectionLook(rect, index, true, true); }

// `dc_mode` selects the context: 0 runs a regular BeginPaint and EndPaint pair, 1 borrows the
// window's context, and any other value is itself a context handle that stays the caller's and is
// not released here.
void TSkListView::PaintHeader(WPARAM dc_mode) {
  const HWND header = FHeaderHandle;
  TRect window;
  if (header == nullptr || !GetWindowRect(header, &window)) return;
  PAINTSTRUCT paint;
  HDC dc = nullptr;
  if (dc_mode == 0) {
    dc = BeginPaint(header, &paint);
  } else if (dc_mode == 1) {
    dc = GetDC(header);
  } else {
    dc = reinterpret_cast<HDC>(dc_mode);
  }
  if (dc == nullptr) return;
  // Declared before the canvas so that it runs after the canvas has let go of the context, also
  // when the strip's bitmap throws further down.
  TScopeExit release([&] {
    if (dc_mode == 0) {
      EndPaint(header, &paint);
    } else if (dc_mode == 1) {
      ReleaseDC(header, dc);
    }
  });
  TDCCanvas canvas(dc);
  TkListColumns* columns = Columns();
  int sum = 0;
  TRect last;
  for (int i = 0; i < columns->Count(); ++i) {
    TRect rect;
    GetHeaderSectionRect(i, rect);
    DrawHeaderSection(canvas.get(), columns->Items(i), rect, i);
    // The sum of the widths is the right edge of all sections together. `rect` is passed by value
    // above, so the widening of a very narrow section does not count here.
    sum += rect.Width();
    last = rect;
  }
  // The strip right of the last section, from the last section's right edge on.
  TRect strip{sum, last.Top, window.Width(), last.Bottom};
  // Sections that fill the window would leave an empty or negative strip. It becomes one pixel
  // wide just past them instead: a sum of 500 in a window of 480 gives 500 to 501.
  if (sum >= window.Width()) strip.Right = sum + 1;
  if (strip.Height() <= 0) return;
  try {
    FHeaderBitmap.SetScale(ScreenDeviceScale());
    FHeaderBitmap.SetSize(strip.Width(), strip.Height());
  } catch (const std::exception& error) {
    char where[64];
    std::snprintf(where, sizeof where, "%d,%d,%d,%d:", strip.Left, strip.Right, strip.Top, strip.Bottom);
    // Unlike a section's failure this one is passed on, with the strip's left, right, top and
    // bottom put before the message.
    throw Exception(where + std::string(error.what()));
  }
  TCanvas* target = FHeaderBitmap.Canvas();
  const TRect whole{0, 0, FHeaderBitmap.Width(), FHeaderBitmap.Height()};
  target->Brush()->SetStyle(bsSolid);
  target->Brush()->SetColor(clWhite);
  target->FillRect(whole);
  PaintHeaderBackground(target, whole, true);
  // No section follows the last column to draw its divider, so the strip does it at its own left
  // edge.
  if (columns->Count() > 0 && columns->Items(columns->Count() - 1)->ShowHeaderDividing()) {
    PaintHeaderDivider(target, whole);
  }
  canvas->StretchDraw(strip, &FHeaderBitmap);
  FHeaderBitmap.SetSize(0, 0);
}
