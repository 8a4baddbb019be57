// The pictures of a current phone as a user meets them, at scale 1 and at scale 2: a backup of
// iOS 14 whose camera roll holds HEIC photos (Live Photos with their movies, two in Recently
// Deleted, one cut short), pictures of every other kind a phone keeps and a camera's HEIF picture
// only the photo library names, whose manifest lists HEIC photos the folder lacks, and whose messages carry HEIC
// photos. The walk scans it, reads the notice that counts the missing files, looks at Photos (every
// picture with a thumbnail of its own, the deleted ones among them), at Videos (the Live Photos'
// movies named as theirs, and the camera's movies, stored on their side as a phone held upright
// stores them, pictured upright), at a HEIC attachment in the Messages pane, recovers everything and
// reads what was saved: the originals byte for byte, each Live Photo's movie beside it, and the
// messages' HEIC photos with a JPEG of each beside it on the saved page.
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "tests/e2e/walk_support.h"
#include "tests/support/test_support.h"

namespace {

// The results page's category labels in the left column.
constexpr int kPhotosLabelY = 140, kVideosLabelY = 160, kMessagesLabelY = 249;
constexpr int kMessageOkX = 585, kMessageOkY = 392;
// The photos page's grid, the messages list's first row and its pane, the page's search box and
// the selection count under the list; the grid's first cell and the step to the next.
constexpr int kGridLeft = 232, kGridTop = 180, kGridWidth = 640, kGridHeight = 300;
constexpr int kCellTop = 124, kCellStepX = 120, kCellStepY = 136;
constexpr int kListLeft = 232, kFirstRowY = 216;
constexpr int kPaneLeft = 632, kPaneTop = 160, kPaneWidth = 266, kPaneHeight = 360;
constexpr int kSearchX = 815, kSearchY = 104;
constexpr int kCountLeft = 380, kCountTop = 576, kCountWidth = 160, kCountHeight = 20;
constexpr char kUdid[] = "4e1c0000000000000000000000000000000e1c01";
// Camera-roll photos the manifest lists that the backup's folder lacks.
constexpr int kMissingPhotos = 2;

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// How many colours a stretch of the screen shows: a few for plain skin, hundreds for pictures.
int Colours(const std::vector<unsigned>& pixels) { return static_cast<int>(std::set<unsigned>(pixels.begin(), pixels.end()).size()); }

// How a picture shows the movie generator's four coloured quarters (red top left, green top right,
// blue bottom left, yellow bottom right, as a player shows its portrait movies): upright, in any
// other arrangement (turned or mirrored), or not at all. Pixels `step` apart are compared, past
// the blend where two quarters meet.
enum class TQuarters { None, Upright, Otherwise };
TQuarters QuartersIn(const std::vector<unsigned>& pixels, int width, int height, int step) {
  enum { kRed, kGreen, kBlue, kYellow, kOther };
  const auto kind = [&](int x, int y) {
    const unsigned p = pixels[std::size_t(y) * width + x];
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    const auto near = [&](int rr, int gg, int bb) {
      return std::abs(r - rr) <= 60 && std::abs(g - gg) <= 60 && std::abs(b - bb) <= 60;
    };
    return near(255, 0, 0) ? kRed : near(0, 255, 0) ? kGreen : near(0, 0, 255) ? kBlue : near(255, 255, 0) ? kYellow : kOther;
  };
  int across[4][4] = {}, down[4][4] = {};
  for (int y = 0; y + step < height; ++y) {
    for (int x = 0; x + step < width; ++x) {
      const int here = kind(x, y), right = kind(x + step, y), below = kind(x, y + step);
      if (here != kOther && right != kOther && here != right) ++across[here][right];
      if (here != kOther && below != kOther && here != below) ++down[here][below];
    }
  }
  // Neighbours seen along a few rows at least, not a stray pixel of a blend.
  constexpr int kSeen = 4;
  bool any = false, other = false;
  for (int a = 0; a < 4; ++a) {
    for (int b = 0; b < 4; ++b) {
      const bool upright_across = (a == kRed && b == kGreen) || (a == kBlue && b == kYellow);
      const bool upright_down = (a == kRed && b == kBlue) || (a == kGreen && b == kYellow);
      any = any || across[a][b] >= kSeen || down[a][b] >= kSeen;
      other = other || (across[a][b] >= kSeen && !upright_across) || (down[a][b] >= kSeen && !upright_down);
    }
  }
  if (!any) return TQuarters::None;
  const bool all = across[kRed][kGreen] >= kSeen && across[kBlue][kYellow] >= kSeen && down[kRed][kBlue] >= kSeen &&
                   down[kGreen][kYellow] >= kSeen;
  return all && !other ? TQuarters::Upright : TQuarters::Otherwise;
}

bool IsHeic(const std::string& bytes) { return bytes.size() > 12 && bytes.compare(4, 8, "ftypheic") == 0; }
bool IsJpeg(const std::string& bytes) { return bytes.size() > 3 && bytes.compare(0, 3, "\xFF\xD8\xFF") == 0; }

class HeicPhotosWalk : public ProgramWalk {
 protected:
  // A screen large enough for the window at scale 2; at scale 1 the window sits in its middle.
  HeicPhotosWalk() {
    screen_width_ = 2 * kScreenWidth;
    screen_height_ = 2 * kScreenHeight;
  }

  void MakeBackup() {
    ASSERT_EQ(RunProgram({TestBinDir() + "makebackup", "--folder", BackupFolder() + kUdid, "--version", "14.3",
                          "--name", "HEIC iPhone", "--heic-photos", "--missing-photos", std::to_string(kMissingPhotos),
                          "--messages", "sms-heic"}),
              0);
    ForceDirectories(SettingsFolder());
    WriteStringToFile(SettingsFolder() + "Main.ini", "[Recover]\r\nPath=" + dir_.Path() + "recovered\r\n");
  }

  void Walk(int scale) {
    SCOPED_TRACE("scale " + std::to_string(scale));
    scale_ = scale;
    device_root_ = dir_.Path() + "no_device/";
    ForceDirectories(device_root_);
    MakeBackup();
    if (HasFatalFailure()) return;
    StartProgram();
    TServerInput input(xvfb_.Display(), WindowLeft(), WindowTop(), scale_);
    ASSERT_TRUE(input.Open());
    ScanFromTheBackupList(input);
    if (HasFatalFailure()) return;

    // The notice after the scan counts the HEIC photos the folder lacks; answered by keyboard.
    const std::string log = AnswerTheScanNotice(input, "heic_missing_files_notice");
    if (HasFailure()) return;
    EXPECT_NE(log.find("Photos: " + std::to_string(kMissingPhotos) +
                       " files listed by the backup are missing from its folder."),
              std::string::npos)
        << log;
    // Four videos' stills cut at once take no more of the scan's budget than it can give.
    EXPECT_EQ(log.find("could not be read completely"), std::string::npos) << log;

    // Photos: every picture of the camera roll, the two of Recently Deleted among them, each with
    // a thumbnail of its own (the one cut short with the picture that says it cannot be shown):
    // the grid shows pictures, not the default one.
    ShowCategoryPage(input, kPhotosLabelY);
    if (HasFatalFailure()) return;
    const int photos = NumberAfter(log, "Loaded FrameRePhoto: ", true);
    EXPECT_EQ(photos, 11) << log;
    EXPECT_EQ(NumberAfter(log, "Loaded FrameRePhoto: " + std::to_string(photos) + " rows, ", true), 2) << log;
    const std::vector<unsigned> grid = SteadyPixels(kGridLeft, kGridTop, kGridWidth, kGridHeight);
    SteadyShot("heic_photos_page");
    EXPECT_GT(Colours(grid), 1500) << "the thumbnails of the pictures";

    // Videos: the Live Photos' movies say whose they are; the one of a deleted photo is deleted.
    // The camera's movies (both Live Photos' movies and the video) are stored on their side, as a
    // phone held upright stores them: each of their cells shows the picture upright, the
    // generator's quarters in their places; the app's clip, one colour, shows none.
    ShowCategoryPage(input, kVideosLabelY);
    if (HasFatalFailure()) return;
    int upright = 0, otherwise = 0;
    const auto look_at_cells = [&] {
      upright = otherwise = 0;
      for (int cell = 0; cell < 4; ++cell) {
        const TQuarters quarters = QuartersIn(PixelsIn(kGridLeft + cell * kCellStepX + 10, kCellTop + 10, 80, 80),
                                              80 * scale_, 80 * scale_, 3 * scale_);
        upright += quarters == TQuarters::Upright ? 1 : 0;
        otherwise += quarters == TQuarters::Otherwise ? 1 : 0;
      }
      return upright + otherwise == 3;
    };
    ASSERT_TRUE(WaitFor(look_at_cells, "the pictures of the three portrait movies"))
        << upright << " upright, " << otherwise << " otherwise";
    EXPECT_EQ(upright, 3) << otherwise << " shown turned or mirrored";
    SteadyShot("heic_videos_page");
    const std::string videos_log = Log().substr(log_start_);
    const int videos = NumberAfter(videos_log, "Loaded FrameVideo: ", true);
    EXPECT_EQ(videos, 4) << videos_log;  // two Live Photo movies, a video and an app's
    EXPECT_EQ(NumberAfter(videos_log, "Loaded FrameVideo: " + std::to_string(videos) + " rows, ", true), 1);

    // Messages: the HEIC photos found by their name; the first one's picture in the pane.
    ShowCategoryPage(input, kMessagesLabelY);
    if (HasFatalFailure()) return;
    const std::vector<unsigned> count = PixelsIn(kCountLeft, kCountTop, kCountWidth, kCountHeight);
    const std::vector<unsigned> box = PixelsIn(kSearchX - 50, kSearchY - 7, 100, 14);
    input.Click(kSearchX, kSearchY);
    ASSERT_TRUE(WaitFor([&] { return PixelsIn(kSearchX - 50, kSearchY - 7, 100, 14) != box; }, "the search box's caret"));
    input.Type("HEIC");
    ASSERT_TRUE(WaitFor([&] { return PixelsIn(kCountLeft, kCountTop, kCountWidth, kCountHeight) != count; },
                        "the count of the messages found"));
    // The first one found is chosen (the page shows the first row of what it lists).
    input.Click(kListLeft + 100, kFirstRowY);
    input.Move(400, 10);
    ASSERT_TRUE(WaitFor([&] { return Colours(PixelsIn(kPaneLeft, kPaneTop, kPaneWidth, kPaneHeight)) > 500; },
                        "the pane to show the HEIC photo, not the attachment icon"));
    SteadyShot("heic_messages_pane");

    // Everything recovered to the folder.
    Recover(input, kToPcX, kToPcY);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(WaitForLog("recovery end.")) << Log().substr(log_start_);
    EXPECT_TRUE(WaitForButton(kMessageOkX, kMessageOkY - 12)) << Log().substr(log_start_);
    Shot("heic_recovered");
    input.Click(kMessageOkX, kMessageOkY);
    EXPECT_TRUE(WaitFor([&] { return !ButtonShows(kMessageOkX, kMessageOkY - 12); }, "the message closing"));
    CheckRecovered(scale);
  }

  // What the recovery saved: every photo and movie as the backup holds it, the messages' HEIC
  // photos with a JPEG of each beside them, linked from the page.
  void CheckRecovered(int scale) {
    std::set<std::string> originals;
    for (const auto& [path, bytes] : FolderContent(BackupFolder() + kUdid + "/")) originals.insert(bytes);
    std::map<std::string, std::string> photos, messages;
    std::string page;
    for (const auto& [path, bytes] : FolderContent(dir_.Path() + "recovered/")) {
      const std::string name = std::filesystem::path(path).filename().string();
      const std::string folder = std::filesystem::path(path).parent_path().filename().string();
      if (folder == "Photos") photos[name] = bytes;
      if (folder == "Messages") messages[name] = bytes;
      if (name == "Messages.html") page = bytes;
    }
    for (const char* name : {"IMG_0001.HEIC", "IMG_0001.MOV", "IMG_0002.HEIC", "IMG_0003.PNG", "IMG_0004.JPG",
                             "IMG_0005.GIF", "IMG_0006.jpeg", "IMG_0007.HEIC", "IMG_0007.MOV", "IMG_0008.HEIC",
                             "IMG_0009.HIF", "IMG_0011.heif", "IMG_0012.HEIC"}) {
      ASSERT_EQ(photos.count(name), 1u) << name;
      EXPECT_EQ(originals.count(photos[name]), 1u) << name << " is not the backup's file byte for byte";
    }
    EXPECT_TRUE(IsHeic(photos["IMG_0001.HEIC"]));
    EXPECT_EQ(photos.count("IMG_1000.HEIC"), 0u) << "a photo the backup lacks is not made up";
    int heic = 0;
    for (const auto& [name, bytes] : messages) {
      if (!name.ends_with(".HEIC")) continue;
      ++heic;
      EXPECT_EQ(originals.count(bytes), 1u) << name << " is not the backup's file byte for byte";
      const std::string jpeg = name.substr(0, name.size() - 5) + ".jpg";
      ASSERT_EQ(messages.count(jpeg), 1u) << jpeg;
      EXPECT_TRUE(IsJpeg(messages[jpeg])) << jpeg;
      EXPECT_EQ(Count(page, "src=\"Messages/" + jpeg + "\""), 1) << jpeg;
      EXPECT_EQ(Count(page, "href=\"Messages/" + name + "\""), 1) << name;
    }
    EXPECT_GT(heic, 5);
    WriteStringToFile(TestBinDir() + "../e2e_shots/heic_scale" + std::to_string(scale) + "_Messages.html", page);
  }
};

// The camera roll of an iPhone on iOS 18: each HEIC photo a grid of tiles with an HDR gain map
// (its 'tmap' item), a depth map and an Exif block, two with a thumbnail of their own, and one cut
// and turned on the phone (decoded tile by tile, each tile placed). Every photo shows its own
// picture at scale 1 and 2 (none the picture that says it cannot be shown), and is recovered
// byte for byte.
class Ios18PhotosWalk : public HeicPhotosWalk {
 protected:
  void Walk(int scale) {
    SCOPED_TRACE("scale " + std::to_string(scale));
    scale_ = scale;
    device_root_ = dir_.Path() + "no_device/";
    ForceDirectories(device_root_);
    ASSERT_EQ(RunProgram({TestBinDir() + "makebackup", "--folder", BackupFolder() + kUdid, "--version", "18.5",
                          "--name", "iOS 18 iPhone", "--ios18-photos"}),
              0);
    ForceDirectories(SettingsFolder());
    WriteStringToFile(SettingsFolder() + "Main.ini", "[Recover]\r\nPath=" + dir_.Path() + "recovered\r\n");
    StartProgram();
    TServerInput input(xvfb_.Display(), WindowLeft(), WindowTop(), scale_);
    ASSERT_TRUE(input.Open());
    ScanFromTheBackupList(input);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(WaitForLog("Scan ended: ")) << Log();
    // Photos is the first category with records: the results show its page already.
    ASSERT_TRUE(WaitForLog("Load of FrameRePhoto ended")) << Log();
    input.Move(400, 10);
    const std::string log = Log().substr(log_start_);
    EXPECT_EQ(NumberAfter(log, "Loaded FrameRePhoto: ", true), 7) << log;
    // Every thumbnail decoded (its own, or the picture's tiles): each of the seven cells (five in
    // the first row, two in the second) shows a picture (thousands of colours), not the default
    // one (about 150).
    const auto pictures_shown = [&] {
      int shown = 0;
      for (int cell = 0; cell < 7; ++cell)
        shown += Colours(PixelsIn(kGridLeft + (cell % 5) * kCellStepX + 10, kCellTop + (cell / 5) * kCellStepY + 10, 80,
                                  80)) > 1000
                     ? 1
                     : 0;
      return shown;
    };
    ASSERT_TRUE(WaitFor([&] { return pictures_shown() == 7; }, "the seven photos' thumbnails"))
        << pictures_shown() << " shown\n" << Log().substr(log_start_);
    EXPECT_EQ(Count(Log().substr(log_start_), "A thumbnail cannot be shown"), 0) << Log().substr(log_start_);
    SteadyShot("ios18_photos_page");
    Recover(input, kToPcX, kToPcY);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(WaitForLog("recovery end.")) << Log().substr(log_start_);
    EXPECT_TRUE(WaitForButton(kMessageOkX, kMessageOkY - 12)) << Log().substr(log_start_);
    input.Click(kMessageOkX, kMessageOkY);
    EXPECT_TRUE(WaitFor([&] { return !ButtonShows(kMessageOkX, kMessageOkY - 12); }, "the message closing"));
    std::set<std::string> originals;
    for (const auto& [path, bytes] : FolderContent(BackupFolder() + kUdid + "/")) originals.insert(bytes);
    std::set<std::string> photos;
    for (const auto& [path, bytes] : FolderContent(dir_.Path() + "recovered/")) {
      if (!path.ends_with(".HEIC")) continue;
      photos.insert(std::filesystem::path(path).filename().string());
      EXPECT_EQ(originals.count(bytes), 1u) << path << " is not the backup's file byte for byte";
    }
    EXPECT_EQ(photos.size(), 7u);
    EXPECT_EQ(Count(Log().substr(log_start_), "A thumbnail cannot be shown"), 0) << Log().substr(log_start_);
  }
};

TEST_F(Ios18PhotosWalk, TiledPhotosWithGainAndDepthMapsShowTheirPicturesAtScale1And2) {
  Walk(1);
  if (HasFatalFailure()) return;
  EndProgramAndForgetIt();
  if (HasFatalFailure()) return;
  Walk(2);
}

TEST_F(HeicPhotosWalk, HeicPhotosLivePhotosAndAttachmentsAtScale1And2) {
  Walk(1);
  if (HasFatalFailure()) return;
  EndProgramAndForgetIt();
  if (HasFatalFailure()) return;
  Walk(2);
}

}  // namespace
