#pragma once
// The standard controls the forms use: labels, single-line edits, list boxes and the combo box
// model. They are our own windows, painted by us; owner-drawn list and combo items go through
// CN_DRAWITEM (so a replaced WindowProc sees them) to DrawItem.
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

// A label: text drawn in its rectangle (alignment, layout, word wrap, "&" accelerators,
// ellipsis), sized to its text with AutoSize.
// The base of push buttons: painting behind a transparent control leaves buttons out.
class TCustomButton : public TWinControl {
 public:
  using TWinControl::TWinControl;
};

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
