#pragma once
// The standard controls the forms use: labels, single-line edits, list boxes and the combo box
// model. They are our own windows, painted by us; owner-drawn list and combo items go through
// CN_DRAWITEM (so a replaced WindowProc sees them) to DrawItem.
#include <functional>
#include <memory>
#include <string>

#include "platform/vcl/controls.h"
#include "platform/vcl/string_list.h"

// Owner-draw requests (CN_DRAWITEM, LParam points to one).
constexpr UINT ODT_LISTBOX = 2;
constexpr UINT ODT_COMBOBOX = 3;
constexpr UINT ODS_SELECTED = 0x0001;
constexpr UINT ODS_GRAYED = 0x0002;
constexpr UINT ODS_DISABLED = 0x0004;
constexpr UINT ODS_CHECKED = 0x0008;
constexpr UINT ODS_FOCUS = 0x0010;
constexpr UINT ODS_COMBOBOXEDIT = 0x1000;
struct DRAWITEMSTRUCT {
  UINT CtlType = 0;
  UINT CtlID = 0;
  int itemID = -1;
  UINT itemAction = 0;
  UINT itemState = 0;  // ODS_* (the bits of TOwnerDrawState)
  HWND hwndItem = nullptr;
  HDC hDC = nullptr;
  TRect rcItem;
  std::uintptr_t itemData = 0;
};

using TDrawItemEvent = std::function<void(TWinControl* control, int index, TRect rect, TOwnerDrawState state)>;

// Edit and list-box messages the program sends.
constexpr UINT EM_GETSEL = 0x00B0;
constexpr UINT EM_SETSEL = 0x00B1;
constexpr UINT WM_CUT = 0x0300;
constexpr UINT WM_COPY = 0x0301;
constexpr UINT WM_PASTE = 0x0302;
constexpr UINT WM_CLEAR = 0x0303;
constexpr UINT WM_UNDO = 0x0304;
constexpr UINT LB_SETCURSEL = 0x0186;
constexpr UINT LB_GETCURSEL = 0x0188;
constexpr UINT LB_GETCOUNT = 0x018B;
constexpr UINT LB_GETTOPINDEX = 0x018E;
constexpr UINT LB_SETTOPINDEX = 0x0197;
constexpr UINT LB_GETITEMHEIGHT = 0x01A1;
constexpr UINT CB_GETCURSEL = 0x0147;
constexpr UINT CB_SETCURSEL = 0x014E;
constexpr UINT CB_SHOWDROPDOWN = 0x014F;
constexpr UINT CB_GETDROPPEDSTATE = 0x0157;
constexpr WORD CBN_SELCHANGE = 1;
constexpr WORD CBN_DROPDOWN = 7;
constexpr WORD CBN_CLOSEUP = 8;

// Buttons, check boxes and radio buttons: windowed controls the class library paints itself.
// They behave as the system's do: a left click takes the focus and acts when the button is let go
// over the control (shown pushed while held over it); Space acts the same way; the accelerator of
// the caption ("&x": with Alt, or as a plain key where the focused control takes no characters)
// acts at once. Acting is Click for a push button, Toggle for a check box and checking for a
// radio button. Descendants paint their own face (Paint on Canvas).
class TButtonControl : public TWinControl {
 public:
  explicit TButtonControl(TComponent* owner);
  bool WordWrap() const { return word_wrap_; }
  void SetWordWrap(bool on);
  TCanvas* Canvas() { return ControlCanvas(); }
  // Shown pushed: held down by the mouse (over the control) or by Space.
  bool Pushed() const { return space_down_ || (mouse_down_ && mouse_inside_); }
  void PaintWindow(HDC dc) override;
  void Dispatch(TMessage& message) override;
  void DefaultHandler(TMessage& message) override;

 protected:
  // What the control does when pressed and let go, or by its accelerator.
  virtual void Activate() = 0;
  // Whether the accelerator focuses the control before it acts.
  virtual bool FocusOnAccel() const { return true; }
  virtual void Paint() {}
  // The check state of check boxes and radio buttons.
  virtual bool GetChecked() const { return false; }
  virtual void SetChecked(bool) {}
  // While set, a check state set from code fires no OnClick.
  bool ClicksDisabled() const { return clicks_disabled_; }
  void SetClicksDisabled(bool on) { clicks_disabled_ = on; }
  // The caption in the rectangle (centred, or left-aligned for check boxes), greyed when disabled.
  void PaintCaption(TRect rect, bool centred);
  // The face of a check box or radio button: the background, the mark (painted by `paint_mark`
  // in its square) beside the caption, and the focus frame around the caption.
  void PaintWithMark(TAlignment alignment, const std::function<void(TCanvas*, const TRect& mark)>& paint_mark);

 private:
  void CancelPress();
  bool word_wrap_ = false;
  bool clicks_disabled_ = false;
  bool space_down_ = false;
  bool mouse_down_ = false;
  bool mouse_inside_ = false;
};

// The dialog role of a button: Enter clicks the default button (or the focused push button
// instead), Esc the cancel button, through CM_DIALOGKEY, as long as no Shift, Ctrl or Alt is
// held and the button and its parents are visible and enabled; a click sets the form's
// ModalResult to the button's (before OnClick, which may set it back). Push buttons with and
// without a window share it.
class TDialogButtonRole {
 public:
  bool Default() const { return default_; }
  bool Cancel() const { return cancel_; }
  TModalResult ModalResult() const { return modal_result_; }
  void SetDefault(bool on) { default_ = on; }
  void SetCancel(bool on) { cancel_ = on; }
  void SetModalResult(TModalResult result) { modal_result_ = result; }
  // Whether Enter is for this button now: the focused push button of its form takes it, else
  // the default one.
  bool EnterIsFor(TControl& button) const;
  // CM_DIALOGKEY: clicks the button (through `click`) when the key is for it; true when it did.
  bool DialogKey(TControl& button, TMessage& message, const std::function<void()>& click) const;
  // Part of Click: the form's ModalResult.
  void ClickResult(TControl& button) const;

 private:
  bool default_ = false;
  bool cancel_ = false;
  TModalResult modal_result_ = mrNone;
};

// A push button. Painting behind a transparent control leaves buttons out.
class TCustomButton : public TButtonControl {
 public:
  explicit TCustomButton(TComponent* owner);
  bool Default() const { return role_.Default(); }
  void SetDefault(bool on);
  bool Cancel() const { return role_.Cancel(); }
  void SetCancel(bool on) { role_.SetCancel(on); }
  TModalResult ModalResult() const { return role_.ModalResult(); }
  void SetModalResult(TModalResult result) { role_.SetModalResult(result); }
  // Whether Enter would click it now (drawn with the dark frame of the default button).
  bool Active() { return role_.EnterIsFor(*this); }
  void Click() override;
  void Dispatch(TMessage& message) override;

 protected:
  void Activate() override { Click(); }
  bool FocusOnAccel() const override { return false; }
  void Paint() override;

 private:
  TDialogButtonRole role_;
};

class TButton : public TCustomButton {
 public:
  explicit TButton(TComponent* owner) : TCustomButton(owner) {}
};

// A check box: unchecked, checked or (with AllowGrayed) grayed. Toggle goes unchecked -> checked
// -> unchecked, or with AllowGrayed unchecked -> grayed -> checked -> unchecked. Every change of
// the state fires OnClick, also from code unless ClicksDisabled.
class TCustomCheckBox : public TButtonControl {
 public:
  explicit TCustomCheckBox(TComponent* owner);
  TCheckBoxState State() const { return state_; }
  void SetState(TCheckBoxState state);
  bool Checked() const { return state_ == cbChecked; }
  void SetChecked(bool checked) override { SetState(checked ? cbChecked : cbUnchecked); }
  bool AllowGrayed() const { return allow_grayed_; }
  void SetAllowGrayed(bool on) { allow_grayed_ = on; }
  // taRightJustify: the box left of the caption; taLeftJustify: right of it.
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment alignment);
  virtual void Toggle();

 protected:
  bool GetChecked() const override { return Checked(); }
  void Activate() override { Toggle(); }
  void Paint() override;

 private:
  TCheckBoxState state_ = cbUnchecked;
  bool allow_grayed_ = false;
  TAlignment alignment_ = taRightJustify;
};

class TCheckBox : public TCustomCheckBox {
 public:
  explicit TCheckBox(TComponent* owner) : TCustomCheckBox(owner) {}
};

// A radio button: checking it unchecks the radio buttons of the same parent and fires OnClick
// (also from code unless ClicksDisabled); only the checked one of a group is a tab stop.
class TRadioButton : public TButtonControl {
 public:
  explicit TRadioButton(TComponent* owner);
  bool Checked() const { return checked_; }
  void SetChecked(bool checked) override;
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment alignment);

 protected:
  bool GetChecked() const override { return checked_; }
  void Activate() override { SetChecked(true); }
  void Paint() override;

 private:
  bool checked_ = false;
  TAlignment alignment_ = taRightJustify;
};

// A push button without a window (the base of picture buttons): the dialog role of TCustomButton.
// It never has the focus, so Enter reaches a default one whenever the focused control is not a
// push button. Descendants paint it.
class TGraphicButton : public TGraphicControl {
 public:
  explicit TGraphicButton(TComponent* owner) : TGraphicControl(owner) {}
  bool Default() const { return role_.Default(); }
  void SetDefault(bool on) { role_.SetDefault(on); }
  bool Cancel() const { return role_.Cancel(); }
  void SetCancel(bool on) { role_.SetCancel(on); }
  TModalResult ModalResult() const { return role_.ModalResult(); }
  void SetModalResult(TModalResult result) { role_.SetModalResult(result); }
  void Click() override;
  void Dispatch(TMessage& message) override;

 private:
  TDialogButtonRole role_;
};

// A label: text drawn in its rectangle (alignment, layout, word wrap, "&" accelerators,
// ellipsis), sized to its text with AutoSize.
class TCustomLabel : public TGraphicControl {
 public:
  explicit TCustomLabel(TComponent* owner);

  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment alignment);
  TTextLayout Layout() const { return layout_; }
  void SetLayout(TTextLayout layout);
  bool WordWrap() const { return word_wrap_; }
  void SetWordWrap(bool on);
  bool ShowAccelChar() const { return show_accel_char_; }
  void SetShowAccelChar(bool on);
  // Without it the label paints its background (its Color).
  bool Transparent() const { return !ControlStyle().Contains(csOpaque); }
  void SetTransparent(bool on);
  TWinControl* FocusControl() const { return focus_control_; }
  void SetFocusControl(TWinControl* control);
  TEllipsisPosition EllipsisPosition() const { return ellipsis_position_; }
  void SetEllipsisPosition(TEllipsisPosition position);
  int GlowSize() const { return glow_size_; }
  void SetGlowSize(int size) { glow_size_ = size; }
  void SetAutoSize(bool on) override;

  // Draws (or with DT_CALCRECT measures) the label's text in the rectangle on its canvas.
  virtual void DoDrawText(TRect& rect, UINT flags);
  virtual std::string GetLabelText() { return Caption(); }
  // With AutoSize: the size of the text (the right edge stays for right-aligned text).
  virtual void AdjustBounds();
  void Loaded() override;
  void Dispatch(TMessage& message) override;

 protected:
  void Paint() override;
  void Notification(TComponent* component, TOperation operation) override;
  // The call that finally draws or measures the text (DrawText by default).
  virtual int DrawLabelText(HDC dc, std::string_view text, TRect& rect, UINT flags);

 private:
  TAlignment alignment_ = taLeftJustify;
  TTextLayout layout_ = tlTop;
  bool word_wrap_ = false;
  bool show_accel_char_ = true;
  TWinControl* focus_control_ = nullptr;
  TEllipsisPosition ellipsis_position_ = epNone;
  int glow_size_ = 0;
};

class TLabel : public TCustomLabel {
 public:
  explicit TLabel(TComponent* owner) : TCustomLabel(owner) {}
};

// A single-line edit: caret, selection by keys and mouse, the clipboard, undo of the last
// change. Positions (SelStart, SelLength) count characters (code points).
class TCustomEdit : public TWinControl {
 public:
  explicit TCustomEdit(TComponent* owner);
  ~TCustomEdit() override;

  const std::string& Text() const { return Caption(); }
  int MaxLength() const { return max_length_; }
  void SetMaxLength(int length);
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool on) { read_only_ = on; }
  char32_t PasswordChar() const { return password_char_; }
  void SetPasswordChar(char32_t c);
  bool AutoSelect() const { return auto_select_; }
  void SetAutoSelect(bool on) { auto_select_ = on; }
  bool HideSelection() const { return hide_selection_; }
  void SetHideSelection(bool on);
  TBorderStyle BorderStyle() const { return border_style_; }
  void SetBorderStyle(TBorderStyle style);
  // Without the keyboard, a text wider than the box ends in "…" at the last character that fits
  // (the text itself stays whole): a hint shown in the box is never cut silently.
  bool EndEllipsis() const { return end_ellipsis_; }
  void SetEndEllipsis(bool on);
  bool Modified() const { return modified_; }
  void SetModified(bool modified) { modified_ = modified; }

  int SelStart() const;
  void SetSelStart(int start);
  int SelLength() const;
  void SetSelLength(int length);
  std::string SelText() const;
  // Replaces the selection (typed text does the same).
  void SetSelText(const std::string& text);
  void SelectAll();
  void ClearSelection();
  void Clear() { SetText(std::string()); }
  void CopyToClipboard();
  void CutToClipboard();
  void PasteFromClipboard();
  bool CanUndo() const { return can_undo_; }
  void Undo();

  TNotifyEvent OnChange;
  virtual void Change();
  void DoEnter() override;
  void DoExit() override;
  void Dispatch(TMessage& message) override;
  void DefaultHandler(TMessage& message) override;
  void PaintWindow(HDC dc) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  TCanvas* Canvas() { return ControlCanvas(); }

 private:
  std::string DisplayText() const;
  // Text x offsets of every character boundary (count + 1 entries).
  std::vector<int> CharOffsets();
  int HitIndex(int x);
  void Replace(std::size_t from, std::size_t to, const std::string& text, bool user_change);
  void MoveCaret(int index, bool extend);
  void ScrollToCaret();
  void RestartCaret();
  int WordStart(int index) const;
  int WordEnd(int index) const;
  int Length() const;
  TRect TextArea();

  int max_length_ = 0;
  bool read_only_ = false;
  char32_t password_char_ = 0;
  bool auto_select_ = true;
  bool hide_selection_ = true;
  TBorderStyle border_style_ = bsSingle;
  bool modified_ = false;
  bool end_ellipsis_ = false;
  int anchor_ = 0;  // selection from anchor_ to caret_ (characters)
  int caret_ = 0;
  int scroll_ = 0;  // pixels the text is moved left by
  bool caret_on_ = false;
  bool tracking_ = false;
  bool internal_change_ = false;
  bool can_undo_ = false;
  std::string undo_text_;
  int undo_anchor_ = 0;
  int undo_caret_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // for answers that come later
};

class TEdit : public TCustomEdit {
 public:
  explicit TEdit(TComponent* owner) : TCustomEdit(owner) {}
};

enum TListBoxStyle { lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable, lbVirtual, lbVirtualOwnerDraw };

// A list of texts, one selected (ItemIndex), scrolled by the window's vertical scroll bar state.
class TCustomListBox : public TWinControl {
 public:
  explicit TCustomListBox(TComponent* owner);
  ~TCustomListBox() override;

  TStrings* Items() { return &items_; }
  void SetItems(TStrings* items) { items_.Assign(items); }
  int Count() const { return items_.Count(); }
  int ItemIndex() const { return item_index_; }
  virtual void SetItemIndex(int index);
  int TopIndex() const { return top_index_; }
  void SetTopIndex(int index);
  int ItemHeight() const { return item_height_; }
  void SetItemHeight(int height);
  TListBoxStyle Style() const { return style_; }
  void SetStyle(TListBoxStyle style);
  TBorderStyle BorderStyle() const { return border_style_; }
  void SetBorderStyle(TBorderStyle style);
  // The item at a client point; with `existing` -1 below the last item, else the row there.
  int ItemAtPos(TPoint pos, bool existing);
  TRect ItemRect(int index);
  TCanvas* Canvas() { return ControlCanvas(); }
  void Clear() { items_.Clear(); }

  TDrawItemEvent OnDrawItem;
  virtual void DrawItem(int index, TRect rect, TOwnerDrawState state);
  void Dispatch(TMessage& message) override;
  void DefaultHandler(TMessage& message) override;
  void PaintWindow(HDC dc) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void Resize() override;

 private:
  int VisibleRows();
  void UpdateScroll();
  void SelectByUser(int index);
  void ItemsChanged();
  int RowHeight();

  TStringList items_;
  int item_index_ = -1;
  int top_index_ = 0;
  int item_height_ = 13;
  TListBoxStyle style_ = lbStandard;
  TBorderStyle border_style_ = bsSingle;
  bool tracking_ = false;
};

class TListBox : public TCustomListBox {
 public:
  explicit TListBox(TComponent* owner) : TCustomListBox(owner) {}
};

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

// The combo box model: items, the selected one and the text, the drop-down state and its events.
// Dropping down (CB_SHOWDROPDOWN, a click, F4, Alt+Down) runs DropDown and AdjustDropDown,
// closing runs CloseUp; the list itself is shown by descendants (AdjustDropDown), the base only
// keeps the state. The face shows the text (owner-drawn styles: DrawItem with odComboBoxEdit).
class TCustomComboBox : public TWinControl {
 public:
  explicit TCustomComboBox(TComponent* owner);
  ~TCustomComboBox() override;

  TStrings* Items() { return &items_; }
  void SetItems(TStrings* items) { items_.Assign(items); }
  int ItemIndex() const { return item_index_; }
  virtual void SetItemIndex(int index);
  TComboBoxStyle Style() const { return style_; }
  void SetStyle(TComboBoxStyle style);
  int DropDownCount() const { return drop_down_count_; }
  void SetDropDownCount(int count) { drop_down_count_ = count; }
  int ItemHeight() const { return item_height_; }
  virtual void SetItemHeight(int height);
  bool DroppedDown();
  void SetDroppedDown(bool down);
  bool AutoCloseUp() const { return auto_close_up_; }
  void SetAutoCloseUp(bool on) { auto_close_up_ = on; }
  TCanvas* Canvas() { return ControlCanvas(); }
  const std::string& Text() const { return Caption(); }
  void Clear();

  TNotifyEvent OnChange;
  TNotifyEvent OnSelect;
  TNotifyEvent OnDropDown;
  TNotifyEvent OnCloseUp;
  TDrawItemEvent OnDrawItem;

  virtual void DropDown();
  virtual void AdjustDropDown() {}
  virtual void CloseUp();
  // A choice by the user: OnSelect, or OnChange when there is no OnSelect.
  virtual void Select();
  virtual void Change();
  virtual void DrawItem(int index, TRect rect, TOwnerDrawState state);
  void Dispatch(TMessage& message) override;
  void DefaultHandler(TMessage& message) override;
  void PaintWindow(HDC dc) override;

 protected:
  void CreateParams(TCreateParams& params) override;

 private:
  void ChooseByUser(int index);
  TStringList items_;
  int item_index_ = -1;
  TComboBoxStyle style_ = csDropDown;
  int drop_down_count_ = 8;
  int item_height_ = 16;
  bool dropped_ = false;
  bool auto_close_up_ = false;
};

class TComboBox : public TCustomComboBox {
 public:
  explicit TComboBox(TComponent* owner) : TCustomComboBox(owner) {}
};
