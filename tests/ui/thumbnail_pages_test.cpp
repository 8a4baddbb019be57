// The photos and videos pages over the generated photo library: the records they list
// (existing, deleted, photos only a thumbnail cache holds), thumbnails decoded off the main
// thread into the icon view (video stills through the media thumbnail library), filter and
// search, check marks by click, preview copies in the private temporary folder, and the exports.
#include "ui/photos_page.h"
#include "ui/video_frames.h"
#include "ui/video_still.h"
#include "ui/videos_page.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <map>
#include <set>

#include "controls/sk_combo_box.h"
#include "controls/sk_label.h"
#include "device/manifest_file.h"
#include "foundation/flags.h"
#include "listview/list_item.h"
#include "listview/sk_list_view.h"
#include "platform/base/files.h"
#include "platform/base/main_queue.h"
#include "platform/base/temp_folder.h"
#include "platform/vcl/img_list.h"
#include "platform/win/paint.h"
#include "recovery/photo_recovery.h"
#include "recovery/scan_budget.h"
#include "recovery/video_recovery.h"
#include "tests/platform/vcl/vcl_test_support.h"
#include "tests/support/hang_limit.h"
#include "tests/support/hostile_files.h"
#include "tests/support/test_support.h"
#include "tests/ui/scaled_screen.h"
#include "tools/backupbuilder/backup_builder.h"
#include "tools/backupcontent/backup_content.h"
#include "tools/mediagen/camera_roll.h"
#include "tools/mediagen/image_files.h"
#include "tools/picturegen/heif_shapes.h"
#include "tools/movclip/mov_clip.h"

namespace {

std::set<std::string> FilesIn(const std::string& folder) {
  std::set<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.insert(name);
    }
    closedir(dir);
  }
  return names;
}

// A backup holding only the sample photo library (with `extra_videos` more videos in the camera
// roll; the camera roll of a current phone with `current_phone`), or nothing but the basic files.
struct TPhotoBackup {
  // `not_pictures`: camera-roll files of that many lines of text named like photos;
  // `lying_movies`: movies whose tables claim a thousand million frames more than they hold.
  explicit TPhotoBackup(bool with_photos, int extra_videos = 0, int not_pictures = 0, int lying_movies = 0,
                        bool current_phone = false) {
    TBackupBuilder builder(dir.Path() + "backup", TManifestKind::ManifestDb);
    if (current_phone) builder.Device().ProductVersion = "14.3";
    AddBasicContent(builder);
    if (with_photos) {
      TCameraRollPlan plan = current_phone ? CurrentCameraRollPlan(builder.ProductVersion())
                                           : StandardCameraRollPlan(builder.ProductVersion());
      for (int i = 0; i < extra_videos; ++i) {
        TMediaAsset clip;
        clip.FileName = "CLIP_" + std::to_string(1000 + i) + ".MP4";
        clip.Kind = 1;
        plan.Assets.push_back(clip);
      }
      AddCameraRoll(builder, plan);
    }
    for (int i = 0; i < not_pictures; ++i)
      builder.AddFile("CameraRollDomain", "Media/DCIM/100APPLE/IMG_09" + std::to_string(10 + i) + ".JPG",
                      "This is a note, not a photo, whatever its name says.\n");
    for (int i = 0; i < lying_movies; ++i)
      builder.AddFile("CameraRollDomain", "Media/DCIM/100APPLE/IMG_09" + std::to_string(50 + i) + ".MOV",
                      MakeLyingQuickTimeClip(8, 6, 1000000000u + static_cast<std::uint32_t>(i)));
    builder.Write();
    folder = builder.Folder();
    auto file = std::make_shared<TManifestFile>();
    file->LoadFromManifestDb(folder + "Manifest.db");
    manifest = file;
  }
  ScopedTempFolder dir;
  std::string folder;
  std::shared_ptr<const TManifestFile> manifest;
};

class GridPageTest : public VclTest {
 protected:
  void SetUp() override {
    VclTest::SetUp();
    ScanAbortFlag = 0;
    IsIOS10OrLater = false;
    form_ = Application().CreateForm<TForm>();
    form_->SetBorderStyle(bsNone);
    form_->SetBounds(0, 0, 676, 455);
    form_->Show();
  }
  template <class Page>
  Page* MakePage() {
    auto* page = MakeComponent<Page>(form_);
    grid_ = page;
    grid_->SetParent(form_);
    grid_->SetAlign(alClient);
    grid_->SetEvents([](TObject*) {}, [this](TObject*, bool) { ended_ = true; }, [this](TObject*) { ++checks_; },
                     [](TObject*, const std::string&) {});
    return page;
  }
  void TearDown() override {
    ScanAbortFlag = 0;
    VclTest::TearDown();
  }
  void Load(const TPhotoBackup& backup) { Load(backup.folder, backup.manifest); }
  void Load(const std::string& folder, const std::shared_ptr<const TManifestFile>& manifest) {
    ended_ = false;
    grid_->StartScan(folder, manifest);
    const auto hung = std::chrono::steady_clock::now() + kHungAfter;
    while (!ended_ && std::chrono::steady_clock::now() < hung) WaitAndPumpMainThreadQueue(10);
    ASSERT_TRUE(ended_) << "the scan of the photos never ended";
    Settle();
  }
  // Lets the thumbnail pool finish what it was asked for.
  void Settle() {
    const auto hung = std::chrono::steady_clock::now() + kHungAfter;
    while (grid_->PendingThumbnails() > 0 && std::chrono::steady_clock::now() < hung) {
      WaitAndPumpMainThreadQueue(10);
      Pump();
    }
    EXPECT_EQ(grid_->PendingThumbnails(), 0) << "the thumbnail pool never finished";
    Pump();
  }
  std::vector<TListItem*> Rows() {
    std::vector<TListItem*> rows;
    for (int i = 0; i < grid_->GetListView()->Items()->Count(); ++i) rows.push_back(grid_->GetListView()->Items()->Item(i));
    return rows;
  }
  std::set<std::string> Captions() {
    std::set<std::string> names;
    for (TListItem* item : Rows()) names.insert(item->Caption());
    return names;
  }
  TListItem* RowNamed(const std::string& name) {
    for (TListItem* item : Rows())
      if (item->Caption() == name) return item;
    return nullptr;
  }
  void Filter(int combo, const std::string& search) {
    grid_->skCombox->SetItemIndex(combo);
    grid_->skComboxChange(grid_->skCombox);
    grid_->editSearchMouseDown(grid_->editSearch);
    grid_->editSearch->SetText(search);
  }

  TForm* form_ = nullptr;
  TThumbnailGridPage* grid_ = nullptr;
  bool ended_ = false;
  int checks_ = 0;
};

class PhotosPageTest : public GridPageTest {
 protected:
  void SetUp() override {
    GridPageTest::SetUp();
    page_ = MakePage<TFrameRePhoto>();
  }
  TFrameRePhoto* page_ = nullptr;
};

const std::set<std::string> kDeleted = {"IMG_0004.JPG", "IMG_0005.JPG", "IMG_0006.JPG", "IMG_0012.JPG"};
const std::set<std::string> kExisting = {"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.PNG", "IMG_0007.JPG",
                                         "IMG_0011.JPG", "IMG_0101.JPG", "IMG_0201.JPG"};

TEST_F(PhotosPageTest, ListsExistingDeletedAndCacheOnlyPhotosDeletedFirst) {
  const TPhotoBackup backup(true);
  Load(backup);
  std::set<std::string> all = kDeleted;
  all.insert(kExisting.begin(), kExisting.end());
  EXPECT_EQ(Captions(), all);
  EXPECT_EQ(page_->GetItemCount(), static_cast<int>(all.size()));
  EXPECT_EQ(page_->GetDeletedCount(), static_cast<int>(kDeleted.size()));
  EXPECT_EQ(page_->GetCheckedCount(), static_cast<int>(all.size()));
  // Deleted photos come first in the grid.
  const std::vector<TListItem*> rows = Rows();
  for (std::size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(kDeleted.count(rows[i]->Caption()) == 1, i < kDeleted.size()) << rows[i]->Caption();
  EXPECT_FALSE(page_->pnlNoData->Visible());
}

TEST_F(PhotosPageTest, ThumbnailsOfEveryFirstScreenPhotoReachTheIconView) {
  const TPhotoBackup backup(true);
  Load(backup);
  EXPECT_EQ(page_->PendingThumbnails(), 0);
  // Every row (fewer than a first screen) has a picture of its own after the default one.
  std::set<int> indexes;
  for (TListItem* item : Rows()) {
    SCOPED_TRACE(item->Caption());
    EXPECT_GT(item->ImageIndex(), kNotCheckedTile);
    EXPECT_EQ(item->ImageIndex(), static_cast<TRePhoto*>(item->Data())->ImageIndex);
    indexes.insert(item->ImageIndex());
  }
  EXPECT_EQ(indexes.size(), Rows().size());
  auto* images = dynamic_cast<TImageList*>(page_->ImgListIco);
  ASSERT_NE(images, nullptr);
  // The default picture and the two tiles come first.
  EXPECT_EQ(images->Count(), static_cast<int>(Rows().size()) + kNotCheckedTile + 1);
  EXPECT_EQ(images->Width(), kThumbnailSize);
  // A filter keeps the thumbnails: no new pictures are decoded.
  Filter(1, "");
  Settle();
  EXPECT_EQ(images->Count(), static_cast<int>(indexes.size()) + kNotCheckedTile + 1);
  for (TListItem* item : Rows()) EXPECT_GT(item->ImageIndex(), 0) << item->Caption();
}

TEST_F(PhotosPageTest, DecodesPicturesAndRefusesWhatIsNoPicture) {
  const TPhotoBackup backup(true);
  Load(backup);
  const TRePhoto* live = nullptr;
  const TRePhoto* slot = nullptr;
  for (const auto& p : page_->PhotoFinder()->Items) {
    if (p->FileName == "IMG_0001.JPG") live = p.get();
    if (p->FileName == "IMG_0006.JPG") slot = p.get();
  }
  ASSERT_NE(live, nullptr);
  ASSERT_NE(slot, nullptr);
  const std::string slot_bytes(slot->Data.begin(), slot->Data.end());
  struct Case {
    const char* what;
    std::string file;
    std::string bytes;
    bool picture;
  } cases[] = {
      {"backup file", live->BackupFile, "", true},
      {"cache slot bitmap", "", slot_bytes, true},
      {"missing file", backup.folder + "00/0000000000000000000000000000000000000000", "", false},
      {"not a picture", "", "this is text, not a picture", false},
      {"cut picture", "", slot_bytes.substr(0, 40), false},
      {"nothing", "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TGPImage image = TThumbnailGridPage::DecodeThumbnail(c.file, c.bytes);
    EXPECT_EQ(image != nullptr, c.picture);
    if (image) {
      EXPECT_EQ(image->Width(), kThumbnailSize);
      EXPECT_EQ(image->Height(), kThumbnailSize);
    }
  }
}

// The camera roll of a current phone: every kind of picture it keeps is listed with a thumbnail of
// its own (a HEIC photo's from the phone's V2 thumbnail where there is one, else from the
// picture), those in Recently Deleted among the deleted; a HEIC photo cut short is listed, its
// thumbnail the plain picture that says it cannot be shown.
TEST_F(PhotosPageTest, EveryPictureOfACurrentPhoneShowsItsThumbnail) {
  const TPhotoBackup backup(true, 0, 0, 0, true);
  Load(backup);
  EXPECT_EQ(Captions(), (std::set<std::string>{"IMG_0001.HEIC", "IMG_0002.HEIC", "IMG_0003.PNG", "IMG_0004.JPG",
                                               "IMG_0005.GIF", "IMG_0006.jpeg", "IMG_0007.HEIC", "IMG_0008.HEIC",
                                               "IMG_0009.HIF", "IMG_0011.heif", "IMG_0012.HEIC"}));
  EXPECT_EQ(page_->GetDeletedCount(), 2);
  for (TListItem* item : Rows())
    EXPECT_EQ(item->ImageIndex() == kCannotBeShownTile, item->Caption() == "IMG_0012.HEIC") << item->Caption();
  for (TListItem* item : Rows()) EXPECT_GT(item->ImageIndex(), kDefaultTile) << item->Caption();
  // A HEIC photo shown by its V2 thumbnail is still shown by its own picture when that thumbnail
  // is no picture: the thumbnail is tried first.
  for (const auto& photo : page_->PhotoFinder()->Items) {
    if (photo->FileName != "IMG_0001.HEIC") continue;
    ASSERT_FALSE(photo->ThumbnailFile.empty());
    EXPECT_NE(TThumbnailGridPage::DecodeThumbnail(photo->ThumbnailFile, {}), nullptr);
    EXPECT_NE(TThumbnailGridPage::DecodeThumbnail(photo->BackupFile, {}), nullptr);
  }
}

// The camera roll of an iPhone on iOS 18 (HEIC photos of tiles with a gain map and a depth map,
// one cut and turned) with the hostile HEIC shapes among it: every photo of the phone shows its
// picture; every hostile
// file the photo check lists shows the picture that says it cannot be shown (but the two whose
// picture is honest), and stays listed to be saved as it is.
TEST_F(PhotosPageTest, AnIos18RollShowsEveryPhotoAndTheHostileShapesCannotBeShown) {
  const ScopedTempFolder dir;
  TBackupBuilder builder(dir.Path() + "backup", TManifestKind::ManifestDb);
  builder.Device().ProductVersion = "18.5";
  AddBasicContent(builder);
  AddCameraRoll(builder, Ios18CameraRollPlan(builder.ProductVersion()));
  std::map<std::string, std::string> hostile;  // file name -> shape
  int n = 0;
  for (const THostileHeic& file : MakeHostileHeics()) {
    const std::string name = "IMG_" + std::to_string(2000 + n++) + ".HEIC";
    hostile[name] = file.Name;
    builder.AddFile("CameraRollDomain", "Media/DCIM/100APPLE/" + name, std::string(file.Bytes.begin(), file.Bytes.end()));
  }
  builder.Write();
  auto manifest = std::make_shared<TManifestFile>();
  manifest->LoadFromManifestDb(builder.Folder() + "Manifest.db");
  Load(builder.Folder(), manifest);
  int phone = 0;
  std::set<std::string> listed;
  for (TListItem* item : Rows()) {
    const std::string caption = item->Caption();
    SCOPED_TRACE(caption);
    const auto shape = hostile.find(caption);
    if (shape == hostile.end()) {
      ++phone;
      EXPECT_GT(item->ImageIndex(), kNotCheckedTile) << "a photo of the phone shows its picture";
      continue;
    }
    listed.insert(shape->second);
    const bool honest = shape->second == "lying_exif" || shape->second == "thumbnail_declares_160x120_holds_8192";
    EXPECT_EQ(item->ImageIndex() > kNotCheckedTile, honest) << shape->second;
    EXPECT_NE(item->ImageIndex(), kDefaultTile) << shape->second;
  }
  EXPECT_EQ(phone, 7);
  // Files whose layout ('meta') is whole and describes pictures are photos, whatever their data.
  for (const char* shape : {"declares_65535_square", "grid_of_64_on_canvas_of_8192", "picture_declares_160x120_holds_8192",
                            "one_tile_named_10000_times", "noise_grid_40_by_40", "cut_mdat", "iloc_past_the_file"})
    EXPECT_EQ(listed.count(shape), 1u) << shape;
}

// A photo's thumbnail comes from the phone's own (V2) thumbnail of it where that fills the cell at
// the screen's scale, else from the photo itself.
TEST(PhotoThumbnail, ThePhonesThumbnailIsTakenWhereItFillsTheCell) {
  const ScopedTempFolder dir;
  const auto file = [&](const std::string& name, const std::string& bytes) {
    WriteStringToFile(dir.Path() + name, bytes);
    return dir.Path() + name;
  };
  const std::string heic = file("heic", MakePatternHeic(640, 480, 1, 320));
  const std::string junk = file("junk", "a photo's file that is no picture");
  const std::string large = file("large", MakePatternJpeg(256, 192, 2));
  const std::string small = file("small", MakePatternJpeg(32, 24, 3));
  struct Case {
    std::string photo, thumbnail;
    int scale;
    bool picture;
  } const cases[] = {
      {junk, large, 1, true},    // the phone's thumbnail, which fills the cell
      {junk, large, 2, false},   // too small for the cell at scale 2: the photo's (none)
      {junk, small, 1, false},
      {heic, small, 2, true},    // the photo's
      {heic, "", 1, true},
      {junk, junk, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ExtractFileName(c.photo) + " " + ExtractFileName(c.thumbnail) + " at " + std::to_string(c.scale));
    const TDecodedPicture shown =
        TFrameRePhoto::PhotoThumbnail(c.photo, c.thumbnail, nullptr, TThumbnailGridPage::ThumbnailRequest(c.scale));
    EXPECT_EQ(shown.Outcome == TPictureOutcome::Shown && shown.Image != nullptr, c.picture) << shown.Why;
  }
}

TEST(ThumbnailDecode, GiantFilesAreReadOnlyAsFarAsTheirFormatNeedsAndWithinTheBudget) {
  // Sparse giants in a photo's place: a file that does not begin as a picture costs a read of
  // its first bytes, one larger than a picture may be is not read at all, and a picture is read
  // only when what its decode holds fits the scan's budget (and gives it back afterwards).
  const ScopedTempFolder dir;
  const std::string jpeg = MakePatternJpeg(64, 48, 7);
  const std::string jpeg_head = jpeg.substr(0, 20);
  constexpr std::uint64_t kMB = 1 << 20;
  struct Case {
    const char* what;
    std::uint64_t size;
    std::string head;
    std::uint64_t budget;
    bool picture;
    bool spent;
  } cases[] = {
      {"250 MB of zeros", 250 * kMB, "", 1 * kMB, false, false},
      {"250 MB of text", 250 * kMB, "not a picture at all", 1 * kMB, false, false},
      {"a picture head and 60 MB of holes", 60 * kMB, jpeg_head, 64 * kMB, false, true},
      {"a picture head and 70 MB of holes", 70 * kMB, jpeg_head, 1024 * kMB, false, false},
      {"a picture head and 300 MB of holes", 300 * kMB, jpeg_head, 1024 * kMB, false, false},
      {"a whole picture", jpeg.size(), jpeg, 64 * kMB, true, false},
      {"a whole picture past a spent budget", jpeg.size(), jpeg, 3 * jpeg.size() - 1, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.Path() + "giant.jpg";
    MakeSparseFile(path, c.size, {{0, c.head}});
    auto budget = std::make_shared<TScanBudget>(c.budget);
    TBudgetAccount account(budget, "Photos");
    const TGPImage image = TThumbnailGridPage::DecodeThumbnail(path, {}, &account);
    EXPECT_EQ(image != nullptr, c.picture);
    EXPECT_EQ(account.Spent(), c.spent);
    EXPECT_LE(budget->Peak(), c.budget);
    EXPECT_EQ(budget->Used(), 0u) << "a decode gives back what it took";
  }
}

TEST_F(PhotosPageTest, FilterAndSearchIgnoreCase) {
  const TPhotoBackup backup(true);
  Load(backup);
  struct Case {
    int combo;
    std::string search;
    std::set<std::string> names;
  } cases[] = {
      {1, "", kDeleted},
      {2, "", kExisting},
      {0, "img_000",
       {"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.PNG", "IMG_0004.JPG", "IMG_0005.JPG", "IMG_0006.JPG", "IMG_0007.JPG"}},
      {1, ".jpg", kDeleted},
      {2, "png", {"IMG_0003.PNG"}},
      {0, "nothing like it", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.combo) + " '" + c.search + "'");
    Filter(c.combo, c.search);
    EXPECT_EQ(Captions(), c.names);
    EXPECT_EQ(page_->pnlNoData->Visible(), c.names.empty());
  }
}

TEST_F(PhotosPageTest, AClickOnPictureOrCaptionTogglesTheCheckMarkAndTheGapBesideDoesNot) {
  const TPhotoBackup backup(true);
  Load(backup);
  // A deleted photo's cell (they come first) and an existing one's.
  for (TListItem* item : {Rows().front(), Rows()[kDeleted.size()]}) {
    SCOPED_TRACE(item->Caption());
    const auto* photo = static_cast<const TRePhoto*>(item->Data());
    ASSERT_GT(photo->ImageIndex, 0) << "the photo has no thumbnail";
    const TRect icon = item->DisplayRect(drIcon);
    const TRect label = item->DisplayRect(drLabel);
    const TRect cell = item->DisplayRect(drBounds);
    ASSERT_GT(icon.Left, cell.Left + 2) << "the cell is no wider than its picture";
    struct Case {
      const char* where;
      TPoint point;
      bool toggles;
    } cases[] = {
        {"picture", {icon.Left + 50, icon.Top + 50}, true},
        {"caption", {icon.Left + 50, label.Top + 3}, true},
        {"gap beside the picture", {cell.Left + 1, icon.Top + 50}, false},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.where);
      const bool before = GetItemChecked(item);
      const int checks = checks_;
      page_->lvMouseDown(c.point.X, c.point.Y);
      Pump();
      EXPECT_EQ(GetItemChecked(item), c.toggles ? !before : before);
      EXPECT_EQ(photo->Checked, GetItemChecked(item));
      EXPECT_EQ(checks_, checks + (c.toggles ? 1 : 0));
      // The cell keeps its own thumbnail whatever its check mark.
      EXPECT_EQ(item->ImageIndex(), photo->ImageIndex);
    }
  }
}

// A double click on a picture is two presses, each toggling the check as a click does (the
// photo opens meanwhile, through a stand-in opener): the mark, the photo's flag and the page's
// count agree after it, and each toggle was told to the results page.
TEST_F(PhotosPageTest, ADoubleClickOnAPictureTogglesTwiceInSight) {
  const TPhotoBackup backup(true);
  Load(backup);
  const ScopedTempFolder bin;
  WriteRecorder(bin.Path() + "xdg-open", bin.Path() + "opened.txt");
  const ScopedEnv path("PATH", bin.Path());
  TListItem* item = Rows().front();
  const TRect icon = item->DisplayRect(drIcon);
  const int checked = page_->GetCheckedCount();
  const bool before = GetItemChecked(item);
  const int checks = checks_;
  // As the system delivers them: each release waits in the queue, where the control's own
  // button loop finds it; the second press comes as the double click.
  const HWND list = page_->GetListView()->Handle();
  const LPARAM at = MAKELPARAM(icon.Left + 50, icon.Top + 50);
  for (UINT press : {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}) {
    PostMessage(list, WM_LBUTTONUP, 0, at);
    SendMessage(list, press, MK_LBUTTON, at);
    Pump();
  }
  EXPECT_EQ(GetItemChecked(item), before) << "checked on the first press, back on the second";
  EXPECT_EQ(static_cast<TRePhoto*>(item->Data())->Checked, GetItemChecked(item));
  EXPECT_EQ(page_->GetCheckedCount(), checked);
  EXPECT_EQ(checks_, checks + 2);
}

TEST_F(PhotosPageTest, PreviewCopiesLandInThePagesPrivateFolderAndGoWithThePage) {
  const TPhotoBackup backup(true);
  Load(backup);
  const std::map<std::string, bool> which = {{"IMG_0001.JPG", true}, {"IMG_0012.JPG", true}, {"IMG_0006.JPG", false}};
  std::set<std::string> paths;
  for (const auto& [name, from_file] : which) {
    SCOPED_TRACE(name);
    TListItem* row = RowNamed(name);
    const auto* photo = static_cast<const TRePhoto*>(row->Data());
    const std::string path = page_->MakePreview(*row);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.rfind(PrivateTempDir(), 0), 0u) << path;
    EXPECT_EQ(ExtractFileName(path), name);
    const std::string expected = from_file ? ReadFileToString(photo->BackupFile)
                                           : std::string(photo->Data.begin(), photo->Data.end());
    EXPECT_EQ(ReadFileToString(path), expected);
    // A second look makes a second copy; the first is not written over.
    const std::string again = page_->MakePreview(*row);
    EXPECT_NE(again, path);
    paths.insert(path);
    paths.insert(again);
  }
  const std::string folder = page_->PreviewFolder();
  ASSERT_FALSE(folder.empty());
  page_->Free();
  page_ = nullptr;
  EXPECT_FALSE(PathExists(ExcludeTrailingPathDelimiter(folder)));
  for (const std::string& path : paths) EXPECT_FALSE(PathExists(path)) << path;
}

TEST_F(PhotosPageTest, AStopDuringThePhotoCheckKeepsEveryPhotoFoundAndSaysWhichWereNotChecked) {
  const TPhotoBackup backup(true, 0, 2);
  // Checked to its end, the check drops the two files that are no picture.
  Load(backup);
  EXPECT_EQ(Captions().count("IMG_0910.JPG"), 0u);
  const std::set<std::string> pictures = Captions();
  for (TListItem* item : Rows()) EXPECT_FALSE(static_cast<TRePhoto*>(item->Data())->NotChecked) << item->Caption();

  // The results page holds the load while it asks whether to stop: the check waits at its first
  // photo; then the stop comes.
  page_->HoldFill(true);
  ended_ = false;
  page_->StartScan(backup.folder, backup.manifest);
  const auto hung = std::chrono::steady_clock::now() + kHungAfter;
  while (page_->GetProgress() < 50 && std::chrono::steady_clock::now() < hung) WaitAndPumpMainThreadQueue(10);
  // The photos are the page's before the check: the stop finds them.
  while (page_->PhotoFinder()->GetCount() != static_cast<int>(pictures.size()) + 2 &&
         std::chrono::steady_clock::now() < hung)
    WaitAndPumpMainThreadQueue(10);
  ScanAbortFlag = 1;
  page_->StopLoad();
  page_->HoldFill(false);
  // Every photo found is listed at once, none checked: those that are no picture too, since
  // nothing said so before the stop; each says it was not checked, and none is decoded.
  std::set<std::string> all = pictures;
  all.insert({"IMG_0910.JPG", "IMG_0911.JPG"});
  EXPECT_EQ(Captions(), all);
  EXPECT_EQ(page_->GetItemCount(), static_cast<int>(all.size()));
  for (TListItem* item : Rows()) {
    EXPECT_TRUE(static_cast<TRePhoto*>(item->Data())->NotChecked) << item->Caption();
    EXPECT_EQ(item->ImageIndex(), kNotCheckedTile) << item->Caption();
  }
  EXPECT_EQ(page_->RequestedThumbnails(), 0);
  // The load ends without a row more.
  while (page_->GetProgress() < 100 && std::chrono::steady_clock::now() < hung) WaitAndPumpMainThreadQueue(10);
  ASSERT_EQ(page_->GetProgress(), 100);
  Pump();
  EXPECT_EQ(Captions(), all);
  EXPECT_FALSE(ended_) << "a stopped load is not ended again";
}

TEST_F(PhotosPageTest, ExportCopiesTheCheckedPhotosIntoPhotos) {
  const TPhotoBackup backup(true);
  Load(backup);
  // Two photos unchecked.
  for (const char* name : {"IMG_0002.JPG", "IMG_0006.JPG"}) {
    TListItem* item = RowNamed(name);
    const TRect icon = item->DisplayRect(drIcon);
    page_->lvMouseDown(icon.Left + 10, icon.Top + 10);
    ASSERT_FALSE(GetItemChecked(item)) << name;
  }
  const ScopedTempFolder out;
  EXPECT_EQ(page_->ExportTo(out.Path()), 0);
  std::set<std::string> expected = kDeleted;
  expected.insert(kExisting.begin(), kExisting.end());
  expected.erase("IMG_0002.JPG");
  expected.erase("IMG_0006.JPG");
  EXPECT_EQ(FilesIn(out.Path() + "Photos"), expected);
  const auto* live = static_cast<const TRePhoto*>(RowNamed("IMG_0001.JPG")->Data());
  EXPECT_EQ(ReadFileToString(out.Path() + "Photos/IMG_0001.JPG"), ReadFileToString(live->BackupFile));
  // Check marks survive a filter.
  Filter(2, "");
  Filter(0, "");
  EXPECT_FALSE(GetItemChecked(RowNamed("IMG_0002.JPG")));
}

TEST_F(PhotosPageTest, ABackupWithoutPhotosShowsTheNoDataText) {
  const TPhotoBackup backup(false);
  Load(backup);
  EXPECT_EQ(page_->GetItemCount(), 0);
  EXPECT_TRUE(page_->pnlNoData->Visible());
  EXPECT_EQ(page_->lblNoData->Caption(), "No Photos Found");
}

// A picture of the page for a look by eye: written only when TOVALIN_LOOK_DIR names a folder.
TEST_F(PhotosPageTest, PictureOfThePage) {
  const char* dir = std::getenv("TOVALIN_LOOK_DIR");
  if (dir == nullptr || *dir == '\0') GTEST_SKIP() << "TOVALIN_LOOK_DIR not set";
  const TPhotoBackup backup(true);
  Load(backup);
  RowNamed("IMG_0002.JPG")->SetSelected(true);
  for (int i = 0; i < 20; ++i) {
    WaitAndPumpMainThreadQueue(5);
    Pump();
  }
  SaveWindowToPng(form_->Handle(), std::string(dir) + "/photos_page.png");
}

// ---- Videos -------------------------------------------------------------------------------------

class VideosPageTest : public GridPageTest {
 protected:
  void SetUp() override {
    GridPageTest::SetUp();
    page_ = MakePage<TFrameVideo>();
  }
  TReVideo* VideoNamed(const std::string& name) {
    TListItem* item = RowNamed(name);
    return item == nullptr ? nullptr : static_cast<TReVideo*>(item->Data());
  }
  TFrameVideo* page_ = nullptr;
};

TEST_F(VideosPageTest, ListsTheCameraRollVideosDeletedFirstEachWithAPicture) {
  const TPhotoBackup backup(true);
  Load(backup);
  // The video among the message attachments is not the camera roll's.
  EXPECT_EQ(Captions(), (std::set<std::string>{"IMG_0008.MOV", "IMG_0009.MOV", "IMG_0010.MP4", "trip.m4v"}));
  EXPECT_EQ(page_->GetDeletedCount(), 1);
  EXPECT_EQ(Rows().front()->Caption(), "IMG_0009.MOV");
  // Stills come from the thumbnail files (IMG_0008, IMG_0009) and from the library (the others).
  for (TListItem* item : Rows()) EXPECT_GT(item->ImageIndex(), kNotCheckedTile) << item->Caption();
  EXPECT_TRUE(VideoNamed("IMG_0008.MOV")->HasThumbnail);
  EXPECT_FALSE(VideoNamed("IMG_0010.MP4")->HasThumbnail);
  EXPECT_EQ(page_->ImgListIco->Count(), kNotCheckedTile + 1 + 4);
  // A thumbnail file of the backup is read, never removed.
  EXPECT_TRUE(FileExists(VideoNamed("IMG_0008.MOV")->ThumbnailFile));
}

// A Live Photo's movie says whose it is under its still, after its name (so a caption cut to its
// cell still shows the name, which tells the movies apart), is found by that, and is deleted with
// its picture; it is saved under its own name.
TEST_F(VideosPageTest, ALivePhotosMovieIsNamedAsTheLivePhotos) {
  const TPhotoBackup backup(true, 0, 0, 0, true);
  Load(backup);
  EXPECT_EQ(Captions(), (std::set<std::string>{"IMG_0001.MOV · Live Photo", "IMG_0007.MOV · Live Photo",
                                               "IMG_0010.MOV", "trip.m4v"}));
  EXPECT_EQ(Rows().front()->Caption(), "IMG_0007.MOV · Live Photo");
  EXPECT_EQ(page_->GetDeletedCount(), 1);
  Filter(0, "live photo");
  EXPECT_EQ(Captions(), (std::set<std::string>{"IMG_0001.MOV · Live Photo", "IMG_0007.MOV · Live Photo"}));
  EXPECT_EQ(VideoNamed("IMG_0001.MOV · Live Photo")->FileName, "IMG_0001.MOV");
}

// A phone held upright stores its movies on their side, with a display matrix that turns them
// upright: the video's picture and a Live Photo's movie's picture stand upright (the generator's
// red quarter top left, green top right, blue bottom left, yellow bottom right, in the square cut
// out of their middle) at the screen's scale and at twice it.
TEST_F(VideosPageTest, PortraitMoviesArePicturedUprightAtEveryScale) {
  const TPhotoBackup backup(true, 0, 0, 0, true);
  Load(backup);
  const auto colour_at = [](const TGPImage& image, double fx, double fy) {
    const int x = static_cast<int>(fx * image->PixelWidth()), y = static_cast<int>(fy * image->PixelHeight());
    const std::uint32_t argb = image->ScanLine(y)[x];
    return std::array<int, 3>{int(argb >> 16 & 0xFF), int(argb >> 8 & 0xFF), int(argb & 0xFF)};
  };
  const auto near = [](const std::array<int, 3>& got, std::array<int, 3> wanted) {
    for (int i = 0; i < 3; ++i)
      if (std::abs(got[i] - wanted[i]) > 60) return false;
    return true;
  };
  for (const char* name : {"IMG_0010.MOV", "IMG_0001.MOV · Live Photo"}) {
    const TReVideo* video = VideoNamed(name);
    ASSERT_NE(video, nullptr) << name;
    for (const int scale : {1, 2}) {
      SCOPED_TRACE(std::string(name) + " at scale " + std::to_string(scale));
      const TGPImage image = TFrameVideo::VideoThumbnail("", video->BackupFile, video->FileName, nullptr, scale);
      ASSERT_NE(image, nullptr);
      EXPECT_EQ(image->Width(), kThumbnailSize);
      EXPECT_EQ(image->PixelHeight(), scale * kThumbnailSize);
      EXPECT_TRUE(near(colour_at(image, 0.25, 0.25), {255, 0, 0})) << "top left";
      EXPECT_TRUE(near(colour_at(image, 0.75, 0.25), {0, 255, 0})) << "top right";
      EXPECT_TRUE(near(colour_at(image, 0.25, 0.75), {0, 0, 255})) << "bottom left";
      EXPECT_TRUE(near(colour_at(image, 0.75, 0.75), {255, 255, 0})) << "bottom right";
    }
  }
}

TEST_F(VideosPageTest, AMovieWhoseTablesLieIsListedWithAStillOrThePictureThatSaysItCannotBeShown) {
  const TPhotoBackup backup(true, 0, 0, 2);
  Load(backup);
  for (const char* name : {"IMG_0950.MOV", "IMG_0951.MOV"}) {
    TListItem* row = RowNamed(name);
    ASSERT_NE(row, nullptr) << name;
    // Asked for and answered: a still of a frame it holds, or the plain picture.
    EXPECT_GT(row->ImageIndex(), kDefaultTile) << name;
  }
  EXPECT_EQ(page_->PendingThumbnails(), 0);
}

TEST_F(VideosPageTest, StillsAreCutOnlyOutOfTheVideoKindsByExtension) {
  struct Case {
    const char* name;
    const char* demuxer;
  } cases[] = {{"a.mp4", "mp4"}, {"B.MP4", "mp4"}, {"c.Mov", "mov"}, {"d.M4V", "m4v"},
               {"e.avi", ""},    {"mp4", ""},      {"f.mp4.txt", ""}, {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(VideoDemuxerName(c.name), c.demuxer) << c.name;

  const TPhotoBackup backup(true);
  Load(backup);
  const std::string clip = VideoNamed("IMG_0010.MP4")->BackupFile;
  struct Still {
    const char* name;
    std::string file;
    bool picture;
  } stills[] = {
      {"IMG_0010.MP4", clip, true},
      {"IMG_0010.mp4", clip, true},
      {"IMG_0010.avi", clip, false},                        // another extension: the default picture
      {"IMG_0010.MP4", backup.folder + "Manifest.db", false},  // no video
      {"IMG_0010.MP4", backup.folder + "missing", false},
  };
  for (const Still& c : stills) {
    SCOPED_TRACE(std::string(c.name) + " " + c.file);
    const TGPImage image = TFrameVideo::VideoThumbnail("", c.file, c.name);
    EXPECT_EQ(image != nullptr, c.picture);
    if (image) EXPECT_EQ(image->Width(), kThumbnailSize);
  }
}

TEST_F(VideosPageTest, AStillIsCutOnlyWhenWhatItMayHoldFitsTheBudget) {
  // Cutting a still may hold the largest frame the library takes, several times over: that is
  // charged while the cut runs, then the still while it is decoded, and all is given back. A
  // budget that cannot give it leaves the video without a picture and its category stopped; a
  // thumbnail file of the backup is decoded within the same budget.
  const TPhotoBackup backup(true);
  Load(backup);
  const std::string clip = VideoNamed("IMG_0010.MP4")->BackupFile;
  const std::string thumbnail = VideoNamed("IMG_0008.MOV")->ThumbnailFile;
  struct Case {
    const char* what;
    std::string thumbnail;
    std::uint64_t limit;
    bool picture;
  } cases[] = {
      {"a cut within the budget", "", kStillDecodeBytes + (64 << 20), true},
      {"a cut one byte past it", "", kStillDecodeBytes - 1, false},
      {"a thumbnail file", thumbnail, 64 << 20, true},
      {"a thumbnail file past a spent budget", thumbnail, 16, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto budget = std::make_shared<TScanBudget>(c.limit);
    TBudgetAccount account(budget, "Videos");
    const TGPImage image = TFrameVideo::VideoThumbnail(c.thumbnail, clip, "IMG_0010.MP4", &account);
    EXPECT_EQ(image != nullptr, c.picture);
    EXPECT_EQ(account.Spent(), !c.picture);
    EXPECT_LE(budget->Peak(), c.limit);
    if (c.picture && c.thumbnail.empty()) EXPECT_GE(budget->Peak(), kStillDecodeBytes);
    EXPECT_EQ(budget->Used(), 0u);
  }
  // The message page's stills are cut the same way.
  auto budget = std::make_shared<TScanBudget>(kStillDecodeBytes - 1);
  TBudgetAccount account(budget, "Messages");
  EXPECT_EQ(CutVideoStill(clip, "mp4", &account), "");
  EXPECT_TRUE(account.Spent());
  EXPECT_NE(CutVideoStill(clip, "mp4"), "");
}

TEST_F(VideosPageTest, OnlyAPressOnTheCaptionTogglesTheCheckMark) {
  const TPhotoBackup backup(true);
  Load(backup);
  TListItem* item = Rows().front();
  const TRect icon = item->DisplayRect(drIcon);
  const TRect label = item->DisplayRect(drLabel);
  const TRect cell = item->DisplayRect(drBounds);
  struct Case {
    const char* where;
    TPoint point;
    bool toggles;
  } cases[] = {
      {"picture", {icon.Left + 50, icon.Top + 50}, false},
      {"picture's corner", {icon.Left + 2, icon.Top + 2}, false},
      {"caption", {icon.Left + 50, label.Top + 3}, true},
      {"check box beside the caption", {icon.Left + 4, label.Top + 8}, true},
      {"gap beside the picture", {cell.Left + 1, icon.Top + 50}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    const bool before = GetItemChecked(item);
    const int checks = checks_;
    page_->lvMouseDown(c.point.X, c.point.Y);
    EXPECT_EQ(GetItemChecked(item), c.toggles ? !before : before);
    EXPECT_EQ(static_cast<TReVideo*>(item->Data())->Checked, GetItemChecked(item));
    EXPECT_EQ(checks_, checks + (c.toggles ? 1 : 0));
  }
}

TEST_F(VideosPageTest, EveryStillIsAskedForOnceWhenTheGridFillsAndNeverWhileFilteringOrDrawing) {
  const TPhotoBackup backup(true, kFirstThumbnails + 2);
  Load(backup);
  const int videos = page_->GetItemCount();
  ASSERT_GT(videos, kFirstThumbnails);
  // Every row is asked for at once, also those that no cell has shown yet.
  EXPECT_EQ(page_->RequestedThumbnails(), videos);
  for (TListItem* item : Rows()) EXPECT_GT(item->ImageIndex(), 0) << item->Caption();
  // Filtering and drawing the rows again ask for nothing more.
  Filter(1, "");
  Pump();
  Filter(0, "clip_10");
  Pump();
  Filter(0, "");
  Settle();
  EXPECT_EQ(page_->RequestedThumbnails(), videos);
  EXPECT_EQ(page_->PendingThumbnails(), 0);
  EXPECT_EQ(static_cast<int>(Rows().size()), videos);
  for (TListItem* item : Rows()) EXPECT_GT(item->ImageIndex(), 0) << item->Caption();
}

TEST_F(VideosPageTest, ExportAndPreviewCopyTheVideoFile) {
  const TPhotoBackup backup(true);
  Load(backup);
  TListItem* item = RowNamed("trip.m4v");
  const TRect icon = item->DisplayRect(drIcon);
  page_->lvMouseDown(icon.Left + 50, item->DisplayRect(drLabel).Top + 3);
  ASSERT_FALSE(GetItemChecked(item));
  const ScopedTempFolder out;
  EXPECT_EQ(page_->ExportTo(out.Path()), 0);
  EXPECT_EQ(FilesIn(out.Path() + "Videos"), (std::set<std::string>{"IMG_0008.MOV", "IMG_0009.MOV", "IMG_0010.MP4"}));
  TReVideo* video = VideoNamed("IMG_0010.MP4");
  EXPECT_EQ(ReadFileToString(out.Path() + "Videos/IMG_0010.MP4"), ReadFileToString(video->BackupFile));
  const std::string preview = page_->MakePreview(*RowNamed("IMG_0010.MP4"));
  ASSERT_FALSE(preview.empty());
  EXPECT_EQ(preview.rfind(PrivateTempDir(), 0), 0u) << preview;
  EXPECT_EQ(ReadFileToString(preview), ReadFileToString(video->BackupFile));
}

TEST_F(VideosPageTest, PictureOfThePage) {
  const char* dir = std::getenv("TOVALIN_LOOK_DIR");
  if (dir == nullptr || *dir == '\0') GTEST_SKIP() << "TOVALIN_LOOK_DIR not set";
  const TPhotoBackup backup(true);
  Load(backup);
  for (int i = 0; i < 20; ++i) {
    WaitAndPumpMainThreadQueue(5);
    Pump();
  }
  SaveWindowToPng(form_->Handle(), std::string(dir) + "/videos_page.png");
}

// ---- On a screen with a scale factor ----------------------------------------------------------

// The pages on a headless screen of scale 2 (as under GDK_SCALE=2). The screen's scale is chosen
// before anything is drawn in the process: ctest runs each test in a process of its own; a run
// of the whole program that drew at scale 1 first skips these.
template <class Page>
class ScaledGridPageTest : public GridPageTest {
 protected:
  void SetUp() override {
    const bool scaled = UseScaledHeadlessScreen(2);
    GridPageTest::SetUp();
    if (!scaled) GTEST_SKIP() << "this process drew on a screen of scale 1 already";
    page_ = MakePage<Page>();
  }
  // Every thumbnail of the image list, default picture and decoded ones: 100 x 100 logical
  // pixels held at the screen's resolution, and (where it has edges at all) not made of blocks
  // of 2 x 2 equal pixels, as a picture decoded at 100 x 100 and doubled would be. Answers how
  // many of the decoded thumbnails have edges.
  int ExpectThumbnailsAtTheScreensResolution() {
    int with_edges = 0;
    for (int i = 0; i < page_->ImgListIco->Count(); ++i) {
      SCOPED_TRACE("thumbnail " + std::to_string(i));
      TBitmap picture;
      page_->ImgListIco->GetBitmap(i, &picture);
      EXPECT_EQ(picture.Width(), kThumbnailSize);
      EXPECT_EQ(picture.Scale(), 2);
      if (picture.Scale() != 2) continue;
      const TSharpEdges found = SharpEdgesOf(picture);
      if (i == 0 || found.edges == 0) continue;
      ++with_edges;
      EXPECT_GT(found.sharp, found.edges / 8)
          << "the thumbnail is doubled: " << found.sharp << " of " << found.edges << " edges sharp";
    }
    return with_edges;
  }
  Page* page_ = nullptr;
};

using ScaledPhotosPageTest = ScaledGridPageTest<TFrameRePhoto>;
using ScaledVideosPageTest = ScaledGridPageTest<TFrameVideo>;

TEST_F(ScaledPhotosPageTest, ThumbnailsAreDecodedAtTheScreensResolution) {
  const TPhotoBackup backup(true);
  Load(backup);
  ASSERT_EQ(page_->ImgListIco->Count(), static_cast<int>(Rows().size()) + kNotCheckedTile + 1);
  // The generated photos are patterns: most of them have edges to look at.
  EXPECT_GE(ExpectThumbnailsAtTheScreensResolution(), static_cast<int>(Rows().size()) / 2);
  // The decode asked for any thread gives the scale it is asked for.
  const TRePhoto* photo = nullptr;
  for (TListItem* item : Rows())
    if (const auto* p = static_cast<const TRePhoto*>(item->Data()); !p->Deleted) photo = p;
  ASSERT_NE(photo, nullptr);
  for (const int scale : {1, 2, 3}) {
    const TGPImage image = TThumbnailGridPage::DecodeThumbnail(photo->BackupFile, {}, nullptr, scale);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Width(), kThumbnailSize);
    EXPECT_EQ(image->PixelWidth(), scale * kThumbnailSize);
  }
}

TEST_F(ScaledVideosPageTest, StillsAndThumbnailFilesAreDecodedAtTheScreensResolution) {
  const TPhotoBackup backup(true);
  Load(backup);
  ASSERT_EQ(page_->ImgListIco->Count(), kNotCheckedTile + 1 + 4);
  // The stills cut out of the clips are one colour each; the thumbnail files have edges.
  EXPECT_GE(ExpectThumbnailsAtTheScreensResolution(), 2);
}

}  // namespace
