// The photos and contacts of a current phone as a user meets them: a backup of iOS 14 whose photo
// library keeps its assets in ZASSET (photos and a video in Recently Deleted), whose manifest lists
// camera-roll photos the backup's folder lacks, and whose address book keeps older versions of
// changed persons in its free space. The walk scans it, reads the message that names the missing
// files, looks at the Photos page (all, then only the deleted) and the Contacts page, recovers
// everything to a folder and reads what was saved: the deleted photos among the files, each
// changed person once in Contacts.html. A second walk looks at contacts whose 110 pictures claim
// 24 MB each: the program stays small, and a card says its picture is too large to show.
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "tests/e2e/walk_support.h"
#include "tests/support/test_support.h"
#include "tools/fixturegen/personal_schemas.h"
#include "tools/fixturegen/schemas.h"

namespace {

// The results page's category labels in the left column.
constexpr int kContactsLabelY = 289;
constexpr int kNotesLabelY = 419;
constexpr int kMessageOkX = 585, kMessageOkY = 392;
// The page's filter drop-down (its face, then the row "Only show the deleted" of its list) and the
// area of its thumbnails.
constexpr int kFilterX = 300, kFilterY = 105, kOnlyDeletedY = 145;
constexpr int kGridLeft = 232, kGridTop = 180, kGridWidth = 640, kGridHeight = 300;
constexpr char kUdid[] = "00aa11bb22cc33dd44ee55ff66778899aabbccdd";
// Camera-roll photos the manifest lists that the backup's folder lacks.
constexpr int kMissingPhotos = 5;

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

class PhotosContactsWalk : public ProgramWalk {
 protected:
  // The organisations of the changed persons (each names its person by its marker).
  std::vector<std::string> changed_;

  void MakeBackup() {
    const std::string work = dir_.Path() + "fixtures/";
    ForceDirectories(work);
    const TFixtureBuild book = WriteFixtureDatabase("addressbook-updated", work + "AddressBook.sqlitedb");
    for (const TFixtureRow& row : book.rows)
      if (!row.deleted && FixturePersonUpdated(row.number))
        changed_.push_back(FixturePersonOrganization(row.number, row.marker));
    ASSERT_FALSE(changed_.empty());
    ASSERT_EQ(RunProgram({TestBinDir() + "makebackup", "--folder", BackupFolder() + kUdid, "--version", "14.3",
                          "--name", "Walk iPhone", "--missing-photos", std::to_string(kMissingPhotos), "--file",
                          "HomeDomain", "Library/AddressBook/AddressBook.sqlitedb", work + "AddressBook.sqlitedb"}),
              0);
    ForceDirectories(SettingsFolder());
    WriteStringToFile(SettingsFolder() + "Main.ini", "[Recover]\r\nPath=" + dir_.Path() + "recovered\r\n");
  }

  // Shows a category's page from its label in the left column. The results may show it already
  // (the first category with records): its row is then marked before the click, so the row of
  // Notes, a page the walks never show, gives the colour of an unmarked row.
  void ShowPage(TServerInput& input, int label_y) {
    const unsigned unmarked = PixelAt(150, kNotesLabelY);
    input.Click(61, label_y);
    ASSERT_TRUE(WaitFor([&] { return PixelAt(150, label_y) != unmarked; }, "the page's row marked"));
    input.Move(400, 10);
  }

  // The files of the recovery's folder whose names end so.
  std::map<std::string, std::string> Recovered(const std::string& ending) {
    std::map<std::string, std::string> found;
    for (const auto& [path, bytes] : FolderContent(dir_.Path() + "recovered/"))
      if (path.ends_with(ending)) found[path] = bytes;
    return found;
  }
};

TEST_F(PhotosContactsWalk, DeletedPhotosOfZAssetMissingFilesSaidAndContactsOnce) {
  device_root_ = dir_.Path() + "no_device/";
  ForceDirectories(device_root_);
  MakeBackup();
  if (HasFatalFailure()) return;
  StartProgram();
  TServerInput input(xvfb_.Display(), WindowLeft(), WindowTop(), scale_);
  ASSERT_TRUE(input.Open());
  ScanFromTheBackupList(input);
  if (HasFatalFailure()) return;

  // The message after the scan names the photos the folder lacks; answered by keyboard.
  const std::string log = AnswerTheScanNotice(input, "photos_contacts_missing_files_named");
  if (HasFailure()) return;
  EXPECT_NE(log.find("Photos: " + std::to_string(kMissingPhotos) +
                     " files listed by the backup are missing from its folder."),
            std::string::npos)
      << log;
  // The library of iOS 14 is read whole: no category read in part, none unread.
  EXPECT_NE(log.find(", 0 categories unread, 0 damaged, 0 past the scan's budget, 0 read in part"), std::string::npos)
      << log;

  // Photos: those there are listed, the trashed ones among them deleted.
  const int photos = NumberAfter(log, "Loaded FrameRePhoto: ", true);
  const int deleted_photos = NumberAfter(log, "Loaded FrameRePhoto: " + std::to_string(photos) + " rows, ", true);
  EXPECT_GT(photos, 0) << log;
  EXPECT_EQ(deleted_photos, 4) << log;  // two trashed with their files, one from its thumbnail, one cache slot
  EXPECT_EQ(
      NumberAfter(
          log, "Loaded FrameVideo: " + std::to_string(NumberAfter(log, "Loaded FrameVideo: ", true)) + " rows, ", true),
      1)
      << log;
  // The results page opens on the photos, the first category with records.
  SteadyShot("photos_contacts_photos_page");
  // "Only show the deleted" from the filter's drop-down: the list changes to the deleted photos.
  const std::vector<unsigned> all = PixelsIn(kGridLeft, kGridTop, kGridWidth, kGridHeight);
  const std::vector<unsigned> closed = PixelsIn(kFilterX - 75, kFilterY + 14, 180, 60);
  input.Click(kFilterX, kFilterY);
  EXPECT_TRUE(WaitFor([&] { return PixelsIn(kFilterX - 75, kFilterY + 14, 180, 60) != closed; }, "the filter's list"));
  Shot("photos_contacts_filter_list");
  input.Click(kFilterX, kOnlyDeletedY);
  EXPECT_TRUE(WaitFor([&] { return PixelsIn(kGridLeft, kGridTop, kGridWidth, kGridHeight) != all; },
                      "the page to show only the deleted photos"));
  input.Move(400, 10);
  SteadyShot("photos_contacts_only_deleted");

  // Contacts: no changed person is listed twice.
  ShowPage(input, kContactsLabelY);
  if (HasFatalFailure()) return;
  SteadyShot("photos_contacts_contacts_page");

  // Everything recovered to the folder.
  Recover(input, kToPcX, kToPcY);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(WaitForLog("recovery end.")) << Log().substr(log_start_);
  EXPECT_TRUE(WaitForButton(kMessageOkX, kMessageOkY - 12)) << Log().substr(log_start_);
  Shot("photos_contacts_recovered");
  input.Click(kMessageOkX, kMessageOkY);
  EXPECT_TRUE(WaitFor([&] { return !ButtonShows(kMessageOkX, kMessageOkY - 12); }, "the message closing"));

  // The photos the page shows (only the deleted ones) are saved, the video trashed among the
  // others; the missing ones are not made up.
  std::set<std::string> names;
  for (const auto& [path, bytes] : FolderContent(dir_.Path() + "recovered/"))
    names.insert(std::filesystem::path(path).filename().string());
  for (const char* name : {"IMG_0004.JPG", "IMG_0005.JPG", "IMG_0012.JPG", "IMG_0006.JPG", "IMG_0009.MOV", "IMG_0008.MOV"})
    EXPECT_EQ(names.count(name), 1u) << name;
  for (const char* name : {"IMG_0001.JPG", "IMG_1000.JPG"}) EXPECT_EQ(names.count(name), 0u) << name;

  const auto contacts = Recovered("/Contacts.html");
  ASSERT_EQ(contacts.size(), 1u) << "no Contacts.html";
  const std::string& html = contacts.begin()->second;
  WriteStringToFile(TestBinDir() + "../e2e_shots/photos_contacts_Contacts.html", html);
  for (const std::string& organization : changed_) EXPECT_EQ(Count(html, organization), 1) << organization;
}

TEST_F(PhotosContactsWalk, ContactPicturesThatClaimGigabytesAreSaidTooLargeAndNeverHeld) {
  device_root_ = dir_.Path() + "no_device/";
  ForceDirectories(device_root_);
  // 110 pictures of 24 MB each: 2.6 GB that the image database keeps in 168 MB of disk.
  ASSERT_EQ(RunProgram({TestBinDir() + "makebackup", "--folder", BackupFolder() + kUdid, "--version", "14.3",
                        "--name", "Walk iPhone", "--contact-pictures", "110:24"}),
            0);
  StartProgram();
  TServerInput input(xvfb_.Display(), WindowLeft(), WindowTop(), scale_);
  ASSERT_TRUE(input.Open());
  ScanFromTheBackupList(input);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(WaitForLog("Scan ended: ")) << Log();
  ShowPage(input, kContactsLabelY);
  if (HasFatalFailure()) return;
  // Every person of the first 110 row ids has a picture: the first card shows at once (a deleted
  // person's, whose row id the image database holds a picture for), and says its picture is too
  // large to show (the words on the dark band of the plain picture in the picture's place); then
  // the live persons of the first hundred, the first one's card and the next ones by keyboard.
  constexpr int kSearchX = 815, kSearchY = 104;
  constexpr int kCardPictureX = 649, kCardPictureY = 114, kCardPictureSize = 61;
  constexpr int kCardNameX = 718, kCardNameY = 148, kCardNameWidth = 160, kCardNameHeight = 22;
  const auto words_in_picture = [&] {
    return PixelsNear(kCardPictureX, kCardPictureY, kCardPictureSize, kCardPictureSize, 0xF5F5F5);
  };
  EXPECT_TRUE(WaitFor([&] { return words_in_picture() > 20; }, "the first card's picture that says it is too large"))
      << Log().substr(log_start_);
  const std::vector<unsigned> first_name = PixelsIn(kCardNameX, kCardNameY, kCardNameWidth, kCardNameHeight);
  // The box has taken the click (its hint goes, the caret comes) before the keys are typed.
  const std::vector<unsigned> box = PixelsIn(kSearchX - 50, kSearchY - 7, 100, 14);
  input.Click(kSearchX, kSearchY);
  ASSERT_TRUE(WaitFor([&] { return PixelsIn(kSearchX - 50, kSearchY - 7, 100, 14) != box; }, "the search box's caret"));
  input.Type("Lperson#0000");
  EXPECT_TRUE(WaitFor(
      [&] {
        return PixelsIn(kCardNameX, kCardNameY, kCardNameWidth, kCardNameHeight) != first_name &&
               words_in_picture() > 20;
      },
      "a live person's card whose picture says it is too large"))
      << Log().substr(log_start_);
  SteadyShot("photos_contacts_picture_too_large");
  input.Click(300, 160);
  for (int i = 0; i < 12; ++i) {
    input.Press("Down");
    SteadyWindow();
  }
  const std::int64_t peak = PeakResidentBytes(program_->Pid());
  ASSERT_GT(peak, 0);
  EXPECT_LT(peak, std::int64_t{500} << 20) << "the program held " << (peak >> 20) << " MB";
  EXPECT_EQ(Log().find("A contact picture cannot be shown", log_start_), std::string::npos) << Log().substr(log_start_);
}

}  // namespace
