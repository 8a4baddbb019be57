#pragma once
// The columns of the skinned list view: TkListColumn adds to the class library's report column a
// cell kind, fonts of its own for cells and header, a text offset, fixed width, a divider switch,
// icons for icon cells, the entries of its in-place combo box and three editor events.
// GetCellType answers the kind of one cell: the item's own choice, else its column's.
#include <memory>

#include "listview/list_view_types.h"

// A component that passes free notifications on (a column is no component and uses one to learn
// that its image list goes).
class TkNotifyComponent : public TComponent {
 public:
  using TNotifyHandler = std::function<void(TObject* target, TComponent* component, TOperation operation)>;
  TkNotifyComponent(TObject* target, TComponent* owner) : TComponent(owner), target_(target) {}
  TNotifyHandler OnNotify;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  TObject* target_;
};

class TkListColumn : public TListColumn {
 public:
  explicit TkListColumn(TCollection* collection);
  ~TkListColumn() override;

  TSkListView* View = nullptr;

  void SetAlignment(TAlignment alignment) override;
  // The cell and header fonts; setting one takes its settings and ends ParentFont.
  TFont* ColumnFont() { return &column_font_; }
  void SetColumnFont(TFont* font);
  TFont* ColumnHeaderFont() { return &column_header_font_; }
  void SetColumnHeaderFont(TFont* font);
  TListColumnType ColumnType() const { return column_type_; }
  // Through the view (which repaints).
  void SetColumnType(TListColumnType type);
  void StoreColumnType(TListColumnType type) { column_type_ = type; }
  // Take a font's settings (the change handler not running) and set ParentFont.
  void TakeColumnFont(TFont* font, bool parent);
  void TakeHeaderFont(TFont* font, bool parent);
  // True: the fonts follow the view's Font and HeaderFont.
  bool ParentFont() const { return parent_font_; }
  void SetParentFont(bool on);
  // The divider of this column cannot be dragged.
  bool FixedWidth() const { return fixed_width_; }
  void SetFixedWidth(bool on);
  TCustomImageList* IconImgList() const { return icon_img_list_; }
  void SetIconImgList(TCustomImageList* list);
  bool AutoClickSort() const { return auto_click_sort_; }
  void SetAutoClickSort(bool on) { auto_click_sort_ = on; }
  int TextOffset() const { return text_offset_; }
  void SetTextOffset(int offset);
  bool ShowHeaderDividing() const { return show_header_dividing_; }
  void SetShowHeaderDividing(bool on);
  TStringList* ComboBoxItems() { return &combo_box_items_; }
  void SetComboBoxItems(TStrings* items) { combo_box_items_.Assign(items); }
  // Entry `index` of the combo box's list (the open editor's, or ComboBoxItems), else `fallback`.
  void GetComboBoxText(int index, const std::string& fallback, bool from_editor, std::string& text);
  // A font changed: it is the column's own from now on.
  void FontChanged();

  TOnEditChange OnColumnEditChange;
  TOnComboBoxChange OnColumnComboBoxDropDown;
  TOnComboBoxChange OnColumnComboBoxChange;

 private:
  // Takes a font's settings without the change handler running.
  void CopyFont(TFont& target, TFont* source);
  void InvalidateShowingView();

  TFont column_font_;
  TFont column_header_font_;
  TListColumnType column_type_ = ltNone;
  bool parent_font_ = true;
  bool fixed_width_ = false;
  TCustomImageList* icon_img_list_ = nullptr;
  TComponentPtr<TkNotifyComponent> ImageNotifier;
  TChangeLink ImageLink;
  bool auto_click_sort_ = true;
  int text_offset_ = 0;
  bool show_header_dividing_ = true;
  TStringList combo_box_items_;
};

class TkListColumns : public TListColumns {
 public:
  explicit TkListColumns(TSkListView* view);
  TkListColumn* Add() { return static_cast<TkListColumn*>(TListColumns::Add()); }
  TkListColumn* Items(int index) const { return static_cast<TkListColumn*>(TListColumns::Items(index)); }
  TkListColumn* GetItem(int index) const { return Items(index); }
};

// The item's own kind for the cell when its ColumnValues name the column with a kind, else the
// column's ColumnType (ltNone for a column the view does not have).
TListColumnType GetCellType(TkListItem* item, int column);
