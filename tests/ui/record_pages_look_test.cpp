// Pictures of the notes, bookmarks and contacts pages for a look by eye: written only when
// TOVALIN_LOOK_DIR names a folder (skipped otherwise).
#include <gtest/gtest.h>

#include <cstdlib>

#include "listview/sk_list_view.h"
#include "platform/base/main_queue.h"
#include "platform/win/paint.h"
#include "tests/ui/record_page_support.h"
#include "ui/bookmark_page.h"
#include "ui/contact_page.h"
#include "ui/note_page.h"

namespace {

class RecordPagesLookTest : public TRecordPageTest {
 protected:
  void Picture(TRestoreFrameTemplate* page, const std::string& file, int row) {
    page->SetParent(form_);
    Load(page, Backup());
    if (row < page->lv->Items()->Count()) page->lv->SetSelected(page->lv->Items()->Item(row));
    for (int i = 0; i < 50; ++i) {
      WaitAndPumpMainThreadQueue(5);
      Pump();
    }
    SaveWindowToPng(form_->Handle(), out_ + file);
    page->Free();
  }
  std::string out_;
};

TEST_F(RecordPagesLookTest, PicturesOfTheRecordPages) {
  const char* dir = std::getenv("TOVALIN_LOOK_DIR");
  if (dir == nullptr || *dir == '\0') GTEST_SKIP() << "TOVALIN_LOOK_DIR not set";
  out_ = std::string(dir) + "/";
  form_->SetBorderStyle(bsNone);
  Picture(MakeComponent<TFormNoteFrame>(form_), "notes_page.png", 40);
  Picture(MakeComponent<TFormBookmarkFrame>(form_), "bookmarks_page.png", 0);
  Picture(MakeComponent<TFormContactFrame>(form_), "contacts_page.png", 3);
}

}  // namespace
