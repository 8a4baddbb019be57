// Pictures of the notes, bookmarks and contacts pages for a look by eye: written only when
// TOVALIN_LOOK_DIR names a folder (skipped otherwise).
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "controls/sk_label.h"
#include "controls/sk_scroll_box.h"
#include "foundation/flags.h"
#include "listview/sk_list_view.h"
#include "platform/base/main_queue.h"
#include "platform/base/temp_folder.h"
#include "platform/win/paint.h"
#include "recovery/contact_object.h"
#include "tests/ui/record_page_support.h"
#include "tests/ui/results_page_host.h"
#include "tools/backupcontent/backup_content.h"
#include "ui/bookmark_page.h"
#include "ui/category_records.h"
#include "ui/contact_page.h"
#include "ui/note_page.h"
#include "ui/results_page.h"

namespace {

// Checks the look of the record pages by pixels and writes pictures of them. The pixel tests use
// the fixture's form_, while each Picture call makes and frees a form of its own.
class RecordPagesLookTest : public TRecordPageTest {
 protected:
  // The page over a backup with the row `row` selected (none: -1).
  template <class Page>
  void Picture(const std::string& file, int row, const std::string& backup = Backup()) {
    // Turns a fixed row into a function that ignores the page, so both overloads share one way of
    // taking the picture.
    Picture<Page>(file, [row](Page&) { return row; }, backup);
  }
  // Asks row_of for the row after the load, because the list has no records to search before it.
  template <class Page>
  void Picture(const std::string& file, const std::function<int(Page&)>& row_of, const std::string& backup) {
    TForm* form = Application().CreateForm<TForm>();
    // Without a border the 676 by 455 bounds are all client area, so the picture holds the page
    // and no window frame.
    form->SetBorderStyle(bsNone);
    form->SetBounds(0, 0, 676, 455);
    form->Show();
    auto* page = MakeComponent<Page>(form);
    page->SetParent(form);
    page->SetAlign(alClient);
    Load(page, backup);
    const int row = row_of(*page);
    // A row outside the list selects nothing: -1 does so on purpose, and row 40 of a list with 30
    // rows would give a picture without a selection, not a failure.
    if (row >= 0 && row < page->lv->Items()->Count()) page->lv->SetSelected(page->lv->Items()->Item(row));
    // The selection and the painting it causes run through the message loop, so the window gets 50
    // rounds to settle before it is saved.
    for (int i = 0; i < 50; ++i) {
      WaitAndPumpMainThreadQueue(5);
      Pump();
    }
    SaveWindowToPng(form->Handle(), out_ + file);
    // The page stands on the form, so it is freed while the form still exists.
    page->Free();
    form->Free();
  }
  // A selected row stands on the skin's selection picture, not on the list's fallback colour, and
  // apart from the rows that are not selected.
  template <class Page>
  void ExpectSkinnedSelection() {
    auto* page = MakeComponent<Page>(form_);
    page->SetParent(form_);
    page->SetAlign(alClient);
    SCOPED_TRACE(page->Name());
    Load(page, Backup());
    TSkListView* list = page->lv;
    // Rows 1 and 2 are compared, which takes at least three rows.
    ASSERT_GE(list->Items()->Count(), 3);
    list->SetSelected(list->Items()->Item(1));
    for (int i = 0; i < 5; ++i) Application().ProcessMessages();
    const TRect selected = list->Items()->Item(1)->DisplayRect(drBounds);
    const TRect other = list->Items()->Item(2)->DisplayRect(drBounds);
    // Both rows are read at the same x, 60 pixels inside the right edge, and at half their height,
    // so that the selection is what differs between the two samples. A row from 40 to 60 is read
    // at 50.
    const int x = list->ClientWidth() - 60;
    const COLORREF shown = PixelAt(list, x, (selected.Top + selected.Bottom) / 2);
    // Equal colours would mean that the row was filled with the plain selection colour and the
    // picture was not drawn.
    EXPECT_NE(shown, static_cast<COLORREF>(list->AllSkinItem()->ItemSelectColor()));
    EXPECT_NE(shown, PixelAt(list, x, (other.Top + other.Bottom) / 2));
    page->Free();
  }
  // Ends in a slash, as file names are appended directly. It is empty until the picture test sets
  // it from the environment.
  std::string out_;
};

// The notes and contacts pages: the detail area stands on its background picture, which shows
// right of the pane, with the picture of a line along the list's right edge.
template <class Page>
void ExpectPaneSeparator(TForm* form, const std::function<COLORREF(TControl*, int, int)>& pixel_at) {
  // This template stands outside the fixture, so the caller hands in the way to read a pixel. A
  // failed ASSERT leaves this function but not the test that called it.
  auto* page = MakeComponent<Page>(form);
  page->SetParent(form);
  page->SetAlign(alClient);
  SCOPED_TRACE(page->Name());
  for (TImage* image : {page->Image2, page->Image3}) {
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Parent(), page);
    EXPECT_FALSE(image->Picture()->Graphic() == nullptr || image->Picture()->Graphic()->Empty()) << image->Name();
  }
  // The line begins on the first column after the list: a list at 0 with a width of 300 puts it on
  // columns 300 and 301, with no gap or overlap.
  EXPECT_EQ(page->Image2->Left(), page->lv->Left() + page->lv->Width());
  EXPECT_EQ(page->Image2->Width(), 2);
  EXPECT_EQ(page->Image2->Top(), page->lv->Top());
  EXPECT_EQ(page->Image2->Height(), page->lv->Height());
  // The background starts 26 pixels down and reaches the page's right and bottom edges.
  EXPECT_EQ(page->Image3->BoundsRect(), (TRect{0, 26, page->Width(), page->Height()}));
  // No backup is loaded here, so no record brings up the detail pane; it is shown by hand to give
  // the samples something to read.
  page->SkSB->Show();
  for (int i = 0; i < 5; ++i) Application().ProcessMessages();
  const int y = page->lv->Top() + page->lv->Height() / 2;
  // All samples lie on one height, half way down the list: on the line, 5 pixels into the pane, 30
  // pixels left of the line inside the list, and 3 pixels from the page's right edge.
  const COLORREF line = pixel_at(page, page->Image2->Left(), y);
  const COLORREF pane = pixel_at(page, page->SkSB->Left() + 5, y);
  EXPECT_NE(line, pane);
  EXPECT_NE(line, pixel_at(page, page->Image2->Left() - 30, y)) << "the line stands apart from the list";
  EXPECT_EQ(pixel_at(page, page->Width() - 3, y), pane) << "the pane and its background are one surface";
  page->Free();
}

TEST_F(RecordPagesLookTest, TheDetailAreaStandsOnItsPictureWithALineAlongTheList) {
  const auto pixel_at = [this](TControl* control, int x, int y) { return PixelAt(control, x, y); };
  // Both pages use the same form one after the other, which works because the helper frees its
  // page at the end.
  ExpectPaneSeparator<TFormNoteFrame>(form_, pixel_at);
  ExpectPaneSeparator<TFormContactFrame>(form_, pixel_at);
}

TEST_F(RecordPagesLookTest, ASelectedRowShowsTheSkinsSelectionPicture) {
  ExpectSkinnedSelection<TFormContactFrame>();
  ExpectSkinnedSelection<TFormNoteFrame>();
  ExpectSkinnedSelection<TFormBookmarkFrame>();
}

TEST_F(RecordPagesLookTest, PicturesOfTheRecordPages) {
  const char* dir = std::getenv("TOVALIN_LOOK_DIR");
  // GTEST_SKIP returns from the test, so no backup is loaded and nothing is written. An empty
  // variable counts as unset; otherwise the output path would become "/".
  if (dir == nullptr || *dir == '\0') GTEST_SKIP() << "TOVALIN_LOOK_DIR not set";
  out_ = std::string(dir) + "/";
  Picture<TFormNoteFrame>("notes_page.png", 40);
  Picture<TFormBookmarkFrame>("bookmarks_page.png", 0);
  Picture<TFormContactFrame>("contacts_page.png", 3);
  // Picks the first contact with a photo, or -1 when none has one. The cast relies on the rows of
  // the contacts page carrying TContactObject data, so this function must not be used with another
  // page.
  const std::function<int(TFormContactFrame&)> pictured = [](TFormContactFrame& page) {
    for (int i = 0; i < page.lv->Items()->Count(); ++i) {
      if (!static_cast<const TContactObject*>(page.lv->Items()->Item(i)->Data())->Photo.empty()) return i;
    }
    return -1;
  };
  // The overload that takes a function has no default backup, so it is named here.
  Picture<TFormContactFrame>("contacts_page_picture.png", pictured, Backup());
  // The empty pages, each with its own picture.
  Picture<TFormNoteFrame>("notes_page_empty.png", -1, EmptyBackup());
  Picture<TFormBookmarkFrame>("bookmarks_page_empty.png", -1, EmptyBackup());
  Picture<TFormContactFrame>("contacts_page_empty.png", -1, EmptyBackup());
}

// Shows the same pages inside the results page, reached by a real scan of a whole backup and
// clicks on the category menu. One form serves all three pictures, so each category is opened over
// the one before.
TEST_F(RecordPagesLookTest, PicturesOfTheRecordPagesInTheResultsPage) {
  const char* dir = std::getenv("TOVALIN_LOOK_DIR");
  if (dir == nullptr || *dir == '\0') GTEST_SKIP() << "TOVALIN_LOOK_DIR not set";
  const std::string out = std::string(dir) + "/";
  const ScopedTempFolder root;
  const std::string backup = root.Path() + "backup/";
  WriteWholeBackup(backup, TManifestKind::ManifestDb);
  const TResultsPageHost host = ShowResultsPage();
  TForm* form = host.form;
  auto* page = host.page;
  page->Scan(backup, false);
  // A time-out inside PumpUntil would by itself end just that helper; the wrapper ends the test
  // too, before categories without results are opened.
  ASSERT_NO_FATAL_FAILURE(PumpUntil([&] { return page->ShowsResults(); }));
  for (const auto& [category, file] : {std::pair{dcContact, "results_contacts.png"}, {dcBookmark, "results_bookmarks.png"},
                                       {dcNotes, "results_notes_page.png"}}) {
    page->lblMenuPhotoClick(page->FindCategory(category)->MenuLabel);
    TSkListView* list = page->FindCategory(category)->Frame->GetListView();
    // Row 5 exists from six rows on; a shorter list is pictured as the page opened it.
    if (list->Items()->Count() > 5) list->SetSelected(list->Items()->Item(5));
    for (int i = 0; i < 50; ++i) {
      WaitAndPumpMainThreadQueue(5);
      Pump();
    }
    SaveWindowToPng(form->Handle(), out + file);
  }
  page->Free();
  form->Free();
}

}  // namespace
