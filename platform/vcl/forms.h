#pragma once
// Forms and everything around them: scrolling containers (TScrollBox), frames, forms (shown
// modeless or modal), the hint window and custom hints, the application object (message loop,
// hints, activation, exceptions) and the screen object (forms, monitors, cursors, fonts).
//
// Modal forms: ShowModal disables the program's other forms, shows the form and runs a message
// loop of its own (Application().HandleMessage, which also serves the main thread's call queue,
// so TThread::Synchronize and Queue keep working) until ModalResult is set, the form is closed
// or the application terminates; modal forms nest.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/vcl/controls.h"
#include "platform/vcl/popup_window.h"
#include "platform/win/message_loop.h"
#include "platform/win/scroll_info.h"

class TScrollingWinControl;

// One scroll bar of a scrolling control: the range of its content, the position it is scrolled
// to and how it moves. The window's standard scroll bar shows it.
class TControlScrollBar : public TPersistent {
 public:
  TControlScrollBar(TScrollingWinControl* control, TScrollBarKind kind);
  TScrollBarKind Kind() const { return kind_; }
  int Position() const { return position_; }
  // Scrolls the content (clamped to 0 .. Range - the client size).
  void SetPosition(int position);
  int Range() const { return range_; }
  void SetRange(int range);
  int Increment() const { return increment_; }
  void SetIncrement(int increment) { increment_ = increment; }
  int Margin() const { return margin_; }
  void SetMargin(int margin) { margin_ = margin; }
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  bool Tracking() const { return tracking_; }
  void SetTracking(bool tracking) { tracking_ = tracking; }
  // Whether the bar is shown now (visible and the range larger than the client).
  bool IsScrollBarVisible() const;
  int ControlSize() const;  // the client width (horizontal) or height (vertical)
  // Handles WM_HSCROLL / WM_VSCROLL (scroll code in the low word, position in the high word).
  void ScrollMessage(TMessage& message);
  void Assign(TPersistent* source) override;

 private:
  friend class TScrollingWinControl;
  int MaxPosition() const;
  TScrollingWinControl* control_;
  TScrollBarKind kind_;
  int position_ = 0;
  int range_ = 0;
  int increment_ = 8;
  int margin_ = 0;
  bool visible_ = true;
  bool tracking_ = false;
  bool calc_range_ = true;
};

class TScrollingWinControl : public TWinControl {
 public:
  explicit TScrollingWinControl(TComponent* owner);
  ~TScrollingWinControl() override;
  TControlScrollBar* HorzScrollBar() { return &horz_; }
  TControlScrollBar* VertScrollBar() { return &vert_; }
  bool AutoScroll() const { return auto_scroll_; }
  void SetAutoScroll(bool on);
  // Scrolls so that the control can be seen.
  void ScrollInView(TControl* control);
  // Called when a control gets the focus: scrolls it into view (overrides may not).
  virtual void AutoScrollInView(TControl* control);
  // Works out the ranges from the children (with AutoScroll) and updates both bars.
  void UpdateScrollBars();
  void AlignControls(TControl* control, TRect& rect) override;
  void AdjustClientRect(TRect& rect) override;
  void Dispatch(TMessage& message) override;
  // The wheel scrolls the content (vertically, else horizontally) when OnMouseWheel did not: a
  // notch by the desktop's wheel lines (three), each the bar's Increment.
  bool DoMouseWheel(TShiftState shift, int wheel_delta, TPoint mouse_pos) override;

 protected:
  friend class TControlScrollBar;
  // Hands a scroll bar's state to the window (SetScrollInfo); every change of range, page or
  // position of either bar goes through here, so a descendant can follow them.
  virtual void UpdateScrollBarInfo(int bar, const SCROLLINFO& info);
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;

 private:
  void CalcAutoRange();
  TControlScrollBar horz_;
  TControlScrollBar vert_;
  bool auto_scroll_ = true;
  bool updating_bars_ = false;
};

class TScrollBox : public TScrollingWinControl {
 public:
  explicit TScrollBox(TComponent* owner);
  TBorderStyle BorderStyle() const { return border_style_; }
  void SetBorderStyle(TBorderStyle style);

 protected:
  void CreateParams(TCreateParams& params) override;

 private:
  TBorderStyle border_style_ = bsSingle;
};

// A frame: a container with its own components (which it owns), placed on a form or another
// frame; it translates and builds itself.
class TCustomFrame : public TScrollingWinControl {
 public:
  explicit TCustomFrame(TComponent* owner);
};
class TFrame : public TCustomFrame {
 public:
  explicit TFrame(TComponent* owner) : TCustomFrame(owner) {}
};

enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TFormStateFlag { fsCreating, fsVisible, fsShowing, fsModal, fsCreatedMDIChild, fsActivated };
using TFormState = TSet<TFormStateFlag>;
enum TPosition { poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter,
                 poMainFormCenter, poOwnerFormCenter };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TBorderIcon { biSystemMenu, biMinimize, biMaximize, biHelp };
using TBorderIcons = TSet<TBorderIcon>;
enum TDefaultMonitor { dmDesktop, dmPrimary, dmMainForm, dmActiveForm };
enum TCloseAction { caNone, caHide, caFree, caMinimize };
using TCloseEvent = std::function<void(TObject* sender, TCloseAction& action)>;
using TCloseQueryEvent = std::function<void(TObject* sender, bool& can_close)>;

// One place Tab and Shift+Tab stop at on a form. A windowed control takes the focus; a graphic
// one holds the keyboard while the form's own window has the focus, and then answers Return with
// `press` and Space with `toggle`, else `press`; without either both click it, and a stop with
// only `toggle` (a check, a list that opens) leaves Return to the default button. `keys` sees
// Return, Space and the arrow keys first and answers whether it took them. A press of a mouse
// button on the control, on what it holds or on one of its `parts` (a check box beside its label)
// gives the stop the keyboard, unless the stop is reached by the keyboard alone (the window's own
// buttons, which a click leaves the keyboard alone with, as a desktop's title bar does).
//
// Graphic stops that share a `group` (not 0), listed next to each other, are one stop for Tab, as
// a desktop's tab list or radio group is: Tab and Shift+Tab enter it at its `group_entry` member
// (the one shown or chosen; else its first) and leave it for the stop past it. Within it the arrow
// keys go to the member before or after, Home and End to its first and last, and the member
// reached runs its `press` (the choice follows the keyboard).
struct TKeyStop {
  TControl* control = nullptr;
  std::function<void()> press;
  std::function<void()> toggle;
  std::function<bool(WORD key)> keys;
  std::vector<TControl*> parts;
  bool keys_only = false;
  int group = 0;
  bool group_entry = false;
};
using TKeyStopsEvent = std::function<void(std::vector<TKeyStop>& stops)>;

class TCustomForm : public TScrollingWinControl {
 public:
  explicit TCustomForm(TComponent* owner);
  ~TCustomForm() override;
  void AfterConstruction() override;
  void BeforeDestruction() override;

  TCanvas* Canvas() { return ControlCanvas(); }
  void Show();
  void Hide() { SetVisible(false); }
  // Shows the form modally and answers its ModalResult; EInvalidOperation for a visible form.
  virtual TModalResult ShowModal();
  TModalResult ModalResult() const { return modal_result_; }
  void SetModalResult(TModalResult result) { modal_result_ = result; }
  // Asks the form to close: OnCloseQuery, then OnClose with the action (caHide; a modal form
  // ends its loop with mrCancel; the main form ends the application).
  void Close();
  virtual bool CloseQuery();
  // Frees the form once the messages being handled are done (posts CM_RELEASE).
  void Release();

  TFormBorderStyle BorderStyle() const { return border_style_; }
  void SetBorderStyle(TFormBorderStyle style);
  TBorderIcons BorderIcons() const { return border_icons_; }
  void SetBorderIcons(TBorderIcons icons);
  TFormStyle FormStyle() const { return form_style_; }
  void SetFormStyle(TFormStyle style);
  TFormState FormState() const { return form_state_; }
  TPosition Position() const { return position_; }
  void SetPosition(TPosition position) { position_ = position; }
  TDefaultMonitor DefaultMonitor() const { return default_monitor_; }
  void SetDefaultMonitor(TDefaultMonitor monitor) { default_monitor_ = monitor; }
  TWindowState WindowState() const { return window_state_; }
  void SetWindowState(TWindowState state);
  bool AlphaBlend() const { return alpha_blend_; }
  void SetAlphaBlend(bool on);
  BYTE AlphaBlendValue() const { return alpha_blend_value_; }
  void SetAlphaBlendValue(BYTE value);
  bool KeyPreview() const { return key_preview_; }
  void SetKeyPreview(bool on) { key_preview_ = on; }
  bool Scaled() const { return scaled_; }
  void SetScaled(bool on) { scaled_ = on; }
  bool Active() const { return active_; }
  TWinControl* ActiveControl() const { return active_control_; }
  void SetActiveControl(TWinControl* control);
  // Focuses the control (and the form).
  void FocusControl(TWinControl* control);
  // The form's record of which of its controls has the focus (CM_EXIT / CM_ENTER on the way).
  bool SetFocusedControl(TWinControl* control);
  TWinControl* FocusedControl() const { return focused_control_; }
  // Places the form by its Position (done when it is first shown).
  void ApplyPosition();

  // The keyboard walk. Without OnKeyStops Tab goes through the windowed controls' tab order;
  // with it, through the stops it lists (asked anew at each key; stops that are hidden or
  // disabled are passed over). The arrow keys move between graphic stops of one parent.
  TKeyStopsEvent OnKeyStops;
  // The graphic stop that holds the keyboard, or null.
  TControl* KeyStopControl() const { return key_stop_.control; }
  // The control that holds the keyboard: the graphic stop, else the focused windowed control.
  TControl* KeyboardControl() const;
  // Gives the stop the keyboard (a windowed control the focus) and shows the focus mark.
  void FocusKeyStop(const TKeyStop& stop);
  // Moves the keyboard to the next (or previous) stop, as Tab (Shift+Tab) does.
  void SelectNextStop(bool go_forward);
  // A dialog opens with its focus visible: the keyboard on its first stop (its first choice or
  // field, or its default button), marked. ShowModal does so for a form that lists stops.
  void ShowFirstKeyStop();
  // A mouse button went down on the control: the stop it belongs to takes the keyboard and shows
  // the focus mark, as the keyboard's own walk would. A press elsewhere leaves the keyboard be.
  void ControlPressed(TControl* control);
  // The mark on the control that holds the keyboard: a frame in this colour (clNone: none).
  // Like a desktop's focus rectangles it shows once the keyboard has moved through the form.
  TColor FocusMarkColor() const { return focus_mark_color_; }
  void SetFocusMarkColor(TColor color);
  bool FocusMarksShown() const { return focus_marks_shown_; }
  void SetFocusMarksShown(bool shown);
  // Whether the control shows the focus mark now.
  bool ShowsFocusMark(const TControl* control) const;

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TNotifyEvent OnPaint;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;

  void SetVisible(bool visible) override;
  bool Showing() const override;
  void SetFocus() override;
  void Dispatch(TMessage& message) override;
  void PaintWindow(HDC dc) override;

 protected:
  friend class TApplication;
  friend class TWinControl;
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void Notification(TComponent* component, TOperation operation) override;
  virtual void DoCreate();
  virtual void DoDestroy();
  virtual void DoShow();
  virtual void DoHide();
  virtual void DoClose(TCloseAction& action);
  virtual void Activate();
  virtual void Deactivate();
  virtual void Paint();
  void CloseModal();

 private:
  void ShowWindowNow(bool show);
  void HandleActivate(bool active);
  std::vector<TKeyStop> UsableKeyStops();
  int KeyStopIndex(const std::vector<TKeyStop>& stops) const;
  bool KeyStopKey(WORD key);
  // The arrow keys, Home and End within the group of the stop that holds the keyboard.
  bool GroupKey(const TKeyStop& stop, WORD key);
  void SetKeyStop(const TKeyStop& stop);
  void InvalidateFocusMark(TControl* control);

  TFormBorderStyle border_style_ = bsSizeable;
  TBorderIcons border_icons_{biSystemMenu, biMinimize, biMaximize};
  TFormStyle form_style_ = fsNormal;
  TFormState form_state_;
  TPosition position_ = poDesigned;
  TDefaultMonitor default_monitor_ = dmActiveForm;
  TWindowState window_state_ = wsNormal;
  bool alpha_blend_ = false;
  BYTE alpha_blend_value_ = 255;
  bool key_preview_ = false;
  bool scaled_ = true;
  bool active_ = false;
  bool positioned_ = false;
  TModalResult modal_result_ = mrNone;
  TWinControl* active_control_ = nullptr;
  TWinControl* focused_control_ = nullptr;
  HWND modal_owner_ = nullptr;
  bool form_destroyed_ = false;
  TKeyStop key_stop_;
  TColor focus_mark_color_ = clNone;
  bool focus_marks_shown_ = false;
};

// Draws a focus mark on a device context: a frame in the colour along the inside of `frame`,
// `width` pixels wide.
void DrawFocusMark(HDC dc, const TRect& frame, int width, TColor color);
// The same along the inside of a closed polygon (`outline`).
void DrawFocusMarkOutline(HDC dc, const std::vector<TPoint>& outline, int width, TColor color);

class TForm : public TCustomForm {
 public:
  explicit TForm(TComponent* owner) : TCustomForm(owner) {}
};

// The window that shows hints: a popup that leaves the input to the controls under it.
class THintWindow : public TPopupWindow {
 public:
  explicit THintWindow(TComponent* owner);
  // Shows the hint text in the screen rectangle (kept on the screen), without taking the focus.
  virtual void ActivateHint(TRect rect, const std::string& hint);
  virtual void ActivateHintData(TRect rect, const std::string& hint, void* data);
  // The size the hint needs (width at most max_width), at (0, 0).
  virtual TRect CalcHintRect(int max_width, const std::string& hint, void* data);
  // Messages that end a shown hint (keys, presses, the wheel, activation and commands).
  virtual bool IsHintMsg(const MSG& msg);
  // Asked before the application hides the hint; false keeps it up (the window hides itself).
  virtual bool ShouldHideHint() { return true; }
  virtual void ReleaseHandle() { DestroyHandle(); }
  // The custom hint that paints this window (null: the plain painting).
  TCustomHint* WindowCustomHint() const { return custom_hint_; }
  void SetWindowCustomHint(TCustomHint* hint) { custom_hint_ = hint; }
  void Dispatch(TMessage& message) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void Paint() override;
  bool GrabsInput() const override { return false; }

 private:
  TCustomHint* custom_hint_ = nullptr;
};

// A class of hint window (the application's HintWindowClass, a hint's HintWindowClass).
struct THintWindowClass {
  std::type_index type = typeid(THintWindow);
  std::function<TComponentPtr<THintWindow>()> factory;
  template <class T>
  static THintWindowClass Of() {
    return THintWindowClass{typeid(T), [] { return TComponentPtr<THintWindow>(MakeComponent<T>(nullptr)); }};
  }
};
// The class new hint windows are made of (THintWindow unless changed).
THintWindowClass& HintWindowClass();

struct THintInfo {
  TControl* HintControl = nullptr;
  THintWindowClass HintWindowClass;
  TPoint HintPos;        // screen
  int HintMaxWidth = 0;
  TColor HintColor = clInfoBk;
  TRect CursorRect;      // in the control's client coordinates
  TPoint CursorPos;      // in the control's client coordinates
  int ReshowTimeout = 0;
  int HideTimeout = 0;
  std::string HintStr;
  void* HintData = nullptr;
};
using TShowHintEvent = std::function<void(std::string& hint_str, bool& can_show, THintInfo& hint_info)>;

// A hint with its own looks: the hint window asks it for the size (SetHintSize) and has it paint
// (PaintHint).
class TCustomHint : public TComponent {
 public:
  explicit TCustomHint(TComponent* owner) : TComponent(owner) {}
  virtual void ShowHint(TControl* control);
  virtual void ShowHint(TPoint point);
  virtual void HideHint();
  virtual void HideHint(TControl* control) { HideHint(); }
  virtual void PaintHint(THintWindow* hint_window);
  virtual void SetHintSize(THintWindow* hint_window);
  int Delay() const { return delay_; }
  void SetDelay(int delay) { delay_ = delay; }
  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& title) { title_ = title; }
  const std::string& Description() const { return description_; }
  void SetDescription(const std::string& description) { description_ = description; }

 private:
  int delay_ = 500;
  std::string title_;
  std::string description_;
};

using TIdleEvent = std::function<void(TObject* sender, bool& done)>;
using TExceptionEvent = std::function<void(TObject* sender, const std::exception& error)>;
using TMessageEvent = std::function<void(MSG& msg, bool& handled)>;

class TApplicationEvents;

class TApplication : public TComponent {
 public:
  TApplication();
  ~TApplication() override;

  // A hidden window of the application (owner of popups), made when first asked.
  HWND Handle();
  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& title) { title_ = title; }

  // Makes a form owned by the application; the first one made becomes the main form.
  template <class T, class... Args>
  T* CreateForm(Args&&... args) {
    T* form = MakeComponent<T>(this, std::forward<Args>(args)...);
    if (main_form_ == nullptr) main_form_ = form;
    return form;
  }
  TCustomForm* MainForm() const { return main_form_; }
  void SetMainForm(TCustomForm* form) { main_form_ = form; }
  // Shows the main form and handles messages until Terminate.
  void Run();
  // Handles every waiting message, then returns.
  void ProcessMessages();
  // Handles one message, or, with none waiting, idles and waits for one.
  void HandleMessage();
  // Takes and handles one message; false when none waits.
  bool ProcessMessage(MSG& msg);
  // Ends Run (and modal loops) after the messages being handled.
  void Terminate();
  bool Terminated() const { return terminated_; }
  // Forgets a termination (tests run several message loops in one process).
  void ResetTerminated() { terminated_ = false; }
  int ModalLevel() const { return modal_level_; }
  bool Active() const { return active_; }
  void Minimize();
  void Restore();
  void BringToFront();

  // Exceptions of event handlers: OnException, else ShowException.
  void HandleException(TObject* sender);
  // Shows the error in a small modal window with an OK button.
  virtual void ShowException(const std::exception& error);

  // Hints.
  bool ShowHint() const { return show_hint_; }
  void SetShowHint(bool on);
  TColor HintColor() const { return hint_color_; }
  void SetHintColor(TColor color) { hint_color_ = color; }
  int HintPause() const { return hint_pause_; }
  void SetHintPause(int ms) { hint_pause_ = ms; }
  int HintShortPause() const { return hint_short_pause_; }
  void SetHintShortPause(int ms) { hint_short_pause_ = ms; }
  int HintHidePause() const { return hint_hide_pause_; }
  void SetHintHidePause(int ms) { hint_hide_pause_ = ms; }
  TControl* HintControl() const { return hint_control_; }
  void SetHintControl(TControl* control) { hint_control_ = control; }
  bool HintActive() const { return hint_active_; }
  void SetHintActive(bool active) { hint_active_ = active; }
  TRect HintCursorRect() const { return hint_cursor_rect_; }
  // The application's one hint window (null until a hint is shown).
  THintWindow* HintWindow() const { return hint_window_.get(); }
  // Replaces the hint window (the old one is freed); null frees it.
  void SetHintWindow(TComponentPtr<THintWindow> window);
  // Shows the hint of the hint control for the cursor position (screen).
  void ActivateHint(TPoint cursor_pos);
  void CancelHint();
  void HideHint();
  enum THintTimerMode { tmShow, tmHide };
  void StartHintTimer(int milliseconds, THintTimerMode mode);
  void StopHintTimer();
  // What the class library does with every mouse message of a control for the hints; the
  // procedure can be replaced (the previous one is answered, to chain or to put back).
  using THintMouseMessageProc = std::function<void(TApplication& application, TControl* control, TMessage& message)>;
  THintMouseMessageProc SetHintMouseMessageProc(THintMouseMessageProc proc);
  void HintMouseMessage(TControl* control, TMessage& message);
  void DefaultHintMouseMessage(TControl* control, TMessage& message);

  // The control under the pointer (CM_MOUSEENTER / CM_MOUSELEAVE follow it).
  TControl* MouseControl() const { return mouse_control_; }
  void SetMouseControl(TControl* control);
  // A control goes: the application forgets it.
  void ControlDestroyed(TControl* control);

  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TNotifyEvent OnMinimize;
  TNotifyEvent OnRestore;
  TIdleEvent OnIdle;
  TExceptionEvent OnException;
  TMessageEvent OnMessage;
  TShowHintEvent OnShowHint;

  // Called by the forms.
  void DoActivate(bool active);
  void ModalStarted() { ++modal_level_; }
  void ModalFinished() { --modal_level_; }
  void AddApplicationEvents(TApplicationEvents* events);
  void RemoveApplicationEvents(TApplicationEvents* events);

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  void Idle(const MSG& msg);
  bool IsHintMsg(const MSG& msg);
  bool IsKeyMsg(MSG& msg);
  void HintTimerTick();

  HWND handle_ = nullptr;
  std::string title_ = "Tovalin";
  TCustomForm* main_form_ = nullptr;
  bool terminated_ = false;
  bool active_ = true;
  int modal_level_ = 0;
  bool show_hint_ = true;
  TColor hint_color_ = clInfoBk;
  int hint_pause_ = 500;
  int hint_short_pause_ = 50;
  int hint_hide_pause_ = 2500;
  TControl* hint_control_ = nullptr;
  bool hint_active_ = false;
  TRect hint_cursor_rect_;
  TComponentPtr<THintWindow> hint_window_;
  UINT_PTR hint_timer_ = 0;
  THintTimerMode hint_timer_mode_ = tmShow;
  THintMouseMessageProc hint_mouse_message_proc_;
  TControl* mouse_control_ = nullptr;
  std::vector<TApplicationEvents*> events_;
  bool showing_exception_ = false;
};

// The application's events for one component (several may exist; each gets them).
class TApplicationEvents : public TComponent {
 public:
  explicit TApplicationEvents(TComponent* owner);
  ~TApplicationEvents() override;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TIdleEvent OnIdle;
  TExceptionEvent OnException;
  TMessageEvent OnMessage;
  TShowHintEvent OnShowHint;
};

class TMonitor {
 public:
  HMONITOR Handle() const { return handle_; }
  TRect BoundsRect() const;
  TRect WorkareaRect() const;
  bool Primary() const;
  int Left() const { return BoundsRect().Left; }
  int Top() const { return BoundsRect().Top; }
  int Width() const { return BoundsRect().Width(); }
  int Height() const { return BoundsRect().Height(); }

 private:
  friend class TScreen;
  explicit TMonitor(HMONITOR handle) : handle_(handle) {}
  HMONITOR handle_;
};

class TScreen : public TComponent {
 public:
  TScreen();
  ~TScreen() override;

  // Live forms, in the order they were made (the registry of live forms).
  int FormCount() const { return static_cast<int>(forms_.size()); }
  TCustomForm* Forms(int index) const;
  const std::vector<TCustomForm*>& FormList() const { return forms_; }
  // The first live form of that class (class name, ASCII case ignored), or null.
  TCustomForm* FindForm(std::string_view class_name) const;
  std::vector<TCustomForm*> FindForms(std::string_view class_name) const;
  TCustomForm* ActiveForm() const { return active_form_; }
  TWinControl* ActiveControl() const { return active_control_; }

  // The cursor shown over the whole program while not crDefault (crHourGlass while busy).
  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor cursor);
  HCURSOR Cursors(TCursor index) const;
  void SetCursors(TCursor index, HCURSOR cursor);

  int Width() const;   // the primary monitor
  int Height() const;
  TRect DesktopRect() const;  // all monitors
  TRect WorkAreaRect() const;  // the primary monitor's work area
  int MonitorCount() const;
  TMonitor Monitors(int index) const;
  TMonitor MonitorFromPoint(TPoint point) const;
  TMonitor MonitorFromRect(const TRect& rect) const;
  TMonitor MonitorFromWindow(HWND window) const;
  int PixelsPerInch() const { return kScreenPixelsPerInchVcl; }
  TFont* HintFont() { return &hint_font_; }
  TFont* MenuFont() { return &menu_font_; }
  TFont* IconFont() { return &icon_font_; }

  // Called by the forms.
  void AddForm(TCustomForm* form);
  void RemoveForm(TCustomForm* form);
  void SetActiveForm(TCustomForm* form);
  void SetActiveControl(TWinControl* control) { active_control_ = control; }

 private:
  std::vector<TCustomForm*> forms_;
  TCustomForm* active_form_ = nullptr;
  TWinControl* active_control_ = nullptr;
  TCursor cursor_ = crDefault;
  std::vector<std::pair<TCursor, HCURSOR>> cursors_;
  TFont hint_font_;
  TFont menu_font_;
  TFont icon_font_;
};

// The application and the screen of the process (made when first asked; they live as long as
// the process).
TApplication& Application();
TScreen& Screen();

// A counter that moves whenever a form or control changes its place, size or visibility (for
// keeping a dump of the components up to date).
unsigned long LayoutGeneration();
void NoteLayoutChange();
