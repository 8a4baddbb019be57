/*
 * Draws what shows through a transparent control by having its parent and the siblings beneath it
 * paint into the control's own device context. PaintParentBackground moves the viewport origin so
 * that parent coordinates fall where they belong under the control, lets the parent erase and
 * paint, then does the same for the siblings that qualify. Two scope guards bracket each paint:
 * one keeps csPaintCopy set on the painting control, the other puts the context's origin and clip
 * region back.
 */
#include "controls/parent_background.h"

#include <algorithm>

#include "platform/vcl/std_ctrls.h"
#include "platform/win/messages.h"

namespace {

// Sets csPaintCopy on a control for the life of the object.
class TPaintCopy {
 public:
  explicit TPaintCopy(TControl* control) : control_(control) {
    TControlState state = control_->ControlState();
    state.Include(csPaintCopy);
    control_->SetControlState(state);
  }
  ~TPaintCopy() {
    TControlState state = control_->ControlState();
    state.Exclude(csPaintCopy);
    control_->SetControlState(state);
  }
  TPaintCopy(const TPaintCopy&) = delete;
  TPaintCopy& operator=(const TPaintCopy&) = delete;

 private:
  TControl* control_;
};

class TSavedDC {
 public:
  explicit TSavedDC(HDC dc) : dc_(dc), saved_(SaveDC(dc)) {}
  ~TSavedDC() {
    // SaveDC answers 0 on failure, and then there is no state to restore.
    if (saved_ != 0) RestoreDC(dc_, saved_);
  }
  TSavedDC(const TSavedDC&) = delete;
  TSavedDC& operator=(const TSavedDC&) = delete;

 private:
  HDC dc_;
  int saved_;
};

}  // namespace

void PaintParentBackground(TControl* control, TCanvas* canvas, int x, int y) {
  if (control == nullptr || canvas == nullptr || control->Parent() == nullptr || !canvas->HandleAllocated()) return;
  TWinControl* parent = control->Parent();
  const HDC dc = canvas->Handle();
  TPaintCopy parent_copy(parent);

  TPoint origin;
  GetViewportOrgEx(dc, &origin);
  // A windowed control's border lies between its outer corner and its client area.
  const TPoint client = control->ClientOrigin();
  const TPoint outer = parent->ClientToScreen({control->Left(), control->Top()});
  // x and y now count from the control's outer corner: with a 2-pixel border, client point 0
  // becomes 2.
  x += client.X - outer.X;
  y += client.Y - outer.Y;

  TRect box;
  int clip_right = control->Width();
  int clip_bottom = control->Height();
  if (GetClipBox(dc, &box) != RGN_ERROR && !box.IsEmpty()) {
    clip_right = box.Right;
    clip_bottom = box.Bottom;
  }
  const TRect area = Bounds(control->Left() + x, control->Top() + y, std::min(control->Width() - x, clip_right),
                            std::min(control->Height() - y, clip_bottom));
  // Where the parent's client origin must lie: for Left 10, x = 2 and a viewport origin of 0 this
  // gives -12, so parent column 12 lands on canvas column 0.
  const TPoint base{origin.X - (control->Left() + x), origin.Y - (control->Top() + y)};
  {
    TSavedDC saved(dc);
    SetViewportOrgEx(dc, base.X, base.Y, nullptr);
    IntersectClipRect(dc, 0, 0, parent->ClientWidth(), parent->ClientHeight());
    parent->Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(dc));
    parent->PaintWindow(dc);
  }
  const bool sub_component = control->ComponentStyle().Contains(csSubComponent);
  for (int i = 0; i < parent->ControlCount(); ++i) {
    TControl* sibling = parent->Controls(i);
    // Siblings from here on lie in front of the control.
    if (sibling == control) break;
    if (sibling == nullptr) continue;
    if (sub_component && sibling == control->Owner()) continue;
    if (sibling->ControlState().Contains(csCreating)) continue;
    TRect overlap;
    if (!IntersectRect(overlap, sibling->BoundsRect(), area)) continue;
    if (!sibling->Visible()) continue;
    if (dynamic_cast<TCustomButton*>(sibling) != nullptr) continue;
    TPaintCopy copy(sibling);
    TSavedDC saved(dc);
    SetViewportOrgEx(dc, base.X + sibling->Left(), base.Y + sibling->Top(), nullptr);
    IntersectClipRect(dc, 0, 0, sibling->Width(), sibling->Height());
    sibling->Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
  }
}
