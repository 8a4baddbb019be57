/*
 * Runs the media-area directory access and the device file stream against a virtual device whose
 * contents are an ordinary folder on disk. The fixture builds that folder, plugs it in, connects
 * and opens the media directory, and the tests then list, stat, download and stream through it.
 * Failures come from faults registered on the plugged handle for one operation and path, while
 * call counters on the same handle tell what reached the library. Two temp folders keep the sides
 * apart: root_ holds the device's files and local_ receives the downloads.
 */
#include "device/directory_access.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "device/device_file_stream.h"
#include "device/mobile_device.h"
#include "device/mobile_device_library.h"
#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "platform/mobiledevice/virtualfolders/virtual_folders.h"
#include "tests/device/virtual_device_support.h"
#include "tests/support/hostile_files.h"
#include "tests/support/test_support.h"

namespace {

// Without the term i / 251 the bytes would repeat every 256, and a block copied from an offset 256
// too low could pass unseen. With it, byte 0 is 0 while byte 256 is (1792 + 1) & 0xFF = 1.
std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

// The length recurs as the literal 200000 in the tests, and the faults set at 70000 and 100000
// have to fall inside the file, so a change of size must keep all of these in step.
const std::string kBig = Pattern(200000);

// A connected device with its media area open.
class MediaTest : public testing::Test {
 protected:
  // The tests also use IMG_0001.JPG, empty.epub and Podcasts, which are not added in the lambda;
  // they rely on MakeDeviceFolder to supply them.
  void SetUp() override {
    const std::string folder = MakeDeviceFolder(root_.Path(), "device", [](TVirtualDeviceBuilder& b) {
      b.AddMediaFile("/DCIM/100APPLE/IMG_0002.MOV", kBig);
      b.AddMediaFile("/Books/Sub/deep.txt", "deep");
      b.AddMediaLink("/Photos", "/DCIM");                  // a link to a folder
      b.AddMediaLink("/latest.jpg", "DCIM/100APPLE/IMG_0001.JPG");  // a link to a file
      b.AddMediaLink("/escape", "../../../../../../etc");  // resolves inside the area
      // This link names itself, so following it never arrives anywhere; the status test expects
      // /loop/x to count as missing.
      b.AddMediaLink("/loop", "/loop");
    });
    plugged_ = std::make_unique<TPluggedDevice>(folder);
    device_ = std::make_unique<TAMoblieDevice>(plugged_->Handle());
    // The tests use media_ without a check of their own. A fatal failure in SetUp makes gtest skip
    // the test body, so a device that did not connect is never used there.
    ASSERT_TRUE(device_->Connect(true));
    media_ = device_->GetMediaDir();
    ASSERT_NE(media_, nullptr);
  }

  // Each object goes before the one it was obtained from: media_ came from device_, and device_
  // was built on the handle of plugged_.
  void TearDown() override {
    media_.reset();
    device_.reset();
    plugged_.reset();
  }

  // The tests pass times as 1 for a fault that fires once and -1 for one that keeps firing; after
  // is the offset that lets the first part of a file through. A failed ASSERT_EQ leaves only this
  // helper, and the calling test goes on.
  void Fault(const char* operation, std::int32_t code, std::int32_t times, const char* path, std::int64_t after = 0) {
    ASSERT_EQ(VirtualControls().VirtualDeviceAddFault(plugged_->Handle(), operation, code, times, path, after), 0);
  }

  // Members are destroyed in reverse order of declaration, so the folders stand first in order to
  // outlast the device objects that work on them.
  ScopedTempFolder root_;
  ScopedTempFolder local_;
  std::unique_ptr<TPluggedDevice> plugged_;
  std::unique_ptr<TAMoblieDevice> device_;
  std::unique_ptr<TMediaDirectory> media_;
};

}  // namespace

TEST(JoinPath, JoinsWithOneSeparator) {
  // Separators at the ends and doubled ones inside shrink to one, and a blank first part counts as
  // the root, so two spaces and "x" give "/x". A relative first part stays relative and gains no
  // leading slash.
  const struct {
    const char *first, *second, *result;
  } cases[] = {
      {"/var", "mobile", "/var/mobile"}, {"/", "/DCIM/", "/DCIM"},   {"", "", "/"},
      {"/var/", "/mobile/", "/var/mobile"}, {"  ", "x", "/x"},       {"/a//b", "c//d/", "/a/b/c/d"},
      {"relative", "x", "relative/x"},
  };
  for (const auto& c : cases) {
    std::string result;
    TDirectoryAccess::JoinPath(c.first, c.second, result);
    EXPECT_EQ(result, c.result) << c.first << " + " << c.second;
    // The string still holds the answer of the call above, so this also shows that the result is
    // replaced and not appended to.
    TDirectoryAccess::JoinPathUtf8(c.first, c.second, result);
    EXPECT_EQ(result, c.result);
  }
}

TEST_F(MediaTest, FileStatusOfFilesFoldersAndLinks) {
  // A size of -1 means that the size is not compared, as for folders and links. The sizes of 0 are
  // compared, also for paths that are missing.
  const struct {
    const char* path;
    bool stat;
    bool directory;
    std::int64_t size;
  } cases[] = {
      {"/DCIM/100APPLE/IMG_0002.MOV", true, false, 200000},
      {"/DCIM", true, true, -1},
      {"/Photos", true, true, -1},        // a link to a folder counts as a folder
      {"/latest.jpg", true, false, -1},   // a link to a file does not
      {"/Books/empty.epub", true, false, 0},
      {"/missing", false, false, 0},
      {"/escape/passwd", false, false, 0},  // ".." never leaves the file area
      {"/loop/x", false, false, 0},
  };
  for (const auto& c : cases) {
    // Both start values are wrong for a missing path, which must give size 0 and directory false.
    // A call that fails without writing its outputs is therefore caught.
    std::int64_t size = -5;
    bool directory = true;
    EXPECT_EQ(media_->GetFileStat(c.path, size, directory), c.stat) << c.path;
    EXPECT_EQ(directory, c.directory) << c.path;
    if (c.size >= 0) {
      EXPECT_EQ(size, c.size) << c.path;
    }
    EXPECT_EQ(media_->IsDirectory(c.path), c.directory) << c.path;
    EXPECT_EQ(media_->DirectoryExists(c.path), c.directory) << c.path;
    // A link counts as what it leads to: /latest.jpg gives true && !false = true, /Photos gives
    // true && !true = false.
    EXPECT_EQ(media_->FileExists(c.path), c.stat && !c.directory) << c.path;
  }
  EXPECT_EQ(media_->GetFileSize("/missing"), 0);
  EXPECT_EQ(media_->GetFileSize("/DCIM/100APPLE/IMG_0002.MOV"), 200000);
}

TEST_F(MediaTest, FileInformationAsNameValueLines) {
  // Just one st_size= line may be there afterwards, so a call that added its own beside this stale
  // one would fail the count.
  std::vector<std::string> info = {"st_size=stale"};
  ASSERT_TRUE(media_->GetFileInfo("/latest.jpg", info));
  EXPECT_EQ(std::count_if(info.begin(), info.end(), [](const std::string& l) { return l.rfind("st_size=", 0) == 0; }), 1);
  // The lines describe the link itself, not the file it leads to, and the target keeps the
  // relative text it was made with. GetFileStat, by contrast, looks through a link.
  EXPECT_NE(std::find(info.begin(), info.end(), "st_ifmt=S_IFLNK"), info.end());
  EXPECT_NE(std::find(info.begin(), info.end(), "LinkTarget=DCIM/100APPLE/IMG_0001.JPG"), info.end());
  std::vector<std::string> none;
  EXPECT_FALSE(media_->GetFileInfo("/missing", none));
  EXPECT_TRUE(none.empty());
}

TEST_F(MediaTest, SubDirectoriesAreFoldersAndLinksToFolders) {
  std::vector<std::string> names = {"kept"};
  media_->GetSubDirectories("/", names);
  // The names are appended after what the list already held. Of the links only Photos appears:
  // latest.jpg leads to a file, escape to nothing inside the area, and loop to itself.
  EXPECT_EQ(names, (std::vector<std::string>{"kept", "Books", "DCIM", "Photos", "Podcasts"}));
  std::vector<std::string> books;
  media_->GetSubDirectories("/Books", books);
  EXPECT_EQ(books, std::vector<std::string>{"Sub"});
  std::vector<std::string> missing;
  media_->GetSubDirectories("/missing", missing);
  EXPECT_TRUE(missing.empty());
  // The empty list alone cannot tell a missing folder from one without subfolders; LastResult
  // does.
  EXPECT_EQ(media_->LastResult(), MD_AFC_E_NOT_FOUND);
}

TEST_F(MediaTest, AFolderOfMoreEntriesThanAListingMayHoldIsNotListed) {
  // A folder of the device's file area with one entry more than a listing takes, made here:
  // the device refuses to list it (and logs why) instead of reading every name into memory;
  // the folders beside it are listed as before.
  const std::string crowded = JoinPath(root_.Path(), "device/media/Crowded/");
  ForceDirectories(crowded);
  // Counting up to and including the limit makes one entry too many. O_EXCL makes a repeated name
  // fail, so each pass adds an entry, and closing at once keeps the loop from running out of
  // descriptors.
  for (std::size_t i = 0; i <= kMaxVirtualListingEntries; ++i) {
    const int fd = open((crowded + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << i;
    close(fd);
  }
  std::vector<std::string> names;
  media_->GetSubDirectories("/Crowded", names);
  // The entries are plain files, which would not be listed as subfolders anyway, so the empty list
  // proves little. The result code below is what shows the refusal.
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(media_->LastResult(), MD_AFC_E_NO_RESOURCES);
  std::vector<std::string> books;
  media_->GetSubDirectories("/Books", books);
  EXPECT_EQ(books, std::vector<std::string>{"Sub"});
}

TEST_F(MediaTest, DownloadsAFileWithProgress) {
  // Neither new nor folder exists yet, so the download has to make both.
  const std::string target = local_.Path() + "new/folder/IMG_0002.MOV";
  std::int64_t moved = 0, total = -1;
  // The second argument is the size of the whole file and the third the bytes moved since the last
  // call, so the steps are summed while the total is simply kept.
  const int result = media_->DownloadFile("/DCIM/100APPLE/IMG_0002.MOV", target, [&](TObject*, std::int64_t t, std::int64_t n) {
    total = t;
    moved += n;
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(ReadFileToString(target), kBig);
  EXPECT_EQ(total, 200000);
  EXPECT_EQ(moved, 200000);
  // Through a link, and an empty file.
  EXPECT_EQ(media_->DownloadFile("/Photos/100APPLE/IMG_0001.JPG", local_.Path() + "a.jpg", nullptr), 0);
  EXPECT_EQ(ReadFileToString(local_.Path() + "a.jpg"), "jpeg bytes");
  EXPECT_EQ(media_->DownloadFile("/Books/empty.epub", local_.Path() + "empty.epub", nullptr), 0);
  // A size of 0 moves no bytes, yet the local file must still be made.
  EXPECT_TRUE(FileExists(local_.Path() + "empty.epub"));
  EXPECT_EQ(ReadFileToString(local_.Path() + "empty.epub"), "");
}

TEST_F(MediaTest, ReadFailingMidFileLeavesNoPartialFileAndKeepsTheOldOne) {
  const std::string target = local_.Path() + "IMG_0002.MOV";
  // A file already stands at the target and must survive the failure, which rules out a download
  // that writes straight into it.
  WriteTestFile(target, "the copy from yesterday");
  Fault("FileRead", 0xE8000008, 1, "/DCIM/100APPLE/IMG_0002.MOV", 100000);
  TLogCapture log;
  // The code lies above the largest int, so the cast gives the negative number with the same 32
  // bits.
  EXPECT_EQ(media_->DownloadFile("/DCIM/100APPLE/IMG_0002.MOV", target, nullptr), static_cast<int>(0xE8000008));
  EXPECT_EQ(ReadFileToString(target), "the copy from yesterday");
  std::vector<std::string> left;
  // Listing the whole folder also finds a leftover under some other name, which a check of the
  // target alone would miss.
  for (const auto& entry : std::filesystem::directory_iterator(local_.Path())) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"IMG_0002.MOV"}) << "no partial file remains";
  EXPECT_TRUE(log.Contains("/DCIM/100APPLE/IMG_0002.MOV -->> ReadRefFile error = 0xE8000008")) << log.Text();
  EXPECT_GE(plugged_->Calls("FileClose"), 1);
}

TEST_F(MediaTest, FileThatEndsEarlyIsAFailureNotALoop) {
  // The fault keeps firing, so trying again would never bring more bytes. The limit of 3 FileRead
  // calls below is what catches a reader that goes on asking.
  Fault("ShortRead", 0, -1, "/DCIM/100APPLE/IMG_0002.MOV", 70000);
  const std::string target = local_.Path() + "short.mov";
  EXPECT_EQ(media_->DownloadFile("/DCIM/100APPLE/IMG_0002.MOV", target, nullptr), kAFCStreamShortRead);
  EXPECT_FALSE(FileExists(target));
  EXPECT_LE(plugged_->Calls("FileRead"), 3);
}

TEST_F(MediaTest, FailedDownloadToAStreamTakesItBack) {
  TMemoryStream stream;
  stream.WriteBuffer("head", 4);
  Fault("FileRead", 0x1A, 1, "/DCIM/100APPLE/IMG_0002.MOV", 100000);
  EXPECT_EQ(media_->DownloadToStream("/DCIM/100APPLE/IMG_0002.MOV", stream, nullptr), 0x1A);
  // The bytes that arrived before the fault are cut off again and the position returns to 4,
  // behind what the caller had written.
  EXPECT_EQ(stream.Data(), "head");
  EXPECT_EQ(stream.GetPosition(), 4);
  // The fault fired only once, so the same call now succeeds, and it writes from position 4
  // onwards.
  EXPECT_EQ(media_->DownloadToStream("/DCIM/100APPLE/IMG_0002.MOV", stream, nullptr), 0);
  EXPECT_EQ(stream.Data(), "head" + kBig);
  EXPECT_EQ(media_->DownloadToStream("/missing", stream, nullptr), MD_AFC_E_NOT_FOUND);
  EXPECT_EQ(stream.GetSize(), 4 + 200000);
}

// The media folder is outside data: a FIFO, socket or device in it is never read or waited for
// (a FIFO would block the reader for ever, a device never end), and a link never leads out.
TEST_F(MediaTest, EntriesThatAreNoRegularFilesDoNotDownloadNorBlock) {
  const std::string outside = local_.Path() + "outside.txt";
  WriteTestFile(outside, "a file of the computer's");
  for (const THostileEntry entry : kHostileEntries) {
    SCOPED_TRACE(HostileEntryName(entry));
    // A kind that cannot be made is passed over without a failure, so a run with fewer rights
    // covers fewer kinds.
    if (!MakeHostileEntry(root_.Path() + "device/media/hostile", entry, outside)) continue;  // no right to make a device
    const std::string target = local_.Path() + "hostile.bin";
    EXPECT_NE(media_->DownloadFile("/hostile", target, nullptr), 0);
    EXPECT_FALSE(PathExists(target));
  }
}

TEST_F(MediaTest, LocalFileThatCannotBeMadeGivesFive) {
  // A plain file where the target's folder should be stops even root, which a folder without write
  // permission would not.
  WriteTestFile(local_.Path() + "plain", "a file, not a folder");
  TLogCapture log;
  EXPECT_EQ(media_->DownloadFile("/DCIM/100APPLE/IMG_0001.JPG", local_.Path() + "plain/x.jpg", nullptr), 5);
  EXPECT_TRUE(log.Contains("DownLoadFile ")) << log.Text();
}

TEST_F(MediaTest, StreamRefusesWrongModeAndCountsWithoutCallingTheLibrary) {
  // The mode argument is 2 for writing and 1 for reading, as the refusals below show.
  TAMobileDeviceFileStream writer(media_->Connection(), 0, 2, "/Books/written.txt");
  char buffer[8];
  // The refused calls must leave this counter as it is, which shows that mode and count are
  // checked before the library is called.
  const std::int64_t reads = plugged_->Calls("FileRead");
  try {
    writer.Read(buffer, 8);
    ADD_FAILURE() << "read from a write stream";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Stream open for write only");
  }
  TAMobileDeviceFileStream reader(media_->Connection(), 10, 1, "/DCIM/100APPLE/IMG_0001.JPG");
  try {
    reader.Read(buffer, 0);
    ADD_FAILURE() << "read of 0 bytes";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Stream Read Count error");
  }
  try {
    reader.Write("x", 1);
    ADD_FAILURE() << "write to a read stream";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Stream open for read only");
  }
  EXPECT_EQ(plugged_->Calls("FileRead"), reads);
  // The refused read has not spoiled the stream; it still writes.
  EXPECT_EQ(writer.Write("written", 7), 7);
}

TEST_F(MediaTest, StreamErrorsNameTheirCodeInEightDigits) {
  // One code is negative as a 32-bit number and one is small, so the text must neither widen the
  // sign to more than eight digits nor drop leading zeros.
  for (const std::int32_t code : {static_cast<std::int32_t>(0xE8000008), 0x1A}) {
    Fault("FileRead", code, 1, "/DCIM/100APPLE/IMG_0001.JPG");
    TAMobileDeviceFileStream stream(media_->Connection(), 10, 1, "/DCIM/100APPLE/IMG_0001.JPG");
    char buffer[16];
    try {
      stream.Read(buffer, 16);
      ADD_FAILURE() << "the read should fail";
    } catch (const EAFCStreamError& e) {
      EXPECT_EQ(e.ErrorCode(), code);
      EXPECT_EQ(std::string(e.what()), "ReadRefFile error = " + AFCCodeText(code));
    }
    // The stream still knows the code after the exception has been caught.
    EXPECT_EQ(stream.GetLastAFCError(), code);
  }
  EXPECT_EQ(AFCCodeText(0x1A), "0x0000001A");
  EXPECT_EQ(AFCCodeText(static_cast<std::int32_t>(0xE8000008)), "0xE8000008");
}

TEST_F(MediaTest, EachStreamKeepsItsOwnLastError) {
  TAMobileDeviceFileStream good(media_->Connection(), 10, 1, "/DCIM/100APPLE/IMG_0001.JPG");
  TAMobileDeviceFileStream bad(media_->Connection(), 10, 1, "/DCIM/100APPLE/IMG_0002.MOV");
  // Both streams share one connection and the fault is bound to the other file's path, so an error
  // kept per connection would show up in good as well.
  Fault("FileRead", 0x14, 1, "/DCIM/100APPLE/IMG_0002.MOV");
  char buffer[4];
  EXPECT_THROW(bad.Read(buffer, 4), EAFCStreamError);
  EXPECT_EQ(good.Read(buffer, 4), 4);
  EXPECT_EQ(good.GetLastAFCError(), 0);
  EXPECT_EQ(bad.GetLastAFCError(), 0x14);
}

TEST_F(MediaTest, ReadAtTheEndFailsInsteadOfAnsweringNothing) {
  TAMobileDeviceFileStream stream(media_->Connection(), 10, 1, "/DCIM/100APPLE/IMG_0001.JPG");
  char buffer[64];
  // Asking for more than is left is no error as long as something comes: the file has 10 bytes, so
  // 64 asked gives 10.
  EXPECT_EQ(stream.Read(buffer, 64), 10);
  try {
    stream.Read(buffer, 64);
    ADD_FAILURE() << "a read past the end";
  } catch (const EAFCStreamError& e) {
    EXPECT_EQ(e.ErrorCode(), kAFCStreamShortRead);
  }
}

TEST_F(MediaTest, SeekAlwaysCountsFromTheStart) {
  TAMobileDeviceFileStream stream(media_->Connection(), 200000, 1, "/DCIM/100APPLE/IMG_0002.MOV");
  char byte = 0;
  EXPECT_EQ(stream.Read(&byte, 1), 1);
  // After one byte the position is 1, and a move relative to it would end at 101. The answer 100
  // shows that soCurrent is ignored: byte 100 of the pattern is 700 & 0xFF = 188, byte 101 would
  // be 195.
  EXPECT_EQ(stream.Seek(100, soCurrent), 100);
  EXPECT_EQ(stream.Read(&byte, 1), 1);
  EXPECT_EQ(byte, kBig[100]);
  EXPECT_EQ(stream.GetLastAFCError(), 0);
}

TEST_F(MediaTest, FailedOpenRaisesAndClosesNothing) {
  // A constructor that throws gets no destructor call, so the counter must not move for a file
  // that was never opened.
  const std::int64_t closes = plugged_->Calls("FileClose");
  try {
    TAMobileDeviceFileStream stream(media_->Connection(), 0, 1, "/missing");
    ADD_FAILURE() << "opened a missing file";
  } catch (const EAFCStreamError& e) {
    EXPECT_STREQ(e.what(), "AFCFileRefOpen error = 0x00000008");
    EXPECT_EQ(e.ErrorCode(), MD_AFC_E_NOT_FOUND);
  }
  EXPECT_EQ(plugged_->Calls("FileClose"), closes);
}

TEST_F(MediaTest, WritesReachTheDeviceFile) {
  {
    TAMobileDeviceFileStream stream(media_->Connection(), 5, 2, "/Books/new.txt");
    std::int64_t reported = 0;
    stream.OnProgress = [&](TObject*, std::int64_t, std::int64_t n) { reported += n; };
    stream.WriteBuffer("hello", 5);
    // SetSize cuts "hello" to "hell" on the device and is not reported as progress, so the sum
    // stays 5.
    stream.SetSize(4);
    EXPECT_EQ(reported, 5);
  }
  TMemoryStream copy;
  EXPECT_EQ(media_->DownloadToStream("/Books/new.txt", copy, nullptr), 0);
  EXPECT_EQ(copy.Data(), "hell");
}
