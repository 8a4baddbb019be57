#pragma once
// TSkFoldPanel: an image panel with a header button (a TSkImageButton aligned to its top) that
// folds the panel to the header's height and unfolds it to MaxHeight when the header is clicked.
// The change completes at the next tick of its timer (5 ms later): the panel takes its new
// height and, in a class-library panel, the parent grows or shrinks by what the fold panel
// gained or lost, and the windowed siblings below it move down or back up. Fold panels standing
// above one that changes keep their own records of the siblings below them in step.
//
// The header's properties are published through the panel (ButtonCaption, ButtonImageNormal,
// IconUpNormal...), so the language translation reads and writes ButtonCaption.
#include <string>
#include <utility>
#include <vector>

#include "controls/sk_image_button.h"
#include "controls/sk_image_panel.h"

class TTimer;

class TSkFoldPanel : public TSkImagePanel {
 public:
  explicit TSkFoldPanel(TComponent* owner);
  void BeforeDestruction() override;

  // The header button.
  TSkImageButton* Button() const { return button_; }

  bool CanExpand() const { return can_expand_; }
  void SetCanExpand(bool on) { can_expand_ = on; }
  bool IsOpen() const { return is_open_; }
  // The change waits for the timer's tick.
  void SetIsOpen(bool open);
  // The open height noted when the panel last folded.
  int OldHeight() const { return old_height_; }
  // The parent's height noted when the panel last opened.
  int ParentHeight() const { return parent_height_; }
  void SetParentHeight(int height) { parent_height_ = height; }
  // The panel's height when it last opened by its header.
  int ClosedHeight() const { return closed_height_; }
  int MaxHeight() const { return max_height_; }
  void SetMaxHeight(int height);
  int MinHeight() const { return min_height_; }
  void SetMinHeight(int height);
  // Kept; the change completes in one tick whatever its value.
  int ExpandTime() const { return expand_time_; }
  void SetExpandTime(int ms) { expand_time_ = ms; }

  TNotifyEvent OnOpened;
  TNotifyEvent OnClosed;
  TNotifyEvent OnTopButtonClick;

  // The header's own properties.
  const std::string& ButtonCaption() const { return button_->Caption(); }
  void SetButtonCaption(const std::string& caption) { button_->SetCaption(caption); }
  TFont* ButtonCaptionFont() { return button_->Font(); }
  void SetButtonCaptionFont(TFont* font);
  TAlignment ButtonCaptionALignment() const { return button_->ButtonCaptionAlignment(); }
  void SetButtonCaptionALignment(TAlignment alignment);
  TPicture* ButtonImageNormal() { return button_->ImageNormal(); }
  void SetButtonImageNormal(TPicture* picture);
  TPicture* ButtonImageOver() { return button_->ImageOver(); }
  void SetButtonImageOver(TPicture* picture);
  TPicture* ButtonImageDown() { return button_->ImageDown(); }
  void SetButtonImageDown(TPicture* picture);
  TPicture* ButtonImageDisabled() { return button_->ImageDisabled(); }
  void SetButtonImageDisabled(TPicture* picture);
  int ButtonHeight() const { return button_->Height(); }
  void SetButtonHeight(int height);
  TColor ButtonDisabledFontColor() const { return button_->DisabledFontColor(); }
  void SetButtonDisabledFontColor(TColor color);
  bool ShowCheckBox() const { return button_->ShowCheckBox(); }
  void SetShowCheckBox(bool on);
  bool Checked() const { return button_->Checked(); }
  void SetChecked(bool checked);
  TPicture* CheckBoxNormalImage() { return button_->CheckBoxNormalImage(); }
  void SetCheckBoxNormalImage(TPicture* picture);
  TPicture* CheckBoxCheckedImage() { return button_->CheckBoxCheckedImage(); }
  void SetCheckBoxCheckedImage(TPicture* picture);
  int CheckBoxOffset() const { return button_->CheckBoxOffset(); }
  void SetCheckBoxOffset(int offset);
  const TNotifyEvent& CheckBoxOnClick() const { return button_->CheckBoxOnClick; }
  void SetCheckBoxOnClick(TNotifyEvent handler);
  TPicture* ExpandImage() { return button_->ExpandImage(); }
  void SetExpandImage(TPicture* picture);
  TAlignment IconAlign() const { return button_->IconAlign(); }
  void SetIconAlign(TAlignment alignment);
  bool IconVisible() const { return button_->IconVisible(); }
  void SetIconVisible(bool on);
  int IconOffset() const { return button_->IconOffset(); }
  void SetIconOffset(int offset);
  int TextOffset() const { return button_->TextOffset(); }
  void SetTextOffset(int offset);
  TPicture* IconUpNormal() { return button_->UpNormalIcon(); }
  void SetIconUpNormal(TPicture* picture);
  TPicture* IconUpHover() { return button_->UpHoverIcon(); }
  void SetIconUpHover(TPicture* picture);
  TPicture* IconUpDown() { return button_->UpDownIcon(); }
  void SetIconUpDown(TPicture* picture);
  TPicture* IconDnNormal() { return button_->DnNormalIcon(); }
  void SetIconDnNormal(TPicture* picture);
  TPicture* IconDnHover() { return button_->DnHoverIcon(); }
  void SetIconDnHover(TPicture* picture);
  TPicture* IconDnDown() { return button_->DnDownIcon(); }
  void SetIconDnDown(TPicture* picture);
  const TNotifyEvent& OnButtonMouseEnter() const { return button_->OnMouseEnter; }
  void SetOnButtonMouseEnter(TNotifyEvent handler) { button_->OnMouseEnter = std::move(handler); }
  const TNotifyEvent& OnButtonMouseLeave() const { return button_->OnMouseExit; }
  void SetOnButtonMouseLeave(TNotifyEvent handler) { button_->OnMouseExit = std::move(handler); }

  // The panel and the controls on it (and on its windowed containers, one level down).
  void Invalidate() override;
  void Dispatch(TMessage& message) override;

 protected:
  // A recorded sibling that is freed leaves the records.
  void Notification(TComponent* component, TOperation operation) override;

 public:
  // The header's click: folds an open panel, opens a folded one (the change completes at the
  // next tick).
  void HeaderClick();
  // Completes the change: see the class comment.
  void TimerTick();

 private:
  // One sibling below the open panel and (panel top - its top), a negative number.
  using TBelowEntry = std::pair<TControl*, int>;

  // The windowed siblings with a window other than `except` whose top lies below `top`.
  std::vector<TWinControl*> SiblingsBelow(int top, const TControl* except) const;
  // Every open fold panel above this one brings its records up to date for this panel's change.
  void UpdatePanelsAbove(bool folding);
  void UpdateBelowFor(TSkFoldPanel& changed, bool folding);
  // Whether the recorded control is still on the parent (never dereferenced before).
  bool StillSibling(const TControl* control) const;
  void ClearBelow();
  void Open();
  void Fold();

  TSkImageButton* button_ = nullptr;
  TTimer* timer_ = nullptr;
  bool is_open_ = false;
  bool can_expand_ = true;
  int max_height_ = 0;
  int min_height_ = 0;
  int old_height_ = 0;
  int closed_height_ = 0;
  int open_height_ = 0;
  int parent_height_ = 0;
  std::vector<TBelowEntry> below_;
  bool requested_ = false;
  int expand_time_ = 200;
  // The height the last tick left the panel at while it could not reach its target.
  int last_tick_height_ = -1;
};
