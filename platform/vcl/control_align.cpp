// Alignment of a windowed control's children: aligned controls first (top, bottom, left, right,
// client, in that order; within one alignment by their position, the control that asked first),
// then controls anchored to a right or bottom edge or to neither edge of a side.
#include <algorithm>

#include "platform/vcl/controls.h"

namespace {

// Whether c1 goes before c2 among controls of the same alignment.
bool InsertBefore(TControl* c1, TControl* c2, TAlign align) {
  // An equal edge does not put c1 ahead for alTop and alLeft, but does for alBottom and alRight,
  // which compare far edges with >=. alClient takes the default, so its controls stay in the order
  // they were added.
  switch (align) {
    case alTop: return c1->Top() < c2->Top();
    case alBottom: return c1->Top() + c1->Height() >= c2->Top() + c2->Height();
    case alLeft: return c1->Left() < c2->Left();
    case alRight: return c1->Left() + c1->Width() >= c2->Left() + c2->Width();
    default: return false;
  }
}

}  // namespace

// Calls nest: only the one that brings the level to zero realigns, and only if a request came in
// meanwhile. An extra call leaves the level at zero.
void TWinControl::EnableAlign() {
  if (align_level_ > 0) --align_level_;
  if (align_level_ == 0 && control_state_.Contains(csAlignmentNeeded)) Realign();
}

// A request while alignment is disabled leaves just the flag, not which control asked, so the
// later Realign runs with null. Without a window nothing is recorded.
void TWinControl::AlignControl(TControl* control) {
  if (handle_ == nullptr || ComponentState().Contains(csDestroying)) return;
  if (align_level_ != 0) {
    control_state_ += csAlignmentNeeded;
    return;
  }
  // Requests raised while children are being moved now only set the flag. It is cleared again
  // before EnableAlign, on both exits, so a pass does not start another.
  DisableAlign();
  control_state_ -= csAlignmentNeeded;
  try {
    TRect rect = GetClientRect();
    AlignControls(control, rect);
  } catch (...) {
    control_state_ -= csAlignmentNeeded;
    EnableAlign();
    throw;
  }
  control_state_ -= csAlignmentNeeded;
  EnableAlign();
}

void TWinControl::AdjustClientRect(TRect& rect) { InflateRect(rect, -border_width_, -border_width_); }

// Starts from the current bounds and replaces only what the alignment dictates, then cuts the used
// strip off rect. With margins of 3, an alTop control 20 high in a 200 by 100 rect gets left 3,
// top 3, width 194, and rect.Top becomes 26.
void TWinControl::DoPosition(TControl* control, TAlign align, TRect& rect) {
  int left = control->Left();
  int top = control->Top();
  int width = control->Width();
  int height = control->Height();
  const bool margins = control->AlignWithMargins();
  const int ml = margins ? control->Margins()->Left() : 0;
  const int mt = margins ? control->Margins()->Top() : 0;
  const int mr = margins ? control->Margins()->Right() : 0;
  const int mb = margins ? control->Margins()->Bottom() : 0;
  switch (align) {
    case alTop:
      left = rect.Left + ml;
      top = rect.Top + mt;
      width = rect.Width() - ml - mr;
      break;
    case alBottom:
      left = rect.Left + ml;
      top = rect.Bottom - height - mb;
      width = rect.Width() - ml - mr;
      break;
    case alLeft:
      left = rect.Left + ml;
      top = rect.Top + mt;
      height = rect.Height() - mt - mb;
      break;
    case alRight:
      left = rect.Right - width - mr;
      top = rect.Top + mt;
      height = rect.Height() - mt - mb;
      break;
    case alClient:
      left = rect.Left + ml;
      top = rect.Top + mt;
      width = rect.Width() - ml - mr;
      height = rect.Height() - mt - mb;
      break;
    case alNone: {
      // Anchors: the control keeps its distances to the edges it is anchored to.
      const TAnchors anchors = control->Anchors();
      const TRect client = GetClientRect();
      const TPoint size{client.Width(), client.Height()};
      const TPoint original = control->original_parent_size_;
      const TPoint rules = control->anchor_rules_;
      // With both sizes zero there are no rules to apply, and the control keeps its bounds.
      if (original.X != 0 || original.Y != 0) {
        if (anchors.Contains(akRight)) {
          if (anchors.Contains(akLeft)) {
            // rules.X is the width here: 100 in a parent once 300 wide becomes 150 at 350.
            // Anchored right only, it is the left edge instead.
            width = size.X - (original.X - rules.X);
          } else {
            left = rules.X + (size.X - original.X);
          }
        } else if (!anchors.Contains(akLeft) && original.X != 0) {
          // Here rules.X is the centre, kept at the same fraction of the parent: 100 of 300
          // becomes 200 of 600, less half the width. The product is taken in 64 bits so it cannot
          // overflow.
          left = static_cast<int>(static_cast<long long>(rules.X) * size.X / original.X) - width / 2;
        }
        if (anchors.Contains(akBottom)) {
          if (anchors.Contains(akTop)) {
            height = size.Y - (original.Y - rules.Y);
          } else {
            top = rules.Y + (size.Y - original.Y);
          }
        } else if (!anchors.Contains(akTop) && original.Y != 0) {
          top = static_cast<int>(static_cast<long long>(rules.Y) * size.Y / original.Y) - height / 2;
        }
      }
      break;
    }
    default: return;
  }
  control->control_state_ += csAligning;
  try {
    // Margins wider than the room left would give a negative size.
    control->SetBounds(left, top, std::max(width, 0), std::max(height, 0));
  } catch (...) {
    control->control_state_ -= csAligning;
    throw;
  }
  control->control_state_ -= csAligning;
  // The room the control took (its size may differ from what it was given: constraints).
  switch (align) {
    // The clamp keeps rect from turning inside out when controls overfill it. alClient takes
    // nothing, so several such controls share one area.
    case alTop: rect.Top = std::min(rect.Bottom, control->Top() + control->Height() + mb); break;
    case alBottom: rect.Bottom = std::max(rect.Top, control->Top() - mt); break;
    case alLeft: rect.Left = std::min(rect.Right, control->Left() + control->Width() + mr); break;
    case alRight: rect.Right = std::max(rect.Left, control->Left() - ml); break;
    default: break;
  }
}

void TWinControl::AlignControls(TControl* control, TRect& rect) {
  AdjustClientRect(rect);
  // Top and bottom controls span the full width; left and right ones get the height that remains.
  for (TAlign align : {alTop, alBottom, alLeft, alRight, alClient}) {
    std::vector<TControl*> list;
    // The asking control seeds the list, provided it is still a child, and the others are inserted
    // around it.
    if (control != nullptr && control->Align() == align && control->Visible() &&
        std::find(controls_.begin(), controls_.end(), control) != controls_.end()) {
      list.push_back(control);
    }
    for (TControl* c : controls_) {
      if (c == control || c->Align() != align || !c->Visible()) continue;
      std::size_t i = 0;
      while (i < list.size() && !InsertBefore(c, list[i], align)) ++i;
      list.insert(list.begin() + static_cast<std::ptrdiff_t>(i), c);
    }
    for (TControl* c : list) DoPosition(c, align, rect);
  }
  // Iterates over a copy, so a change to controls_ during SetBounds does not break the loop.
  // Hidden controls are included, unlike in the aligned passes.
  for (TControl* c : std::vector<TControl*>(controls_)) {
    if (c->Align() == alNone && !(c->Anchors() == TAnchors{akLeft, akTop})) {
      TRect unused = rect;
      DoPosition(c, alNone, unused);
    }
  }
}
