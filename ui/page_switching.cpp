// The pages of the main window and the switching between them.
#include "controls/image_note.h"
#include "controls/page_note.h"
#include "device/device_monitor.h"
#include "foundation/log.h"
#include "ui/main_form.h"
#include "ui/repair_page.h"
#include "ui/results_page.h"
#include "ui/start_page.h"

std::atomic<unsigned char> ScanSource{0};

namespace {

// Title pictures.
constexpr int kTitleMain = 0;
// These numbers index the pictures of ImgBGTop, so they must follow the order of its items.
constexpr int kTitleRepair = 1;
constexpr int kTitleDetail = 2;

template <typename P>
P* PlacePage(P* page, TPageTab* tab) {
  // The parent comes first because the bounds are relative to it; the page fills the tab before it
  // is anchored on all four sides, so it then keeps filling the tab as that resizes.
  page->SetParent(tab);
  page->SetBounds(0, 0, tab->Width(), tab->Height());
  page->SetAnchors({akLeft, akTop, akRight, akBottom});
  page->Show();
  page->BringToFront();
  return page;
}

}  // namespace

// Must run before ShowResults, ShowRepairPage and BackHome, which use these page pointers
// directly.
void TFormTovalinMain::CreatePages() {
  FShowPage = PlacePage(MakeComponent<TFrameHoardexShowForm>(this), ptHoardexShow);
  FFixOSPage = PlacePage(MakeComponent<TFrameFixOS>(this), ptFixOS);
  FHomePage = PlacePage(MakeComponent<TFrameHalfPageForm>(this), ptHomePage);
}

void TFormTovalinMain::ShowResults(const std::string& path, bool from_device) {
  FShowPage->Show();
  FShowPage->BringToFront();
  ImgBGTop->SetImageIndex(kTitleDetail);
  // Scan is called before the tab changes, so the results tab becomes active only once this call
  // has returned.
  FShowPage->Scan(path, from_device);
  PageNoteFrame->SetActivePage(ptHoardexShow);
}

void TFormTovalinMain::ShowRepairPage(const std::string& ecid, int product_id, const std::string& product_type) {
  ImgBGTop->SetImageIndex(kTitleRepair);
  FFixOSPage->Show();
  FFixOSPage->BringToFront();
  FFixOSPage->EnterRepair(ecid, product_id, product_type);
  PageNoteFrame->SetActivePage(ptFixOS);
}

void TFormTovalinMain::BackHome() {
  WriteLog("Backhome.");
  // The device is only looked up by its pointer, not used, so this works for one already gone. A
  // list that does not exist counts as not holding it. The restore-mode device is checked only
  // when this test clears nothing; a device still listed stays current on the home page.
  if (FCurDevice != nullptr && (!mobile_device_ || mobile_device_->IndexOf(FCurDevice) < 0)) {
    FHomePage->ClearDevice();
    FCurDevice = nullptr;
  } else if (FCurRestoreDevice != nullptr &&
             (!restore_mode_device_ || restore_mode_device_->IndexOf(FCurRestoreDevice) < 0)) {
    FHomePage->ClearRestoreDevice();
    FCurRestoreDevice = nullptr;
  }
  ImgBGTop->SetImageIndex(kTitleMain);
  PageNoteFrame->SetActivePage(ptHomePage);
}

// This system has no taskbar progress of its own: the window's caption stays as it is.
void TFormTovalinMain::SetTaskbarProgress(int) {}
void TFormTovalinMain::ClearTaskbarProgress() {}
void TFormTovalinMain::SetTaskbarTooltip() {}
