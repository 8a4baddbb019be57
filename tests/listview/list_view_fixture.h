#pragma once
// A skinned list view in report style on a headless form, with helpers to fill it and to watch
// what reaches the control.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "listview/sk_list_view.h"
#include "platform/vcl/forms.h"
#include "tests/platform/vcl/vcl_test_support.h"

// A picture of one colour.
void SolidPicture(TPicture& picture, int width, int height, TColor colour);

class SkListViewTest : public VclTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Columns with these widths, captioned C1, C2 ...
  void AddColumns(std::initializer_list<int> widths);
  // Items "Item 0" ... with one sub-item each.
  std::vector<TkListItem*> AddItems(int count, const std::string& prefix = "Item ");
  // The control's own row count.
  int NativeCount();
  // The captions of the stored items, in display order.
  std::vector<std::string> StoreCaptions();
  // The same with group rows as "[g<id>]".
  std::vector<std::string> Order();
  // Every stored item's index is its position.
  void ExpectNumbered();
  // Counts the control messages of one kind that reach the view's window from now on.
  void WatchMessage(UINT msg);
  int Watched() const { return watched_count_; }
  // The rows the control reports with a state (LVIS_*).
  std::vector<int> RowsWith(UINT state);
  // A row's bounds as the control reports them.
  TRect RowBounds(int row);
  // Paints what waits.
  void PaintNow();

  TForm* form_ = nullptr;
  TSkListView* view_ = nullptr;

 private:
  TWndMethod previous_proc_;
  bool watching_ = false;
  UINT watched_msg_ = 0;
  int watched_count_ = 0;
};
