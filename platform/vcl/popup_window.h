#pragma once
// Popup windows: the one base of drop-down lists, menus and hints. A popup is a top-level window
// owned by the form of the control it belongs to (its popup owner; the application's window when
// it has none), so it stays above that form. It shows without taking the activation or the focus:
// the owner keeps both, and its form stays active.
//
// A popup that grabs the input (the default; hints do not) holds the mouse capture while it shows
// and sees the program's keys before the focused control does (a key it uses up goes no further).
// It closes on a press outside it, when its owner's form or the program is deactivated, when
// another window takes the capture (or WM_CANCELMODE comes), and on Esc (which is used up).
//
// Popups opened from a popup (its popup owner is the other popup: submenus) make a chain: a press
// in any popup of the chain is inside; mouse messages over another popup of the chain go to that
// one; closing a popup closes the ones opened from it; keys go to the last one opened; a press
// outside closes the whole chain.
//
// A popup that grabs the input takes the application's hint away as it opens.
//
// Placement keeps a popup inside the work area of the monitor it opens on.
#include "platform/vcl/controls.h"

enum TPopupCloseReason {
  pcProgram,       // ClosePopup from code
  pcOutsideClick,  // a press outside the popup
  pcDeactivated,   // the owner's form or the program lost the activation
  pcEscape,        // the Esc key
  pcCancelled      // the capture was taken, or WM_CANCELMODE came
};

class TPopupWindow;
using TPopupCloseEvent = std::function<void(TObject* sender, TPopupCloseReason reason)>;

// Where a popup of `size` opens at a point (menus): its top-left corner at the point; where it
// does not fit to the right (below) it opens to the left of (above) the point when it fits there;
// then it is moved inside the area.
TRect PopupRectAt(TPoint at, TSize size, const TRect& area);
// Where a drop-down of `size` opens under the anchor (screen rectangle of the control it drops
// from): below it, or above it when it does not fit below and there is more room above; its
// height is cut to the room on that side, and it is moved sideways inside the area.
TRect DropDownRect(const TRect& anchor, TSize size, const TRect& area);
// The rectangle moved inside the area (cut to the area's size where it is larger).
TRect FitRectInto(TRect rect, const TRect& area);
// The work area of the monitor nearest to the point.
TRect WorkAreaAt(TPoint screen);

class TPopupWindow : public TCustomControl {
 public:
  explicit TPopupWindow(TComponent* owner);
  ~TPopupWindow() override;
  void BeforeDestruction() override;

  // The control the popup belongs to (a combo box, a menu's form, another popup), or null.
  TControl* PopupOwner() const { return popup_owner_; }
  void SetPopupOwner(TControl* control);
  // The popup this one was opened from (its popup owner, when that is a popup).
  TPopupWindow* ParentPopup() const;

  // Shows the popup in a screen rectangle kept inside the work area of the monitor it opens on
  // (the one nearest to its top-left corner). Shown again, it only moves.
  void PopupIn(TRect rect);
  // At a point, with the popup's size (PopupRectAt).
  void PopupAt(TPoint at);
  // Under (or over) a screen rectangle, with the popup's size (DropDownRect).
  void DropDownFrom(const TRect& anchor);
  void ClosePopup(TPopupCloseReason reason = pcProgram);
  bool PoppedUp() const { return popped_up_; }
  // Fired after the popup closed (and hid), with why.
  TPopupCloseEvent OnClosePopup;

  // The popups showing now, in the order they opened.
  static std::vector<TPopupWindow*> OpenPopups();
  // Closes the popups whose owner's form is `form` (with pcDeactivated).
  static void CloseOwnedBy(TCustomForm* form);
  // Whether a popup that takes the input (a menu, a drop-down list) shows and the control lies
  // in none of the open popups: what lies under such a popup shows no hint while it is open.
  static bool InputHeldAwayFrom(const TControl* control);

  void WndProc(TMessage& message) override;
  void Dispatch(TMessage& message) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void Notification(TComponent* component, TOperation operation) override;
  // Whether the popup takes the capture and the keys while it shows (hints answer false).
  virtual bool GrabsInput() const { return true; }
  // A press outside every popup of the chain closes it unless this answers false (the screen
  // point lies on something that belongs to the popup, such as the box it dropped from).
  virtual bool ClosesOnPressAt(TPoint screen) { return true; }
  // Called when the popup has closed; fires OnClosePopup.
  virtual void DoClosePopup(TPopupCloseReason reason);

 private:
  friend LRESULT PopupKeyHook(int code, WPARAM w_param, LPARAM l_param);
  TPopupWindow* RootPopup();
  bool InChain(HWND window);
  void TakeCapture();
  void Forget();
  bool RouteCapturedMouse(TMessage& message);

  TControl* popup_owner_ = nullptr;
  bool popped_up_ = false;
  bool closing_ = false;
};
