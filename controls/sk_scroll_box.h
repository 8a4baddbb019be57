#pragma once
// TSkScrollBox: the class library's scroll box with two skinned scroll bars, VScroll and HScroll,
// in place of its own. The class library keeps doing the scrolling (its own scroll-bar objects
// hold the range and the position and move the children); the skinned bars show that state and
// feed the user's input back. They learn of every range, page and position the class library sets
// through its hook point "FlatSB_SetScrollInfo", which the first box takes over (and hands on to
// the previous function) for the life of the process. The bars are not children of the box: they
// stand beside it in the box's parent, to its right and below it (or aligned right and bottom when
// the box is aligned), and hide themselves while there is nothing to scroll.
#include "controls/sk_scroll_bar.h"
#include "platform/vcl/forms.h"

class TSkScrollBox : public TScrollBox {
 public:
  explicit TSkScrollBox(TComponent* owner);

  TSkScrollBar* VScroll() const { return vscroll_; }
  TSkScrollBar* HScroll() const { return hscroll_; }

  void SetParent(TWinControl* parent) override;
  void SetBounds(int left, int top, int width, int height) override;
  void RequestAlign() override;
  void AlignControls(TControl* control, TRect& rect) override;
  void Update() override;
  void WndProc(TMessage& message) override;
  // The box never scrolls a focused control into view by itself.
  void AutoScrollInView(TControl* control) override {}

  // The box shows text in this font: a line of it is the step of the box's arrows, and a notch of
  // the wheel scrolls three lines (the desktop's wheel lines), over the content and over the bars
  // alike. (Without it a notch over a bar moves that bar by two of its small steps.)
  void SetTextFont(TFont* font);
  // The step in pixels (the class library's 8 until a text font is set).
  int LineStep() { return VertScrollBar()->Increment(); }

  // A scroll bar's state as the class library hands it to the window (SB_HORZ or SB_VERT).
  void ScrollInfoChanged(int bar, const SCROLLINFO& info);

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  TSkScrollBar* MakeBar(const char* name, TScrollBarKind kind);
  // The user moved a skinned bar: the class library scrolls the content to follow it.
  void BarScrolled(TScrollBarKind kind, TIScrollCode code);

  TSkScrollBar* vscroll_ = nullptr;
  TSkScrollBar* hscroll_ = nullptr;
};
