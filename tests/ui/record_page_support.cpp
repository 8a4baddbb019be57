/*
 * Builds three backups once for a suite, loads one into a record page under test, and supplies a
 * virtual device that takes written records. The suite setup writes the backups into one shared
 * folder, and Load reads a backup's manifest, starts the page's scan and pumps the main thread
 * until the page reports its end. Pages live on the main thread, so the waiting helpers keep
 * pumping its queue instead of blocking. TWriteDevice holds at most one plugged device and lets
 * notifications drain between unplugging, replacing and plugging.
 */
#include "tests/ui/record_page_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "controls/sk_combo_box.h"
#include "controls/sk_label.h"
#include "device/manifest_file.h"
#include "device/mobile_device.h"
#include "foundation/flags.h"
#include "platform/base/files.h"
#include "platform/base/main_queue.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/draw_text.h"
#include "tools/backupbuilder/backup_builder.h"
#include "tools/backupcontent/backup_content.h"
#include "tools/backupcontent/personal_content.h"
#include "tools/fixturegen/personal_schemas.h"

// A plain pointer, so the folder is made and deleted with the suite, not with each test. The path
// functions below dereference it and may be called only between SetUpTestSuite and
// TearDownTestSuite.
ScopedTempFolder* TRecordPageTest::root_ = nullptr;

void TRecordPageTest::SetUpTestSuite() {
  root_ = new ScopedTempFolder();
  TBackupBuilder builder(Backup(), TManifestKind::ManifestDb);
  AddNotesContent(builder);
  AddContactsContent(builder);
  AddSafariContent(builder);
  builder.Write();
  TBackupBuilder empty(EmptyBackup(), TManifestKind::ManifestDb);
  empty.Write();
  // A device that never had the old notes database nor a bookmark: the note store of iOS 14/15
  // and Safari's history alone.
  TBackupBuilder partial(PartialBackup(), TManifestKind::ManifestDb);
  // Stays alive past partial.Write(), so the databases are still on disk whether they are read
  // when added or when written.
  const ScopedTempFolder dir;
  BuildFixture(NoteStoreFixture15({}), dir.Path() + "NoteStore.sqlite");
  partial.AddFileFrom(kNoteStoreSpot.domain, kNoteStoreSpot.path, dir.Path() + "NoteStore.sqlite");
  BuildFixture(SafariHistoryFixture({}), dir.Path() + "History.db");
  partial.AddFileFrom(kSafariHistorySpot.domain, kSafariHistorySpot.path, dir.Path() + "History.db");
  partial.Write();
}

void TRecordPageTest::TearDownTestSuite() {
  delete root_;
  root_ = nullptr;
}

// The paths end in a slash because Load appends "Manifest.db" to them directly.
std::string TRecordPageTest::Backup() { return root_->Path() + "backup/"; }

std::string TRecordPageTest::EmptyBackup() { return root_->Path() + "empty/"; }

std::string TRecordPageTest::PartialBackup() { return root_->Path() + "partial/"; }

void TRecordPageTest::SetUp() {
  VclTest::SetUp();
  // The flag is global: it is cleared before and after each test, so an abort set in one cannot
  // reach the next.
  ScanAbortFlag = 0;
  form_ = Application().CreateForm<TForm>();
  form_->SetBounds(0, 0, 676, 455);
  form_->Show();
}

void TRecordPageTest::TearDown() {
  ScanAbortFlag = 0;
  VclTest::TearDown();
}

void TRecordPageTest::Load(TRestoreFrameTemplate* page, const std::string& backup) {
  bool loaded = false;
  // The callback writes to a local variable. It is taken off again before the assertions, which
  // can leave this method early, so a later event cannot write to a dead variable.
  page->SetEvents({}, [&loaded](TObject*, bool) { loaded = true; }, {}, {});
  auto manifest = std::make_shared<TManifestFile>();
  manifest->LoadFromManifestDb(backup + "Manifest.db");
  page->StartScan(backup, manifest);
  // The bound turns a load that never ends into a failed assertion instead of a hang.
  for (int i = 0; i < 60000 && !loaded; ++i) {
    WaitAndPumpMainThreadQueue(10);
    Pump();
  }
  page->SetEvents({}, {}, {}, {});
  // A failed assertion leaves Load alone; the calling test runs on unless it checks for the
  // failure.
  ASSERT_TRUE(loaded);
  ASSERT_EQ(page->LoadError(), "");
}

void TRecordPageTest::Filter(TRestoreFrameTemplate* page, int combo, const std::string& search) {
  page->skCombox->SetItemIndex(combo);
  page->skComboxChange(page->skCombox);
  page->editSearchMouseDown(page->editSearch);
  page->editSearch->SetText(search);
}

// `done` is set by a queued call on the main thread, the same thread that reads it, so it needs no
// lock. `result` is read after the join.
int TRecordPageTest::OnWorker(const std::function<int()>& work) {
  int result = -1;
  bool done = false;
  std::thread worker([&] {
    result = work();
    QueueOnMainThread([&done] { done = true; });
  });
  while (!done) WaitAndPumpMainThreadQueue(10);
  worker.join();
  return result;
}

TWriteDevice::TWriteDevice() {
  VirtualControls();
  monitor_ = std::make_unique<TMobileDevice>();
  GlobalMobileDevice = monitor_.get();
  EXPECT_TRUE(monitor_->Subscribe());
  WaitForNotifications();
}

// The device goes first and its notifications are handled while the monitor still exists.
TWriteDevice::~TWriteDevice() {
  plugged_.reset();
  WaitForNotifications();
  monitor_.reset();
}

TAMoblieDevice* TWriteDevice::Plug(const std::string& version) {
  plugged_.reset();
  WaitForNotifications();
  // The library finds a device's folder by its UDID, which every test device shares.
  if (!folder_.empty()) std::filesystem::remove_all(folder_);
  folder_ = MakeDeviceFolder(root_.Path(), "device" + version,
                             [&](TVirtualDeviceBuilder& b) { b.SetValue("ProductVersion", version); });
  plugged_ = std::make_unique<TPluggedDevice>(folder_);
  WaitForNotifications();
  // Anything but exactly one device, such as an arrival that was not noticed, answers nullptr.
  return monitor_->GetCount() == 1 ? monitor_->GetDevice(0) : nullptr;
}

std::string TWriteDevice::Written() const {
  const std::string file = folder_ + "mobilesync.plist";
  return FileExists(file) ? ReadFileToString(file) : "";
}

void TWriteDevice::Refuse() {
  // A folder where the record file belongs.
  std::filesystem::remove(folder_ + "mobilesync.plist");
  // A folder of that name cannot be opened as a file for writing, whatever the user's rights.
  ForceDirectories(folder_ + "mobilesync.plist");
}

// "AT&T" gives "AT"; without a special character find_first_of gives npos and the whole text is
// kept.
std::string UnescapedPart(const std::string& text) { return text.substr(0, text.find_first_of("<>&\"'")); }

int DrawnTextWidth(TSkLabel& label, const std::string& text) {
  const TDCHandle dc(CreateInfoDC());
  int width = -1;
  // The label hands its own text and flags to this routine, which measures instead of drawing.
  // Word breaks are removed and the line is 100000 wide, so a long text is not wrapped. The width
  // stays -1 if the label never calls it.
  label.SetDrawTextRoutine([&](HDC, std::string_view drawn, TRect& rect, UINT flags) {
    TRect line{0, 0, 100000, 1000};
    DrawText(dc.get(), drawn, &line, (flags & ~static_cast<UINT>(DT_WORDBREAK)) | DT_CALCRECT | DT_SINGLELINE);
    width = line.Width();
    rect.Bottom = rect.Top + line.Height();
    return line.Height();
  });
  const std::string caption = label.Caption();
  label.SetCaption(text);
  TRect rect{0, 0, 1000, 1000};
  label.DoDrawText(rect, DT_CALCRECT);
  // The routine refers to locals of this function, so it must be removed before the return.
  label.SetDrawTextRoutine(nullptr);
  label.SetCaption(caption);
  return width;
}
