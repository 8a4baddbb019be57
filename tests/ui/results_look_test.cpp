// Pictures of the results page and the recover-confirm dialog for a look by eye: written only
// when TOVALIN_LOOK_DIR names a folder (skipped otherwise).
#include <gtest/gtest.h>

#include <cstdlib>

#include "controls/image_note.h"
#include "controls/sk_combo_box.h"
#include "controls/sk_label.h"
#include "device/device_monitor.h"
#include "foundation/flags.h"
#include "platform/base/main_queue.h"
#include "platform/base/temp_folder.h"
#include "platform/win/paint.h"
#include "tests/platform/vcl/vcl_test_support.h"
#include "tests/ui/results_page_host.h"
#include "tools/backupcontent/backup_content.h"
#include "ui/page_template.h"
#include "ui/recover_confirm.h"
#include "ui/results_page.h"

namespace {

using ResultsLookTest = VclTest;

TEST_F(ResultsLookTest, PicturesOfTheResultsPageAndTheDialog) {
  const char* dir = std::getenv("TOVALIN_LOOK_DIR");
  // A variable that is set but empty counts as not set; otherwise the pictures would go to the
  // root folder.
  if (dir == nullptr || *dir == '\0') GTEST_SKIP() << "TOVALIN_LOOK_DIR not set";
  const std::string out = std::string(dir) + "/";
  const ScopedTempFolder root;
  const std::string backup = root.Path() + "backup/";
  WriteWholeBackup(backup, TManifestKind::ManifestDb);
  // A stop left over from an earlier test would end this scan too.
  ScanAbortFlag = 0;
  const TResultsPageHost host = ShowResultsPage();
  TForm* form = host.form;
  auto* page = host.page;
  // Runs queued calls and window messages for up to about a quarter of a second (50 rounds of 5
  // ms), so late loading and painting get into the picture.
  const auto settle = [&] {
    for (int i = 0; i < 50; ++i) {
      WaitAndPumpMainThreadQueue(5);
      Pump();
    }
  };
  page->Scan(backup, false);
  settle();
  SaveWindowToPng(form->Handle(), out + "results_scanning.png");
  // A fatal failure inside PumpUntil only leaves that function; the macro ends the test here
  // instead of picturing an unfinished page.
  ASSERT_NO_FATAL_FAILURE(PumpUntil([&] { return page->ShowsResults(); }));
  settle();
  SaveWindowToPng(form->Handle(), out + "results_messages.png");
  page->lblMenuPhotoClick(page->FindCategory(6)->MenuLabel);
  settle();
  SaveWindowToPng(form->Handle(), out + "results_notes.png");
  page->FindCategory(6)->Frame->GetListView();
  auto* notes = dynamic_cast<TRestoreFrameTemplate*>(page->FindCategory(6)->Page);
  if (notes != nullptr) {
    // The change handler is called by hand after the index is set, so the list is filtered before
    // the picture.
    notes->skCombox->SetItemIndex(1);
    notes->skComboxChange(notes->skCombox);
  }
  settle();
  SaveWindowToPng(form->Handle(), out + "results_notes_deleted.png");
  // Declared before the dialog, which holds its address, so that it is destroyed after it.
  TMobileDevice monitor;
  TComponentPtr<TFormRecoverConfirm> dialog = MakeOwned<TFormRecoverConfirm>(&monitor);
  dialog->Show();
  settle();
  SaveWindowToPng(dialog->Handle(), out + "recover_confirm.png");
  dialog->chkToDeviceClick(dialog->chkToDevice);
  settle();
  SaveWindowToPng(dialog->Handle(), out + "recover_confirm_device.png");
  dialog->Hide();
  page->Free();
}

}  // namespace
