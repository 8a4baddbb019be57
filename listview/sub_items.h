#pragma once
// The texts of an item's columns after the first (TkSubItems), each with an image index, which
// draw the item's row again when they change; the check-box cells, whose state is their text
// ("1" checked, empty unchecked); and the rectangles of a row and of a cell.
#include "listview/list_view_types.h"

class TkSubItems : public TSubItems {
 public:
  explicit TkSubItems(TListItem* owner) : TSubItems(owner) {}

  TListItem* OwnerItem() const { return Owner(); }
  // The image of sub-item `index`; the list's index error outside the list.
  int GetSubImage(int index) const;
  // Sets the image of sub-item `index`; a position outside the list is ignored.
  void SetSubImage(int index, int image);

  int Add(const std::string& text) override;
  void Insert(int index, const std::string& text) override;
  void Put(int index, const std::string& text) override;
  void Delete(int index) override;
  void SetImages(int index, int image) override { SetSubImage(index, image); }

  // The text of a cell changed: in owner-data mode only an auto-sized column is sized again.
  void RefreshSubItem(int column);
  // Sizes the column again when the view shows columns and it is auto-sized (width -1).
  void AutoSizeColumn(int column);

  // Set while Changed draws the row.
  bool RedrawBusy = false;

 protected:
  void Changed() override;
  void SetUpdateState(bool updating) override;

 private:
  TSkListView* View() const;
};

// A check-box cell (column 0: the caption, column n: sub-item n - 1) is checked when its text is
// not empty; false for a column the view or the item does not have.
bool GetCellChecked(TkListItem* item, int column);
// Writes "1" or "" through the view's OnSubItemChecking (which may change its mind) and then
// tells OnSubItemChecked.
void SetCellChecked(TkListItem* item, int column, bool checked);
// The row's rectangle of that code (drBounds, drIcon, drLabel, drSelectBounds); false and an
// empty rectangle when the row is not shown.
bool GetItemDisplayRect(TListItem* item, TDisplayCode code, TRect& rect);
// The cell's rectangle of that code for row `index` (-1: the item's). The bounds of column 0 end
// where column 1 begins (or with the row in a one-column view). Empty when it cannot be had.
void GetSubItemDisplayRect(TListItem* item, TDisplayCode code, int column, int index, TRect& rect);
// The same for row `index` of a view, without an item.
void GetViewCellRect(TCustomListView* view, TDisplayCode code, int column, int index, TRect& rect);
