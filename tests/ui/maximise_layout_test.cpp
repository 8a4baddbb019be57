// Maximise and restore lay the pages out again: every category page of the results page, the
// start page and the repair page, grown to a screen's size and back any number of times, show
// the very pixels they showed before, and grown they fill the new size (the messages page's
// detail pane stays at the right edge beside its list).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "controls/sk_label.h"
#include "controls/sk_scroll_box.h"
#include "foundation/flags.h"
#include "listview/sk_list_view.h"
#include "platform/base/main_queue.h"
#include "platform/base/temp_folder.h"
#include "platform/win/paint.h"
#include "tests/platform/vcl/vcl_test_support.h"
#include "tests/ui/results_page_host.h"
#include "tools/backupcontent/backup_content.h"
#include "ui/category_records.h"
#include "ui/messages_page.h"
#include "ui/page_template.h"
#include "ui/results_page.h"

namespace {

// The results page's size in the main window, and the one it gets on a maximised 1280 x 800
// screen.
constexpr int kWidth = 898, kHeight = 589;
constexpr int kWideWidth = 1278, kWideHeight = 774;

class MaximiseLayoutTest : public VclTest {
 protected:
  void Settle() {
    for (int i = 0; i < 20; ++i) {
      WaitAndPumpMainThreadQueue(5);
      Pump();
    }
  }
  // The window's pixels once what was invalid has been painted (what a resize invalidates is the
  // window's own business: nothing is repainted for the test).
  TSurface Pixels(TForm* form) {
    Settle();
    return *GetWindowBackBuffer(form->Handle());
  }
  // Where two pictures of one size differ first ("" when they are the same).
  static std::string FirstDifference(const TSurface& a, const TSurface& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return "the sizes differ";
    for (int y = 0; y < a.Height(); ++y)
      for (int x = 0; x < a.Width(); ++x)
        if (a.At(x, y) != b.At(x, y)) return "pixel " + std::to_string(x) + "," + std::to_string(y);
    return {};
  }
  // Grows the form to the maximised size and back, twice; answers what differs afterwards.
  std::string MaximiseAndRestore(TForm* form, const std::string& name) {
    const TSurface before = Pixels(form);
    if (const char* dir = std::getenv("TOVALIN_LOOK_DIR"); dir != nullptr && *dir != '\0')
      SaveWindowToPng(form->Handle(), std::string(dir) + "/before_" + name + ".png");
    for (int round = 0; round < 2; ++round) {
      form->SetBounds(0, 0, kWideWidth, kWideHeight);
      Settle();
      if (const char* dir = std::getenv("TOVALIN_LOOK_DIR"); dir != nullptr && *dir != '\0' && round == 0)
        SaveWindowToPng(form->Handle(), std::string(dir) + "/maximised_" + name + ".png");
      form->SetBounds(0, 0, kWidth, kHeight);
      Settle();
    }
    const std::string difference = FirstDifference(before, Pixels(form));
    if (const char* dir = std::getenv("TOVALIN_LOOK_DIR"); dir != nullptr && *dir != '\0' && !difference.empty())
      SaveWindowToPng(form->Handle(), std::string(dir) + "/restored_" + name + ".png");
    return difference;
  }
};

TEST_F(MaximiseLayoutTest, EveryResultsPageLooksTheSameAfterMaximiseAndRestore) {
  const ScopedTempFolder root;
  const std::string backup = root.Path() + "backup/";
  WriteWholeBackup(backup, TManifestKind::ManifestDb);
  ScanAbortFlag = 0;
  const TResultsPageHost host = ShowResultsPage(kWidth, kHeight);
  TForm* form = host.form;
  auto* page = host.page;
  page->Scan(backup, false);
  ASSERT_NO_FATAL_FAILURE(PumpUntil([&] { return page->ShowsResults(); }));
  Settle();
  for (const auto& item : page->Categories()) {
    SCOPED_TRACE(item->Key);
    if (item->MenuLabel == nullptr || item->Page == nullptr) continue;
    page->lblMenuPhotoClick(item->MenuLabel);
    Settle();
    EXPECT_EQ(MaximiseAndRestore(form, item->Key), "");
  }
  // Grown, the messages page keeps its detail pane at the right edge, beside the list.
  auto* messages = dynamic_cast<TFrameSMS*>(page->FindCategory(dcMessage)->Page);
  ASSERT_NE(messages, nullptr);
  page->lblMenuPhotoClick(page->FindCategory(dcMessage)->MenuLabel);
  form->SetBounds(0, 0, kWideWidth, kWideHeight);
  Settle();
  EXPECT_EQ(messages->pnl2->Left() + messages->pnl2->Width(), messages->ClientWidth());
  EXPECT_LE(messages->lv->Left() + messages->lv->Width(), messages->pnl2->Left());
  EXPECT_EQ(messages->skscrlbxText->Height(), messages->pnl2->Height());
  EXPECT_GT(messages->lv->Width(), 404);
  form->SetBounds(0, 0, kWidth, kHeight);
  Settle();
  // Grown, every page's text columns take the room the list gains, the others keep their widths;
  // restored, each column has its width of before again.
  for (const TDataCategory category : {dcContact, dcBookmark, dcWhatsApp, dcNotes, dcMessage, dcCallLog}) {
    SCOPED_TRACE(category);
    auto* shown = dynamic_cast<TRestoreFrameTemplate*>(page->FindCategory(category)->Page);
    ASSERT_NE(shown, nullptr);
    page->lblMenuPhotoClick(page->FindCategory(category)->MenuLabel);
    Settle();
    TListColumns* columns = shown->GetListView()->Columns();
    std::vector<int> before;
    for (int i = 0; i < columns->Count(); ++i) before.push_back(columns->Items(i)->Width());
    const int list_before = shown->GetListView()->Width();
    form->SetBounds(0, 0, kWideWidth, kWideHeight);
    Settle();
    const int gained = shown->GetListView()->Width() - list_before;
    EXPECT_GT(gained, 300);
    int grown = 0;
    for (int i = 0; i < columns->Count(); ++i) {
      TListColumn* column = columns->Items(i);
      if (column->AutoSize()) {
        EXPECT_GT(column->Width(), before[static_cast<std::size_t>(i)]) << column->Caption();
        grown += column->Width() - before[static_cast<std::size_t>(i)];
      } else {
        EXPECT_EQ(column->Width(), before[static_cast<std::size_t>(i)]) << column->Caption();
      }
    }
    EXPECT_GT(grown, gained / 2) << "the text columns take the room";
    // The record's name or title, cut first in a narrow window, is among them on every page.
    EXPECT_GT(columns->Items(0)->Width(), before[0] + gained / 8) << columns->Items(0)->Caption() << " grows";
    form->SetBounds(0, 0, kWidth, kHeight);
    Settle();
    for (int i = 0; i < columns->Count(); ++i)
      EXPECT_EQ(columns->Items(i)->Width(), before[static_cast<std::size_t>(i)]) << columns->Items(i)->Caption();
  }
  page->Free();
}

}  // namespace
