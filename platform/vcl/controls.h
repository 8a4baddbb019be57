#pragma once
// Controls: TControl (a rectangle in a parent with font, colour, caption, hint, cursor, mouse
// events), TGraphicControl (no window: painted by its parent, gets the mouse through it),
// TWinControl (a window of the window system, parent of other controls, focus, keys, alignment)
// and TCustomControl (a windowed control with a canvas and Paint).
//
// Messages: every control handles messages in WndProc, which the replaceable WindowProc calls;
// WndProc passes them to Dispatch, where a class handles the messages it knows (and calls its
// base's Dispatch for the inherited handling), and what is left goes to DefaultHandler (for a
// windowed control: the window system's default procedure). Perform sends a message to a
// control directly. Windowed controls get their messages from the window system through the
// same path; exceptions raised while one is handled go to Application().HandleException.
//
// Painting: a windowed control erases its background with its colour (or, with
// ParentBackground, with what its parent shows there), paints itself (PaintWindow) and then its
// graphic controls in list order, each clipped to its bounds. WM_PAINT with a device context in
// WParam paints into that context instead (for measuring, parent backgrounds and off-screen
// buffers).
//
// Mouse: the graphic control under the pointer (or holding the capture) gets the mouse messages
// of its parent's window, in its own coordinates. CM_MOUSEENTER / CM_MOUSELEAVE tell a control
// when the pointer comes over it and leaves it.
//
// Alignment: a windowed control places its aligned controls (top, bottom, left, right, client)
// in its client area (less AdjustClientRect), and moves and sizes controls anchored to its
// right or bottom edge (or to neither edge of a side) when its size changes. Controls are
// aligned only while the parent has a window.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vcl/graphics.h"
#include "platform/win/messages.h"
#include "platform/win/styles.h"
#include "platform/win/window.h"

struct TMessage {
  UINT Msg = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
  LRESULT Result = 0;
  TPoint Pos() const { return PointFromLParam(LParam); }
};

// A message handler that can be kept, compared (by pointer) and chained, like a window procedure.
using TWndMethodFunction = std::function<void(TMessage&)>;
using TWndMethod = std::shared_ptr<const TWndMethodFunction>;
inline TWndMethod MakeWndMethod(TWndMethodFunction function) {
  return std::make_shared<const TWndMethodFunction>(std::move(function));
}

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
enum TAnchorKind { akLeft, akTop, akRight, akBottom };
using TAnchors = TSet<TAnchorKind>;
enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TVerticalAlignment { taAlignTop, taAlignBottom, taVerticalCenter };
enum TTextLayout { tlTop, tlCenter, tlBottom };
enum TEllipsisPosition { epNone, epPathEllipsis, epEndEllipsis, epWordEllipsis };
enum TMouseButton { mbLeft, mbRight, mbMiddle };
enum TShiftStateFlag { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = TSet<TShiftStateFlag>;
// Border styles of forms; controls with a border use bsNone and bsSingle.
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
using TBorderStyle = TFormBorderStyle;
enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
enum TBevelKind { bkNone, bkTile, bkSoft, bkFlat };
enum TBiDiMode { bdLeftToRight, bdRightToLeft, bdRightToLeftNoAlign, bdRightToLeftReadingOnly };
enum TButtonState { bsUp, bsDisabled, bsDown, bsExclusive };
enum TScrollBarKind { sbHorizontal, sbVertical };
enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };
enum TOwnerDrawStateFlag {
  odSelected, odGrayed, odDisabled, odChecked, odFocused, odDefault, odHotLight, odInactive, odNoAccel,
  odNoFocusRect, odReserved1, odReserved2, odComboBoxEdit
};
using TOwnerDrawState = TSet<TOwnerDrawStateFlag>;

enum TControlStyleFlag {
  csAcceptsControls, csCaptureMouse, csDesignInteractive, csClickEvents, csFramed, csSetCaption, csOpaque,
  csDoubleClicks, csFixedWidth, csFixedHeight, csNoDesignVisible, csReplicatable, csNoStdEvents,
  csDisplayDragImage, csReflector, csActionClient, csMenuEvents, csNeedsBorderPaint, csParentBackground,
  csPannable, csAlignWithMargins, csGestures, csPaintBlackOpaqueOnGlass, csOverrideStylePaint
};
using TControlStyle = TSet<TControlStyleFlag>;
enum TControlStateFlag {
  csLButtonDown, csClicked, csPalette, csReadingState, csAlignmentNeeded, csFocusing, csCreating, csPaintCopy,
  csCustomPaint, csDestroyingHandle, csDocking, csDesignerHide, csPanning, csRecreating, csAligning, csGlassPaint,
  csPrintClient
};
using TControlState = TSet<TControlStateFlag>;

// Cursors: the screen's cursor table (TScreen::Cursors) maps these to the system's shapes.
using TCursor = std::int16_t;
constexpr TCursor crDefault = 0;
constexpr TCursor crNone = -1;
constexpr TCursor crArrow = -2;
constexpr TCursor crCross = -3;
constexpr TCursor crIBeam = -4;
constexpr TCursor crSize = -22;
constexpr TCursor crSizeNESW = -6;
constexpr TCursor crSizeNS = -7;
constexpr TCursor crSizeNWSE = -8;
constexpr TCursor crSizeWE = -9;
constexpr TCursor crUpArrow = -10;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crDrag = -12;
constexpr TCursor crNoDrop = -13;
constexpr TCursor crHSplit = -14;
constexpr TCursor crVSplit = -15;
constexpr TCursor crMultiDrag = -16;
constexpr TCursor crSQLWait = -17;
constexpr TCursor crNo = -18;
constexpr TCursor crAppStart = -19;
constexpr TCursor crHelp = -20;
constexpr TCursor crHandPoint = -21;
constexpr TCursor crSizeAll = -22;

// Modal results.
using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;
constexpr TModalResult mrAbort = 3;
constexpr TModalResult mrRetry = 4;
constexpr TModalResult mrIgnore = 5;
constexpr TModalResult mrYes = 6;
constexpr TModalResult mrNo = 7;
constexpr TModalResult mrAll = 8;
constexpr TModalResult mrNoToAll = 9;
constexpr TModalResult mrYesToAll = 10;
constexpr TModalResult mrClose = 11;

// What a windowed control asks of the keyboard (answers to WM_GETDLGCODE).
constexpr LRESULT DLGC_WANTARROWS = 0x0001;
constexpr LRESULT DLGC_WANTTAB = 0x0002;
constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;
constexpr LRESULT DLGC_WANTCHARS = 0x0080;

class TControl;
class TWinControl;
class TCustomForm;
class TPopupMenu;
class TCustomHint;
class TGraphic;

using TMouseEvent = std::function<void(TObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TMouseMoveEvent = std::function<void(TObject* sender, TShiftState shift, int x, int y)>;
using TKeyEvent = std::function<void(TObject* sender, WORD& key, TShiftState shift)>;
using TKeyPressEvent = std::function<void(TObject* sender, char32_t& key)>;
using TMouseWheelEvent =
    std::function<void(TObject* sender, TShiftState shift, int wheel_delta, TPoint mouse_pos, bool& handled)>;
using TMouseWheelUpDownEvent = std::function<void(TObject* sender, TShiftState shift, TPoint mouse_pos, bool& handled)>;
using TContextPopupEvent = std::function<void(TObject* sender, TPoint mouse_pos, bool& handled)>;
using TCanResizeEvent = std::function<void(TObject* sender, int& new_width, int& new_height, bool& resize)>;

TShiftState KeysToShiftState(WPARAM keys);
TShiftState KeyDataToShiftState(LPARAM key_data);
TShiftState KeyboardStateToShiftState();
// Whether `key` (a character code) is the accelerator ("&x") of the caption.
bool IsAccel(UINT key, std::string_view caption);
// The text before "|" of a hint (short) and after it (long; the whole text when there is no "|").
std::string GetShortHint(std::string_view hint);
std::string GetLongHint(std::string_view hint);

class TSizeConstraints : public TPersistent {
 public:
  int MinWidth() const { return min_width_; }
  int MaxWidth() const { return max_width_; }
  int MinHeight() const { return min_height_; }
  int MaxHeight() const { return max_height_; }
  // 0: no limit. A minimum above the maximum raises the maximum.
  void SetMinWidth(int v);
  void SetMaxWidth(int v);
  void SetMinHeight(int v);
  void SetMaxHeight(int v);
  void Assign(TPersistent* source) override;
  TNotifyEvent OnChange;

 private:
  void Changed() {
    if (OnChange) OnChange(this);
  }
  int min_width_ = 0;
  int max_width_ = 0;
  int min_height_ = 0;
  int max_height_ = 0;
};

class TMargins : public TPersistent {
 public:
  int Left() const { return left_; }
  int Top() const { return top_; }
  int Right() const { return right_; }
  int Bottom() const { return bottom_; }
  void SetLeft(int v) { Set(left_, v); }
  void SetTop(int v) { Set(top_, v); }
  void SetRight(int v) { Set(right_, v); }
  void SetBottom(int v) { Set(bottom_, v); }
  void SetMargins(int left, int top, int right, int bottom);
  void Assign(TPersistent* source) override;
  TNotifyEvent OnChange;

 private:
  void Set(int& field, int v) {
    if (field == v) return;
    field = v;
    if (OnChange) OnChange(this);
  }
  int left_ = 3;
  int top_ = 3;
  int right_ = 3;
  int bottom_ = 3;
};

// A canvas on a control: its window (windowed controls) or its rectangle of the parent's window
// (graphic controls), clipped to the control. While the control paints, it is the paint context.
class TControlCanvas : public TCanvas {
 public:
  explicit TControlCanvas(TControl* control) : control_(control) {}
  ~TControlCanvas() override;
  TControl* Control() const { return control_; }
  // Gives back a context this canvas fetched itself.
  void FreeHandle();

 protected:
  void CreateHandle() override;

 private:
  TControl* control_;
  HWND dc_window_ = nullptr;
  HDC own_dc_ = nullptr;
};

// Lends a device context to a control's canvas for one paint: the canvas is locked, its own
// handle freed and dc selected; at the end (also on an exception) the handle is cleared and the
// lock released.
class TControlCanvasDC {
 public:
  TControlCanvasDC(TControlCanvas& canvas, HDC dc);
  ~TControlCanvasDC();
  TControlCanvasDC(const TControlCanvasDC&) = delete;
  TControlCanvasDC& operator=(const TControlCanvasDC&) = delete;

 private:
  TControlCanvas& canvas_;
};

class TControl : public TComponent {
 public:
  explicit TControl(TComponent* owner);
  ~TControl() override;
  void BeforeDestruction() override;

  // Messages.
  LRESULT Perform(UINT msg, WPARAM w_param, LPARAM l_param);
  TWndMethod WindowProc() const { return window_proc_; }
  void SetWindowProc(TWndMethod method) { window_proc_ = std::move(method); }
  virtual void WndProc(TMessage& message);
  virtual void Dispatch(TMessage& message);
  virtual void DefaultHandler(TMessage& message);

  // Place.
  TWinControl* Parent() const { return parent_; }
  virtual void SetParent(TWinControl* parent);
  bool HasParent() const { return parent_ != nullptr; }
  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
  void SetTop(int v) { SetBounds(left_, v, width_, height_); }
  void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
  void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
  TRect BoundsRect() const { return Bounds(left_, top_, width_, height_); }
  void SetBoundsRect(const TRect& r) { SetBounds(r.Left, r.Top, r.Width(), r.Height()); }
  virtual void SetBounds(int left, int top, int width, int height);
  // The client area in client coordinates: (0, 0, Width, Height) unless a window says otherwise.
  virtual TRect GetClientRect();
  TRect ClientRect() { return GetClientRect(); }
  int ClientWidth() { return GetClientRect().Width(); }
  int ClientHeight() { return GetClientRect().Height(); }
  void SetClientWidth(int v);
  void SetClientHeight(int v);
  void SetClientSize(int width, int height);
  // Screen position of the client area's top-left corner.
  virtual TPoint ClientOrigin();
  TPoint ClientToScreen(TPoint p);
  TPoint ScreenToClient(TPoint p);
  // A point of this control's client area in the parent's client area.
  TPoint ClientToParent(TPoint p, TWinControl* parent = nullptr);
  TAlign Align() const { return align_; }
  void SetAlign(TAlign align);
  TAnchors Anchors() const { return anchors_; }
  void SetAnchors(TAnchors anchors);
  TSizeConstraints* Constraints() { return &constraints_; }
  TMargins* Margins() { return &margins_; }
  bool AlignWithMargins() const { return align_with_margins_; }
  void SetAlignWithMargins(bool on);
  // Records where the control stands relative to its parent's size (anchor rules).
  void UpdateAnchorRules();
  // The parent got its window, whose client area is `delta` larger than it was taken to be
  // without one (its frame takes less room, or more): rules taken without the window move by it,
  // so the control keeps its place. A control without rules takes them from where it stands.
  void ShiftAnchorRules(TPoint delta);
  virtual void BringToFront();
  virtual void SendToBack();

  // Looks.
  bool Visible() const { return visible_; }
  virtual void SetVisible(bool visible);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Visible here and in every parent (a windowed control: its window is shown).
  virtual bool Showing() const;
  bool Enabled() const { return enabled_; }
  virtual void SetEnabled(bool enabled);
  TFont* Font() { return &font_; }
  void SetFont(TFont* font) { font_.Assign(font); }
  bool ParentFont() const { return parent_font_; }
  void SetParentFont(bool on);
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  bool ParentColor() const { return parent_color_; }
  void SetParentColor(bool on);
  // Caption and Text are one text.
  const std::string& Caption() const { return text_; }
  void SetCaption(const std::string& text) { SetText(text); }
  virtual std::string GetText() const { return text_; }
  virtual void SetText(const std::string& text);
  const std::string& Hint() const { return hint_; }
  virtual void SetHint(const std::string& hint) { hint_ = hint; }
  bool ShowHint() const { return show_hint_; }
  void SetShowHint(bool on);
  bool ParentShowHint() const { return parent_show_hint_; }
  void SetParentShowHint(bool on);
  TCustomHint* CustomHint() const { return custom_hint_; }
  // Goes through the process-wide procedure below (the class library's own by default).
  void SetCustomHint(TCustomHint* hint);
  // The class library's setter: stores the hint, asks it for a free notification, and ends
  // ParentCustomHint when the hint in force would differ.
  void DefaultSetCustomHint(TCustomHint* hint);
  using TSetCustomHintProc = std::function<void(TControl& control, TCustomHint* hint)>;
  // Replaces the procedure every SetCustomHint runs; answers the previous one (to chain to it or
  // to put it back). Null puts the class library's own back.
  static TSetCustomHintProc ReplaceSetCustomHintProc(TSetCustomHintProc proc);
  // The custom hint in force: this control's, or its parent's while ParentCustomHint.
  TCustomHint* GetCustomHint() const;
  bool ParentCustomHint() const { return parent_custom_hint_; }
  void SetParentCustomHint(bool on) { parent_custom_hint_ = on; }
  TCursor Cursor() const { return cursor_; }
  virtual void SetCursor(TCursor cursor);
  TPopupMenu* PopupMenu() const { return popup_menu_; }
  void SetPopupMenu(TPopupMenu* menu);
  bool AutoSize() const { return auto_size_; }
  virtual void SetAutoSize(bool on);
  TBiDiMode BiDiMode() const { return bidi_mode_; }
  void SetBiDiMode(TBiDiMode mode) { bidi_mode_ = mode; }
  bool UseRightToLeftAlignment() const { return false; }
  int HelpContext() const { return help_context_; }
  void SetHelpContext(int v) { help_context_ = v; }
  const std::string& HelpKeyword() const { return help_keyword_; }
  void SetHelpKeyword(const std::string& v) { help_keyword_ = v; }

  TControlStyle ControlStyle() const { return control_style_; }
  void SetControlStyle(TControlStyle style) { control_style_ = style; }
  TControlState ControlState() const { return control_state_; }
  void SetControlState(TControlState state) { control_state_ = state; }

  // Painting.
  virtual void Invalidate();
  virtual void Repaint();
  // Where the form's focus mark stands while the control holds the keyboard, in its client
  // coordinates: its whole area unless the control says otherwise. A graphic control's mark may
  // reach past its edges (the parent draws it over its graphic controls, clipped to its client
  // area); a window's lies within its own client area.
  virtual TRect FocusMarkRect();
  // The outline a graphic control's mark follows when its face is no rectangle (a closed polygon
  // in client coordinates, within FocusMarkRect): the mark runs along its inside. Empty: the mark
  // is the frame of FocusMarkRect.
  virtual std::vector<TPoint> FocusMarkOutline() { return {}; }
  virtual void Update();
  void Refresh() { Repaint(); }
  // Paints the control (and what it holds) into a context with its top-left corner at (x, y).
  void PaintTo(HDC dc, int x, int y);

  // Mouse.
  bool MouseCapture() const;
  void SetMouseCapture(bool capture);
  // Whether the control is the one under the pointer (between CM_MOUSEENTER and CM_MOUSELEAVE).
  bool MouseInClient() const;

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;
  TMouseMoveEvent OnMouseMove;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;
  TMouseWheelEvent OnMouseWheel;
  TMouseWheelUpDownEvent OnMouseWheelDown;
  TMouseWheelUpDownEvent OnMouseWheelUp;
  TNotifyEvent OnResize;
  TCanResizeEvent OnCanResize;
  TContextPopupEvent OnContextPopup;

  void ReadState(TBuildReader& reader) override;
  void Loaded() override;

  // Dynamic methods the class library calls; overrides do their part and call the base.
  virtual void Click();
  virtual void DblClick();
  virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
  virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
  virtual void MouseMove(TShiftState shift, int x, int y);
  virtual void Resize();
  virtual void VisibleChanging() {}
  virtual bool DoMouseWheel(TShiftState shift, int wheel_delta, TPoint mouse_pos);
  virtual bool DoMouseWheelDown(TShiftState shift, TPoint mouse_pos);
  virtual bool DoMouseWheelUp(TShiftState shift, TPoint mouse_pos);
  virtual void DoContextPopup(TPoint mouse_pos, bool& handled);
  // The size the control wants when AutoSize is on (answer false to keep its size).
  virtual bool CanAutoSize(int& new_width, int& new_height);
  virtual bool CanResize(int& new_width, int& new_height);
  void AdjustSize();
  // Asks the parent to align this control again.
  virtual void RequestAlign();

 protected:
  friend class TWinControl;
  friend class TControlCanvas;
  friend class TApplication;

  // The bounds changed (old ones given): windowed controls move their window, graphic ones
  // repaint both places.
  void Notification(TComponent* component, TOperation operation) override;
  virtual void BoundsChanged(const TRect& old_bounds);
  virtual void Changed() { Perform(CM_CHANGED, 0, reinterpret_cast<LPARAM>(this)); }
  void InvalidateControl(bool is_visible, bool is_opaque);
  bool ParentShowing() const;
  TControlCanvas* ControlCanvas() { return canvas_.get(); }
  // Makes the canvas (TGraphicControl and TCustomControl).
  void CreateCanvas();
  TCanvas* ControlCanvasObject() const { return canvas_.get(); }
  void ConstrainedResize(int& width, int& height);
  // Sets Visible without the messages (for constructors).
  void InitVisible(bool visible) { visible_ = visible; }

  // Message handlers of TControl (Dispatch calls them).
  void WMLButtonDown(TMessage& m);
  void WMLButtonUp(TMessage& m);
  void WMLButtonDblClk(TMessage& m);
  void WMButtonDown(TMessage& m, TMouseButton button);
  void WMButtonUp(TMessage& m, TMouseButton button);
  void WMMouseMove(TMessage& m);
  void WMContextMenu(TMessage& m);
  void CMMouseEnter(TMessage& m);
  void CMMouseLeave(TMessage& m);
  void CMParentFontChanged(TMessage& m);
  void CMParentColorChanged(TMessage& m);
  void CMParentShowHintChanged(TMessage& m);
  void CMMouseWheel(TMessage& m);

  TControlStyle control_style_{csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
  TControlState control_state_;

 private:
  void FontChanged();

  TWinControl* parent_ = nullptr;
  TWndMethod window_proc_;
  int left_ = 0;
  int top_ = 0;
  int width_ = 0;
  int height_ = 0;
  TAlign align_ = alNone;
  TAnchors anchors_{akLeft, akTop};
  TPoint anchor_rules_;
  TPoint original_parent_size_;
  // Whether the rules were taken against a parent that had no window then.
  bool windowless_rules_ = false;
  TSizeConstraints constraints_;
  TMargins margins_;
  bool align_with_margins_ = false;
  bool visible_ = true;
  bool enabled_ = true;
  TFont font_;
  bool parent_font_ = true;
  bool setting_parent_font_ = false;
  TColor color_ = clWindow;
  bool parent_color_ = true;
  std::string text_;
  std::string hint_;
  bool show_hint_ = false;
  bool parent_show_hint_ = true;
  TCustomHint* custom_hint_ = nullptr;
  bool parent_custom_hint_ = true;
  TCursor cursor_ = crDefault;
  TPopupMenu* popup_menu_ = nullptr;
  bool auto_size_ = false;
  TBiDiMode bidi_mode_ = bdLeftToRight;
  int help_context_ = 0;
  std::string help_keyword_;
  std::unique_ptr<TControlCanvas> canvas_;
  bool control_destroyed_ = false;
};

struct TCreateParams {
  std::string Caption;
  DWORD Style = 0;
  DWORD ExStyle = 0;
  int X = 0;
  int Y = 0;
  int Width = 0;
  int Height = 0;
  HWND WndParent = nullptr;
  // The control identifier of a child window.
  UINT_PTR ID = 0;
  void* Param = nullptr;
  WNDCLASS WindowClass;
  std::string WinClassName;
};

class TWinControl : public TControl {
 public:
  explicit TWinControl(TComponent* owner);
  ~TWinControl() override;
  void BeforeDestruction() override;

  // The window (made when first asked; EInvalidOperation when a child has no parent window).
  HWND Handle();
  bool HandleAllocated() const { return handle_ != nullptr; }
  // The window if there is one (never makes it).
  HWND WindowHandle() const { return handle_; }
  void HandleNeeded() { Handle(); }
  // Makes the window (and those of the windowed children); nothing when it exists.
  virtual void CreateHandle();
  void DestroyHandle();
  // Destroys and makes the window again (csRecreating meanwhile); nothing without a window.
  void RecreateWnd();
  // A top-level control without parent control can name the window that owns it.
  HWND ParentWindow() const { return parent_window_; }
  void SetParentWindow(HWND window);

  // Children.
  int ControlCount() const { return static_cast<int>(controls_.size()); }
  TControl* Controls(int index) const;
  const std::vector<TControl*>& ControlList() const { return controls_; }
  void InsertControl(TControl* control);
  void RemoveControl(TControl* control);
  bool ContainsControl(const TControl* control) const;
  // The visible control at a client point (topmost first; graphic controls below windowed ones).
  TControl* ControlAtPos(TPoint pos, bool allow_disabled, bool allow_win_controls = false, bool all_levels = false);
  void Broadcast(TMessage& message);
  void NotifyControls(UINT msg);
  void ScrollBy(int dx, int dy);
  virtual void ShowControl(TControl* control);

  // Alignment.
  void DisableAlign() { ++align_level_; }
  void EnableAlign();
  void Realign() { AlignControl(nullptr); }
  void AlignControl(TControl* control);
  virtual void AlignControls(TControl* control, TRect& rect);
  virtual void AdjustClientRect(TRect& rect);
  int BorderWidth() const { return border_width_; }
  void SetBorderWidth(int width);

  // Focus and keys.
  bool Focused();
  virtual bool CanFocus();
  virtual void SetFocus();
  bool TabStop() const { return tab_stop_; }
  void SetTabStop(bool on);
  int TabOrder() const;
  void SetTabOrder(int order);
  void GetTabOrderList(std::vector<TWinControl*>& list);
  TWinControl* FindNextControl(TWinControl* current, bool go_forward, bool check_tab_stop, bool check_parent);
  void SelectNext(TWinControl* current, bool go_forward, bool check_tab_stop);
  TKeyEvent OnKeyDown;
  TKeyEvent OnKeyUp;
  TKeyPressEvent OnKeyPress;
  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;
  virtual void KeyDown(WORD& key, TShiftState shift);
  virtual void KeyUp(WORD& key, TShiftState shift);
  virtual void KeyPress(char32_t& key);
  virtual void DoEnter();
  virtual void DoExit();
  // Key messages through the form's preview, then KeyDown / KeyPress / KeyUp: true when used up.
  bool DoKeyDown(TMessage& m);
  bool DoKeyPress(TMessage& m);
  bool DoKeyUp(TMessage& m);

  // Painting.
  bool DoubleBuffered() const { return double_buffered_; }
  void SetDoubleBuffered(bool on) { double_buffered_ = on; }
  bool ParentDoubleBuffered() const { return parent_double_buffered_; }
  void SetParentDoubleBuffered(bool on) { parent_double_buffered_ = on; }
  bool ParentBackground() const { return control_style_.Contains(csParentBackground); }
  virtual void SetParentBackground(bool on);
  TBrush* Brush() { return &brush_; }
  void PaintHandler(HDC dc);
  // Paints the graphic controls (from `first` on; null: all) into the context.
  void PaintControls(HDC dc, TControl* first);
  // A focus mark that stands around the window rather than in it (client coordinates, reaching
  // past the client area), for a window too low to hold a mark clear of its text: the parent
  // draws it. Empty, the default: the mark stands in the client area.
  const TRect& FocusMarkAround() const { return focus_mark_around_; }
  void SetFocusMarkAround(const TRect& mark) { focus_mark_around_ = mark; }
  // Draws the form's focus mark over the control when it holds the keyboard.
  void PaintFocusMark();
  // The focus mark the control shows now (client coordinates), empty while it shows none.
  TRect ShownFocusMark();
  // Paints the control's own face into the context (TCustomControl: Paint on its canvas).
  virtual void PaintWindow(HDC dc);
  // Fills the context with what the parent shows behind this control.
  void PaintParentBackgroundInto(HDC dc);

  void Invalidate() override;
  void Repaint() override;
  void Update() override;
  void SetBounds(int left, int top, int width, int height) override;
  TRect GetClientRect() override;
  TPoint ClientOrigin() override;
  bool Showing() const override;
  void SetParent(TWinControl* parent) override;
  void BringToFront() override;
  void SendToBack() override;

  void WndProc(TMessage& message) override;
  void Dispatch(TMessage& message) override;
  void DefaultHandler(TMessage& message) override;
  // The control's entry from the window system (exceptions go to the application).
  void MainWndProc(TMessage& message);
  // The window procedure messages fall back to (DefWindowProc unless changed).
  WNDPROC DefWndProc() const { return def_wnd_proc_; }
  void SetDefWndProc(WNDPROC proc) { def_wnd_proc_ = std::move(proc); }

 protected:
  friend class TControl;
  friend class TCustomForm;
  virtual void CreateParams(TCreateParams& params);
  virtual void CreateWindowHandle(const TCreateParams& params);
  virtual void CreateWnd();
  virtual void DestroyWnd();
  void DestroyWindowHandle();
  void BoundsChanged(const TRect& old_bounds) override;
  // Bounds from the window after the window system moved or sized it.
  void UpdateBoundsFromWindow();
  virtual void UpdateControlState();
  // CM_SHOWINGCHANGED to the control and its shown windowed descendants (their Showing may
  // have changed with this control's visibility).
  void NotifyShowingChanged();
  void InvalidateRectOf(const TRect& rect, bool erase);
  // Whether the control wants this key itself (WM_GETDLGCODE).
  bool WantsKey(WORD key);

 private:
  friend LRESULT ControlWindowProc(HWND, UINT, WPARAM, LPARAM);
  void BindHandle(HWND hwnd);
  void HandleDestroyed();
  void RemoveFocus(bool removing);
  TRect focus_mark_around_;
  bool IsControlMouseMsg(TMessage& m);
  void WMPaint(TMessage& m);
  void WMEraseBkgnd(TMessage& m);
  void WMSetCursor(TMessage& m);
  void WMMouseWheel(TMessage& m);
  void WMKeyDown(TMessage& m);
  void WMChar(TMessage& m);
  void DoPosition(TControl* control, TAlign align, TRect& rect);
  // `update`: the region to paint (client coordinates), null for all of `area`.
  void PaintDoubleBuffered(HDC dc, const TRect& area, HRGN update);

  HWND handle_ = nullptr;
  HWND parent_window_ = nullptr;
  WNDPROC def_wnd_proc_;
  std::vector<TControl*> controls_;      // graphic and windowed, in insertion order
  std::vector<TWinControl*> tab_list_;   // windowed children in tab order
  int align_level_ = 0;
  int border_width_ = 0;
  bool tab_stop_ = false;
  bool double_buffered_ = false;
  bool parent_double_buffered_ = true;
  bool scrolling_ = false;
  TBrush brush_;
  bool win_destroyed_ = false;
};

// A control without a window: its parent paints it and hands it the mouse.
class TGraphicControl : public TControl {
 public:
  explicit TGraphicControl(TComponent* owner);
  TCanvas* Canvas() { return ControlCanvas(); }
  void Dispatch(TMessage& message) override;

 protected:
  virtual void Paint() {}
};

// A windowed control that paints itself on its canvas.
class TCustomControl : public TWinControl {
 public:
  explicit TCustomControl(TComponent* owner);
  TCanvas* Canvas() { return ControlCanvas(); }
  void PaintWindow(HDC dc) override;

 protected:
  virtual void Paint() {}
};

// The windowed control of a window (null for another window).
TWinControl* FindControl(HWND window);
// The control (windowed or graphic) under a screen point.
TControl* FindDragTarget(TPoint screen, bool allow_disabled);
// The form a control sits on (the control itself for a form), or null.
TCustomForm* GetParentForm(TControl* control, bool top_form = true);
// The width of a control's focus mark: two pixels, one on controls under 24 pixels high.
int FocusMarkWidth(const TControl& control);
// A focus mark around the whole of a control whose text or pictures reach its edges, clear of
// them: two pixels beside it, one above and below (a mark for FocusMarkRect).
TRect FocusMarkOutside(TControl& control);
// The control that has the mouse capture (graphic controls included), or null.
TControl* GetCaptureControl();
void SetCaptureControl(TControl* control);
// Gives back the device contexts that control canvases took outside painting (the
// application does so when idle).
void FreeDeviceContexts();
