#pragma once
// Menus: TMenuItem trees (caption, check, radio, default, enabled, visible, image, click) under
// a TMenu, and TPopupMenu, which a control shows on a right click. The class library has no
// system menus here: TPopupMenu::Popup records where and why it was asked and fires OnPopup;
// a descendant shows its own menu window (the skinned menu does).
#include <string>
#include <vector>

#include "platform/vcl/classes.h"
#include "platform/vcl/graphics.h"

class TMenu;
class TCustomImageList;

class TMenuItem : public TComponent {
 public:
  explicit TMenuItem(TComponent* owner);
  ~TMenuItem() override;
  void BeforeDestruction() override;

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  bool Checked() const { return checked_; }
  void SetChecked(bool checked);
  bool RadioItem() const { return radio_item_; }
  void SetRadioItem(bool on) { radio_item_ = on; Changed(); }
  int GroupIndex() const { return group_index_; }
  void SetGroupIndex(int index) { group_index_ = index; }
  bool AutoCheck() const { return auto_check_; }
  void SetAutoCheck(bool on) { auto_check_ = on; }
  bool Default() const { return default_; }
  void SetDefault(bool on);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool on);
  bool Visible() const { return visible_; }
  void SetVisible(bool on);
  int ImageIndex() const { return image_index_; }
  void SetImageIndex(int index);
  const std::string& Hint() const { return hint_; }
  void SetHint(const std::string& hint) { hint_ = hint; }
  // A separator ("-").
  bool IsLine() const { return caption_ == "-"; }

  int Count() const { return static_cast<int>(items_.size()); }
  TMenuItem* Items(int index) const;
  TMenuItem* operator[](int index) const { return Items(index); }
  int IndexOf(const TMenuItem* item) const;
  TMenuItem* Parent() const { return parent_; }
  int MenuIndex() const { return parent_ != nullptr ? parent_->IndexOf(this) : -1; }
  // The item takes the child (it leaves any other parent).
  void Add(TMenuItem* item);
  void Insert(int index, TMenuItem* item);
  // Takes the child out (not freed).
  void Remove(TMenuItem* item);
  // Frees the child.
  void Delete(int index);
  void Clear();
  // The child with that caption ("&" marks ignored, ASCII case ignored), or null.
  TMenuItem* Find(std::string_view caption) const;
  TMenu* GetParentMenu() const;

  // Runs the item's command: toggles Checked with AutoCheck, then OnClick.
  virtual void Click();
  TNotifyEvent OnClick;

 private:
  friend class TMenu;
  void Changed();
  std::string caption_;
  bool checked_ = false;
  bool radio_item_ = false;
  int group_index_ = 0;
  bool auto_check_ = false;
  bool default_ = false;
  bool enabled_ = true;
  bool visible_ = true;
  int image_index_ = -1;
  std::string hint_;
  std::vector<TMenuItem*> items_;  // owned by their owner component; listed here
  TMenuItem* parent_ = nullptr;
  TMenu* menu_ = nullptr;  // set on the root item
  bool item_destroyed_ = false;
};

class TMenu : public TComponent {
 public:
  explicit TMenu(TComponent* owner);
  ~TMenu() override;
  // The root item: the menu's entries are its children.
  TMenuItem* Items() const { return items_; }
  TCustomImageList* Images() const { return images_; }
  void SetImages(TCustomImageList* images);
  // Fired when an item of the menu changes.
  TNotifyEvent OnChange;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  friend class TMenuItem;
  TMenuItem* items_;
  TCustomImageList* images_ = nullptr;
};

enum TPopupAlignment { paLeft, paRight, paCenter };
enum TTrackButton { tbRightButton, tbLeftButton };

class TPopupMenu : public TMenu {
 public:
  explicit TPopupMenu(TComponent* owner) : TMenu(owner) {}
  // Asked to show at a screen point: records it and fires OnPopup (descendants show a window).
  virtual void Popup(int x, int y);
  bool AutoPopup() const { return auto_popup_; }
  void SetAutoPopup(bool on) { auto_popup_ = on; }
  TPopupAlignment Alignment() const { return alignment_; }
  void SetAlignment(TPopupAlignment alignment) { alignment_ = alignment; }
  TTrackButton TrackButton() const { return track_button_; }
  void SetTrackButton(TTrackButton button) { track_button_ = button; }
  TComponent* PopupComponent() const { return popup_component_; }
  void SetPopupComponent(TComponent* component);
  TPoint PopupPoint() const { return popup_point_; }
  TNotifyEvent OnPopup;

 protected:
  virtual void DoPopup(TObject* sender);
  void Notification(TComponent* component, TOperation operation) override;
  void SetPopupPoint(TPoint point) { popup_point_ = point; }

 private:
  bool auto_popup_ = true;
  TPopupAlignment alignment_ = paLeft;
  TTrackButton track_button_ = tbRightButton;
  TComponent* popup_component_ = nullptr;
  TPoint popup_point_{-1, -1};
};

// The character code of the accelerator of a caption ("E&xit": 'X'), 0 for none.
UINT GetHotkey(std::string_view caption);
// The caption without "&" marks ("&&" stays one "&").
std::string StripHotkey(std::string_view caption);
