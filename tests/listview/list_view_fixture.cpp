/*
 * Builds the borderless 400 by 300 form and report-style view that the list view tests share, and
 * gives them helpers to fill the view and read it back. SetUp has to run first, since the helpers
 * work through view_. Some helpers read the view's own item store, others ask the native control
 * by message, so a test can compare the two. Watching a message puts a counter in front of the
 * window procedure until TearDown.
 */
#include "tests/listview/list_view_fixture.h"

#include "platform/vcl/bitmap.h"
#include "platform/win/message_loop.h"
#include "platform/win/paint.h"

void SkListViewTest::SetUp() {
  VclTest::SetUp();
  form_ = Application().CreateForm<TForm>();
  form_->SetBorderStyle(bsNone);
  form_->SetBounds(0, 0, 400, 300);
  form_->Show();
  view_ = MakeComponent<TSkListView>(form_);
  view_->SetBorderStyle(bsNone);
  view_->SetBounds(0, 0, 400, 300);
  UseFixedFont(view_);
  view_->SetViewStyle(vsReport);
  view_->SetParent(form_);
  Pump();
}

void SkListViewTest::TearDown() {
  // Put back before the base class tears down, because the watching procedure uses this fixture.
  if (watching_) view_->SetWindowProc(previous_proc_);
  VclTest::TearDown();
}

void SkListViewTest::AddColumns(std::initializer_list<int> widths) {
  for (int width : widths) {
    TkListColumn* column = view_->Columns()->Add();
    // Counted after the add, so the first column is C1.
    column->SetCaption("C" + std::to_string(view_->Columns()->Count()));
    column->SetWidth(width);
  }
}

std::vector<TkListItem*> SkListViewTest::AddItems(int count, const std::string& prefix) {
  std::vector<TkListItem*> items;
  // Numbering goes on from the items already stored, so repeated calls give distinct captions.
  const int first = view_->Items()->StoredCount();
  for (int i = 0; i < count; ++i) {
    auto* item = static_cast<TkListItem*>(view_->Items()->Add());
    item->SetCaption(prefix + std::to_string(first + i));
    item->SubItems()->Add("Sub " + std::to_string(first + i));
    items.push_back(item);
  }
  return items;
}

std::vector<std::string> SkListViewTest::Order() {
  std::vector<std::string> order;
  for (TListItem* item : view_->Items()->Store()) {
    const auto* own = static_cast<TkListItem*>(item);
    // A group's own row appears as its id, for example [g0], to tell it from items.
    order.push_back(own->GroupItem ? "[g" + std::to_string(own->Group->GroupID()) + "]" : item->Caption());
  }
  return order;
}

void SkListViewTest::ExpectNumbered() {
  for (int i = 0; i < view_->Items()->StoredCount(); ++i) {
    EXPECT_EQ(view_->Items()->StoreItem(i)->Index(), i);
    EXPECT_EQ(view_->Items()->StoreItem(i)->SubOrder, 0);
  }
}

int SkListViewTest::NativeCount() {
  return static_cast<int>(SendMessage(view_->Handle(), LVM_GETITEMCOUNT, 0, 0));
}

std::vector<std::string> SkListViewTest::StoreCaptions() {
  std::vector<std::string> captions;
  for (TListItem* item : view_->Items()->Store()) captions.push_back(item->Caption());
  return captions;
}

void SkListViewTest::WatchMessage(UINT msg) {
  watched_msg_ = msg;
  watched_count_ = 0;
  // Saved on the first watch only; a second would save the watcher itself as the previous
  // procedure.
  if (!watching_) previous_proc_ = view_->WindowProc();
  watching_ = true;
  view_->SetWindowProc(MakeWndMethod([this](TMessage& m) {
    if (m.Msg == watched_msg_) ++watched_count_;
    view_->WndProc(m);
  }));
}

std::vector<int> SkListViewTest::RowsWith(UINT state) {
  std::vector<int> rows;
  // Starting from -1 makes the search include row 0.
  for (int row = static_cast<int>(SendMessage(view_->Handle(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), state));
       row >= 0; row = static_cast<int>(SendMessage(view_->Handle(), LVM_GETNEXTITEM, static_cast<WPARAM>(row), state))) {
    rows.push_back(row);
  }
  return rows;
}

TRect SkListViewTest::RowBounds(int row) {
  // The message takes the wanted part of the row in the rectangle's left member.
  TRect r{LVIR_BOUNDS, 0, 0, 0};
  SendMessage(view_->Handle(), LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r));
  return r;
}

void SkListViewTest::PaintNow() {
  UpdateWindow(view_->Handle());
  Pump();
}

void SolidPicture(TPicture& picture, int width, int height, TColor colour) {
  TBitmap bitmap;
  bitmap.SetSize(width, height);
  bitmap.Canvas()->Brush()->SetColor(colour);
  bitmap.Canvas()->FillRect({0, 0, width, height});
  picture.Assign(&bitmap);
}
