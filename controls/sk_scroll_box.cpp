/*
 * Keeps the two skinned bars and the class library's own scroll state in step, in both directions.
 * Scroll info set for the box's window passes through SkinnedSetScrollInfo to ScrollInfoChanged,
 * which loads it into the matching bar. User input on a bar arrives through its ScrollHook in
 * BarScrolled, which moves the library's own scroll bar object and so the content. The bars belong
 * to the box but live in its parent, so parent, bounds, alignment and visibility are carried over
 * by hand. Either bar pointer can be null, and the methods test for that before use.
 */
#include "controls/sk_scroll_box.h"

#include <algorithm>
#include <climits>

#include "controls/hidden_scroll_bars.h"
#include "platform/gfx/text.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/hook_points.h"
#include "platform/win/screen.h"

namespace {

// The hook point's function before the boxes took it over (null until then).
TFlatSBSetScrollInfo g_previous_set_scroll_info = nullptr;

// Serves every window that sets scroll info through the hook point. The previous function runs
// first and its result is returned unchanged; handles that belong to no TSkScrollBox get nothing
// more.
int SkinnedSetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, bool redraw) {
  const int result = g_previous_set_scroll_info != nullptr ? g_previous_set_scroll_info(hwnd, bar, info, redraw) : 0;
  if (info != nullptr) {
    if (auto* box = dynamic_cast<TSkScrollBox*>(FindControl(hwnd))) box->ScrollInfoChanged(bar, *info);
  }
  return result;
}

// Puts the previous function back when the program ends.
struct THookRestore {
  ~THookRestore() {
    if (g_previous_set_scroll_info == nullptr) return;
    ReplaceHookFunction<TFlatSBSetScrollInfo>("FlatSB_SetScrollInfo", g_previous_set_scroll_info);
    g_previous_set_scroll_info = nullptr;
  }
};

void TakeOverSetScrollInfo() {
  // A stored previous function also means the hook is in place. Taking over twice would store
  // SkinnedSetScrollInfo as its own predecessor, and each call would then recurse without end.
  if (g_previous_set_scroll_info != nullptr) return;
  g_previous_set_scroll_info = ReplaceHookFunction<TFlatSBSetScrollInfo>("FlatSB_SetScrollInfo", &SkinnedSetScrollInfo);
  static THookRestore restore;
}

}  // namespace

TSkScrollBox::TSkScrollBox(TComponent* owner) : TScrollBox(owner) {
  TakeOverSetScrollInfo();
  SetBorderStyle(bsNone);
  vscroll_ = MakeBar("VScroll", sbVertical);
  hscroll_ = MakeBar("HScroll", sbHorizontal);
  // Leaves the corner below the vertical bar free when the horizontal one is aligned with its
  // margins.
  hscroll_->Margins()->SetMargins(0, 0, vscroll_->Width(), 0);
  // The hook passes on only the code; BarScrolled reads the position from the bar itself.
  vscroll_->ScrollBar()->ScrollHook = [this](TObject*, bool, TIScrollCode code, TScrollMode, int) {
    BarScrolled(sbVertical, code);
  };
  hscroll_->ScrollBar()->ScrollHook = [this](TObject*, bool, TIScrollCode code, TScrollMode, int) {
    BarScrolled(sbHorizontal, code);
  };
}

void TSkScrollBox::SetTextFont(TFont* font) {
  // A one pixel bitmap supplies a device context to measure the font in, so the box needs no
  // window yet.
  TBitmap bitmap;
  bitmap.SetSize(1, 1);
  bitmap.Canvas()->SetFont(font);
  TEXTMETRIC metrics{};
  GetTextMetrics(bitmap.Canvas()->Handle(), &metrics);
  // A text height of 16 with a leading of 1 gives a step of 17; the lower limit of 1 keeps the
  // step from becoming zero.
  const int line = std::max(1, static_cast<int>(metrics.tmHeight + metrics.tmExternalLeading));
  VertScrollBar()->SetIncrement(line);
  HorzScrollBar()->SetIncrement(line);
  // The wheel over a bar scrolls as over the text (a bar's own wheel step is a share of the page).
  for (TSkScrollBar* bar : {vscroll_, hscroll_}) {
    if (bar == nullptr) continue;
    bar->OnMouseWheel = [this](TObject*, TShiftState shift, int delta, TPoint at, bool& handled) {
      handled = TScrollingWinControl::DoMouseWheel(shift, delta, at);
    };
  }
}

// The new bar is owned by the box but has no parent yet; SetParent supplies it together with the
// box's own.
TSkScrollBar* TSkScrollBox::MakeBar(const char* name, TScrollBarKind kind) {
  auto* bar = MakeComponent<TSkScrollBar>(this);
  bar->SetName(name);
  bar->SetSubComponent(true);
  bar->SetKind(kind);
  bar->SetColor(clNone);
  bar->SetOption(kOptionAutoHide, true);
  bar->AllSkinImage()->SetOption(kOptionAutoArrow, false);
  return bar;
}

// Clears the pointer of a bar that is being destroyed, so that later calls don't reach a dead
// object.
void TSkScrollBox::Notification(TComponent* component, TOperation operation) {
  TScrollBox::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == vscroll_) vscroll_ = nullptr;
  if (component == hscroll_) hscroll_ = nullptr;
}

void TSkScrollBox::SetParent(TWinControl* parent) {
  TScrollBox::SetParent(parent);
  for (TSkScrollBar* bar : {vscroll_, hscroll_}) {
    if (bar != nullptr) bar->SetParent(parent);
  }
}

void TSkScrollBox::SetBounds(int left, int top, int width, int height) {
  // The base call comes first because the bars are placed from the bounds the box really ended up
  // with. A box at 10, 20 of size 100 by 50 puts the horizontal bar at 10, 70 and the vertical one
  // at 110, 20.
  TScrollBox::SetBounds(left, top, width, height);
  if (hscroll_ != nullptr && hscroll_->Align() == alNone) {
    hscroll_->SetBounds(Left(), Top() + Height(), Width(), hscroll_->Height());
  }
  if (vscroll_ != nullptr && vscroll_->Align() == alNone) {
    vscroll_->SetBounds(Left() + Width(), Top(), vscroll_->Width(), Height());
  }
}

void TSkScrollBox::RequestAlign() {
  if (vscroll_ != nullptr && hscroll_ != nullptr) {
    const TAlign align = Align();
    // Boxes aligned left or top count as not aligned here: their bars keep alNone and are placed
    // by SetBounds.
    const bool edge = Visible() && (align == alBottom || align == alRight || align == alClient);
    vscroll_->SetAlign(edge ? alRight : alNone);
    hscroll_->SetAlign(edge ? alBottom : alNone);
  }
  TScrollBox::RequestAlign();
}

void TSkScrollBox::AlignControls(TControl* control, TRect& rect) {
  TScrollBox::AlignControls(control, rect);
  for (TSkScrollBar* bar : {vscroll_, hscroll_}) {
    if (bar == nullptr || bar->PageSize() <= 0) continue;
    // A page step is nine tenths of the page and a small step a tenth of that: a page of 1000
    // gives 900 and 90. The product is formed in 64 bits because nine times a large page would
    // overflow an int.
    bar->SetLargeChange(static_cast<int>(std::min(9LL * bar->PageSize() / 10, static_cast<long long>(INT_MAX))));
    bar->SetSmallChange(bar->LargeChange() / 10);
  }
}

void TSkScrollBox::Update() {
  if (vscroll_ != nullptr) vscroll_->UpdatePosition(VertScrollBar()->Position(), true);
  if (hscroll_ != nullptr) hscroll_->UpdatePosition(HorzScrollBar()->Position(), true);
  TScrollBox::Update();
}

void TSkScrollBox::ScrollInfoChanged(int bar, const SCROLLINFO& info) {
  TSkScrollBar* target = bar == SB_HORZ ? hscroll_ : bar == SB_VERT ? vscroll_ : nullptr;
  if (target != nullptr) {
    int page = static_cast<int>(std::min<UINT>(info.nPage, INT_MAX));
    // The class library reports a bar with nothing to scroll as a range of one value and no
    // page; the window hides its own bar then, and so does the skinned one: a page that covers
    // the range disables it (and AutoHide hides it).
    if (page == 0 && info.nMax <= info.nMin) page = 1;
    target->SetParams(info.nMin, info.nMax, info.nPos, page, false, true);
  }
  if (vscroll_ == nullptr || hscroll_ == nullptr) return;
  hscroll_->Margins()->SetRight(vscroll_->Width());
  // Comes after SetParams, which can change whether a bar is visible. The corner is kept free only
  // while both bars show; otherwise the horizontal bar uses the full width.
  hscroll_->SetAlignWithMargins(hscroll_->Align() == alBottom && hscroll_->Visible() && vscroll_->Visible());
}

void TSkScrollBox::BarScrolled(TScrollBarKind kind, TIScrollCode code) {
  TSkScrollBar* bar = kind == sbVertical ? vscroll_ : hscroll_;
  if (bar == nullptr) return;
  TControlScrollBar* own = kind == sbVertical ? VertScrollBar() : HorzScrollBar();
  const int scroll_code = code & 15;
  if (scroll_code == SB_THUMBPOSITION || scroll_code == SB_THUMBTRACK) {
    // Thumb moves set the position directly, because a scroll message has only 16 bits for it:
    // 70000 would arrive as 4464. Arrow and page codes go on as messages, since they ask for a
    // step and not for a position.
    own->SetPosition(bar->Position());
    return;
  }
  TMessage m;
  m.Msg = kind == sbVertical ? WM_VSCROLL : WM_HSCROLL;
  m.WParam = MAKEWPARAM(scroll_code, static_cast<WORD>(bar->Position()));
  own->ScrollMessage(m);
}

void TSkScrollBox::WndProc(TMessage& m) {
  TScrollBox::WndProc(m);
  switch (m.Msg) {
    case WM_NCCALCSIZE:
      if (HandleAllocated()) WidenClientOverOwnScrollBars(WindowHandle(), m);
      return;
    case CM_VISIBLECHANGED:
    case CM_SHOWINGCHANGED:
      for (TSkScrollBar* bar : {vscroll_, hscroll_}) {
        if (bar == nullptr) continue;
        // AutoHide goes off before the bar is hidden, so that it has no say while the box is
        // invisible. When the box shows again, AutoHide is switched back on and nothing here
        // forces the bar visible.
        bar->SetOption(kOptionAutoHide, Visible());
        if (!Visible()) bar->SetVisible(false);
      }
      return;
    default: return;
  }
}
