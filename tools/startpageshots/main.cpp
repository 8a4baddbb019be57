// startpageshots: the main window with its start page in each state, drawn without a screen
// into <folder>/start_<state>.png. The device texts are set as the device events set them.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "controls/page_note.h"
#include "controls/sk_label.h"
#include "controls/sk_progress_bar.h"
#include "platform/base/temp_folder.h"
#include "platform/vcl/forms.h"
#include "platform/win/paint.h"
#include "tools/backupbuilder/backup_builder.h"
#include "ui/main_form.h"
#include "ui/start_page.h"

namespace {

// Writes a small made-up backup into `folder` for the start page's list to find. The name, version
// and date are what its row shows, and the encrypted flag decides the row's icon.
void MakeBackup(const std::string& folder, const std::string& name, const std::string& version, std::int64_t date,
                bool encrypted) {
  TBackupBuilder b(folder, TManifestKind::ManifestDb);
  b.Device().DeviceName = name;
  b.Device().ProductVersion = version;
  b.Device().LastBackupDate = date;
  b.Device().IsEncrypted = encrypted;
  b.Write();
}

}  // namespace

// Walks one window through the states in a fixed order, each shot building on what the steps
// before it left. Exit code 2 means wrong arguments, 1 a window without a start page.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: startpageshots <folder>\n");
    return 2;
  }
  const std::string out = std::string(argv[1]) + "/";
  // A default backup folder of its own, empty.
  const ScopedTempFolder config;
  // Has to be set before the window is created, so that whatever it looks up there finds the empty
  // folder and not the user's own settings.
  setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
  auto* form = Application().CreateForm<TFormTovalinMain>();
  // The window makes its own start page; the pictures are of that one.
  TFrameHalfPageForm* page = form->FHomePage;
  if (page == nullptr) {
    std::fprintf(stderr, "startpageshots: the window has no start page\n");
    return 1;
  }
  form->Show();
  Application().ProcessMessages();
  // Pending messages are handled first, so that the changes made just before are in the picture. A
  // file that cannot be written is reported and the run goes on.
  const auto shot = [&](const char* state) {
    Application().ProcessMessages();
    const std::string path = out + "start_" + state + ".png";
    if (!SaveWindowToPng(form->Handle(), path)) std::fprintf(stderr, "startpageshots: cannot write %s\n", path.c_str());
  };

  page->btnFromDevicePageClick(page);
  page->PageNote->SetActivePage(page->ptNoDev);
  shot("no_device");
  page->lblConnDevName->SetCaption("Anna's iPhone (iPhone 8)");
  page->PageNote->SetActivePage(page->ptConnectDev);
  shot("device");
  page->ShowNeedTrust();
  shot("need_trust");
  // Ends the trust state before the page moves on to the backup.
  page->ClearNeedTrust();
  page->lblBakDevName->SetCaption("Anna's iPhone (iPhone 8)");
  page->PageNote->SetActivePage(page->ptBackupDev);
  page->PB->SetPosition(420);
  page->lblBakProgress->SetCaption("42%");
  page->EnableModeButtons(false);
  shot("backup_progress");
  // Undoes the disabling made for the progress shot, before the later pages are shown.
  page->EnableModeButtons(true);

  const ScopedTempFolder backups;
  // The folder is still empty: LoadBackupList finds no candidates and shows the panel for no
  // backups.
  page->LoadBackupList(backups.Path());
  page->btnFromBackupPageClick(page);
  shot("no_backups");
  // The dates are out of order on purpose of the list's sorting: newest first gives c (710000000),
  // a (700000000), b (690000000).
  MakeBackup(backups.Path() + "a", "Anna's iPhone", "16.5", 700000000, false);
  MakeBackup(backups.Path() + "b", "Ben's iPad", "15.7", 690000000, true);
  MakeBackup(backups.Path() + "c", "Carla's iPhone", "12.4", 710000000, false);
  page->LoadBackupList(backups.Path());
  page->btnFromBackupPageClick(page);
  shot("backup_list");

  page->lblFixOSDevName->SetCaption("Anna's iPhone (iPhone 8)");
  page->PageNote->SetActivePage(page->ptiOSFix);
  page->SelectModeButton(page->btnFixiOSPage);
  shot("repair");
  return 0;
}
