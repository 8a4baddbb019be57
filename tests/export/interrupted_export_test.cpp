// A recovery to the computer killed while it writes (kill -9, SIGTERM, the file-size signal of a
// full quota) leaves no file under a name the user would open; the next start removes what it
// left, and only that.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "export/attachment_folder.h"
#include "export/note_export.h"
#include "foundation/export_folders.h"
#include "platform/base/files.h"
#include "platform/base/partial_file.h"
#include "platform/base/temp_folder.h"
#include "recovery/photo_item.h"
#include "recovery/video_recovery.h"
#include "tests/export/page_reader.h"
#include "tests/support/child_launcher.h"
#include "tests/support/hang_limit.h"
#include "tests/support/test_support.h"

namespace {

// Files grow past this in every case: the write is stopped there.
constexpr rlim_t kWrittenBeforeTheEnd = 64 * 1024;
constexpr std::size_t kContentBytes = 512 * 1024;

// Where the forked export tells that it is in the middle of a write.
int mid_write_fd = -1;

void OnFileTooLarge(int) {
  const char said = 'w';
  (void)!write(mid_write_fd, &said, 1);
  for (;;) pause();  // stays in the middle of the write until it is killed
}

enum class TEnd { Kill, Terminate, FileSizeSignal };

struct TEndCase {
  const char* what;
  TEnd end;
  int signal_number;  // the signal the export ends by
};

// The export runs in a forked process whose files may not grow past kWrittenBeforeTheEnd. The
// write that passes it either ends the process at once (the default of SIGXFSZ) or, for the
// other ends, tells the test and waits in the middle of that write for the test's signal.
// Answers how the process ended, as waitpid's status; a failure of the test when it ended
// otherwise than in the middle of a write.
int RunExportCutShort(const TEndCase& how, const std::function<void()>& save, const std::function<void()>& while_cut) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "no pipe";
    return 0;
  }
  const pid_t child = ForkTiedToTest();
  if (child == 0) {
    close(fds[0]);
    prctl(PR_SET_DUMPABLE, 0);  // no core file for the signal's default
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    if (how.end != TEnd::FileSizeSignal) {
      mid_write_fd = fds[1];
      struct sigaction action {};
      action.sa_handler = OnFileTooLarge;
      sigemptyset(&action.sa_mask);
      sigaction(SIGXFSZ, &action, nullptr);
      // The program's own way of ending on SIGTERM.
      RemovePrivateTempDirOnTermination();
    }
    const rlimit size{kWrittenBeforeTheEnd, kWrittenBeforeTheEnd};
    setrlimit(RLIMIT_FSIZE, &size);
    save();
    _exit(0);  // the write was never cut: the test fails below
  }
  close(fds[1]);
  if (child < 0) {
    close(fds[0]);
    ADD_FAILURE() << "no fork";
    return 0;
  }
  if (how.end != TEnd::FileSizeSignal) {
    pollfd pfd{fds[0], POLLIN, 0};
    char said = 0;
    const bool mid_write = poll(&pfd, 1, kHungAfterMs) == 1 && read(fds[0], &said, 1) == 1;
    EXPECT_TRUE(mid_write) << "waited for the export to be in the middle of a write";
    if (mid_write) while_cut();
    kill(child, how.signal_number);
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == how.signal_number)
      << "the export ended with status " << status << ", not by signal " << how.signal_number;
  return status;
}

// Every file below the folder (not the folders), relative to it.
std::vector<std::string> Files(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file()) files.push_back(std::filesystem::relative(it->path(), folder).string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

struct TSaveCase {
  const char* what;
  std::string final_name;  // relative to the export folder
  std::function<void(const std::string& folder)> save;
  // Where the whole run after the cut one saves ("" the same): a folder the cut run made is not
  // entered again, the run makes one of its own beside it.
  std::string whole_name = {};
};

}  // namespace

TEST(InterruptedExport, LeavesNoFileUnderItsNameAndTheNextStartRemovesWhatItLeft) {
  const ScopedTempFolder sources;
  const std::string content(kContentBytes, 'x');
  const std::string source = sources.Path() + "0a1b2c3d";
  WriteTestFile(source, content);
  TTestLanguage language("Velmora", "[Velmora_FormNoteFrame_M]\nE_NoSubject=(none)\n");
  TNoteExport notes(language.Page());
  TNotesObject note;
  note.Title = "long";
  note.Content = content;
  notes.AddNote(note);
  TRePhoto photo;
  photo.FileName = "IMG_0002.HEIC";
  photo.Deleted = true;
  photo.FromThumbnailCache = true;  // held in memory: the slot picture of a thumbnail cache
  photo.Data.assign(content.begin(), content.end());
  TReVideo video;
  video.FileName = "clip.MOV";
  video.BackupFile = source;

  const std::vector<TSaveCase> saves = {
      {"page", "Notes.html", [&](const std::string& f) { (void)notes.SaveToFile(f + "Notes.html"); }},
      {"attachment", "Messages/IMG_0001.JPG",
       [&](const std::string& f) { (void)TAttachmentFolder(f + "Messages/").Copy(source, "IMG_0001.JPG"); },
       "Messages (2)/IMG_0001.JPG"},
      {"photo", "IMG_0002.HEIC", [&](const std::string& f) { (void)photo.SaveToFolder(f); }},
      {"video", "clip.MOV", [&](const std::string& f) { (void)video.SaveToFolder(f); }},
  };
  const TEndCase ends[] = {
      {"kill -9", TEnd::Kill, SIGKILL},
      {"SIGTERM", TEnd::Terminate, SIGTERM},
      {"file-size signal", TEnd::FileSizeSignal, SIGXFSZ},
  };
  for (const TSaveCase& save : saves) {
    for (const TEndCase& end : ends) {
      SCOPED_TRACE(std::string(save.what) + ", " + end.what);
      const ScopedTempFolder state;
      const ScopedTempFolder target;
      const std::string folder = target.Path() + "Device/2026-12-15 10.00.00/";
      ASSERT_TRUE(ForceDirectories(folder));
      WriteTestFile(folder + "kept.txt", "the user's");
      TExportFolderRecord record(state.Path() + "ExportFolders.txt");
      ASSERT_TRUE(record.Note(folder));

      RunExportCutShort(end, [&] { save.save(folder); }, [&] {
        // While the export runs, its partial file is its own.
        const TPartialSweep sweep = RemoveLeftPartialFiles(folder, kExportFolderDepth);
        EXPECT_EQ(sweep.removed, 0);
        EXPECT_EQ(sweep.running, 1);
      });

      const std::vector<std::string> left = Files(folder);
      EXPECT_FALSE(PathExists(folder + save.final_name)) << "a cut file under its name";
      int partial = 0;
      for (const std::string& name : left) {
        if (name == "kept.txt") continue;
        EXPECT_TRUE(IsPartialFileName(ExtractFileName(name))) << name;
        ++partial;
      }
      EXPECT_EQ(partial, 1) << "the cut write's partial file";

      // The next start.
      EXPECT_EQ(record.RemoveLeftPartialFiles(), partial);
      EXPECT_EQ(Files(folder), std::vector<std::string>{"kept.txt"});
      EXPECT_EQ(ReadFileToString(folder + "kept.txt"), "the user's");
      EXPECT_TRUE(record.Folders().empty()) << "a folder swept clean is forgotten";

      // The same export run whole gives the file under its name, and nothing else.
      save.save(folder);
      const std::string whole = save.whole_name.empty() ? save.final_name : save.whole_name;
      EXPECT_EQ(FileSizeOf(folder + whole).value_or(0) >= static_cast<std::int64_t>(kContentBytes), true);
      EXPECT_EQ(Files(folder).size(), 2u);
    }
  }
}

TEST(InterruptedExport, TheRecordOfExportFolders) {
  const ScopedTempFolder state;
  const ScopedTempFolder target;
  const std::string file = state.Path() + "ExportFolders.txt";
  TExportFolderRecord record(file);
  EXPECT_TRUE(record.Folders().empty());
  // Noted once however often; a name with a line break is no folder to remember.
  EXPECT_TRUE(record.Note(target.Path() + "a"));
  EXPECT_TRUE(record.Note(target.Path() + "a/"));
  EXPECT_TRUE(record.Note(target.Path() + "b/"));
  EXPECT_FALSE(record.Note(target.Path() + "c\nd"));
  EXPECT_FALSE(record.Note(""));
  EXPECT_EQ(record.Folders(), (std::vector<std::string>{target.Path() + "a/", target.Path() + "b/"}));
  // At most so many folders, the oldest forgotten first.
  for (std::size_t i = 0; i < kMaxRememberedExportFolders + 5; ++i) record.Note(target.Path() + std::to_string(i));
  const std::vector<std::string> folders = record.Folders();
  ASSERT_EQ(folders.size(), kMaxRememberedExportFolders);
  EXPECT_EQ(folders.back(), target.Path() + std::to_string(kMaxRememberedExportFolders + 4) + "/");
  // Lines that are no absolute folder are passed over.
  WriteTestFile(file, "relative/\n\n" + target.Path() + "a/\n");
  EXPECT_EQ(record.Folders(), std::vector<std::string>{target.Path() + "a/"});
  // A folder that is not there now (a disk not plugged in) stays remembered; one swept is forgotten.
  ASSERT_TRUE(ForceDirectories(target.Path() + "b"));
  WriteTestFile(file, target.Path() + "a/\n" + target.Path() + "b/\n");
  EXPECT_EQ(record.RemoveLeftPartialFiles(), 0);
  EXPECT_EQ(record.Folders(), std::vector<std::string>{target.Path() + "a/"});
}
