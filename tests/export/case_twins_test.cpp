// Names a recovery saves are unique without regard to letter case as well, wherever it makes a
// name free (attachments, photos and videos, pages, folders), so the recovered folder can be
// copied onto a disk that ignores case (a FAT stick) with every file and link intact.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "export/attachment_folder.h"
#include "foundation/target_folder.h"
#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "platform/base/folded_name.h"
#include "recovery/media_files.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// The entries of a folder as written.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Whether no two names are one on a disk that ignores case.
bool DistinctIgnoringCase(const std::vector<std::string>& names) {
  std::set<std::string> folded;
  for (const std::string& name : names) folded.insert(FoldedFileName(name));
  return folded.size() == names.size();
}

// Saves one file of `content` under `name`; the name it got (relative to the folder the saver
// was made for), nullopt when none.
using TSave = std::function<std::optional<std::string>(const std::string& name, const std::string& content)>;

struct TSaver {
  const char* what;
  std::string subfolder;  // where the files go, in the folder
  // A saver into the folder, as one recovery makes it.
  std::function<TSave(const std::string& folder)> start;
};

}  // namespace

TEST(CaseTwins, FoldingMapsLettersOfEveryScriptAndKeepsTheRest) {
  struct TCase {
    std::string a, b;
    bool same;
  };
  const std::vector<TCase> cases = {
      {"SAME.jpg", "same.jpg", true},     {"Same.JPG", "sAmE.jpg", true}, {"Ärger.png", "ärger.PNG", true},
      {"ΣΟΦΙΑ.txt", "σοφια.txt", true},   {"Москва", "москва", true},     {"same.jpg", "same.jpeg", false},
      {"a_0.jpg", "a_1.jpg", false},       {"日本.png", "日本.PNG", true},  {"x\xff.jpg", "X\xff.JPG", true},
      {"x\xff.jpg", "x\xfe.jpg", false},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(FoldedFileName(c.a) == FoldedFileName(c.b), c.same) << c.a << " / " << c.b;
}

TEST(CaseTwins, EveryWayARecoveryNamesAFileGivesDistinctNamesIgnoringCase) {
  const std::vector<TSaver> savers = {
      {"attachments", "Messages/",
       [](const std::string& folder) -> TSave {
         auto attachments = std::make_shared<TAttachmentFolder>(folder + "Messages/", std::vector<std::string>{"video.png"});
         return [attachments, folder](const std::string& name, const std::string& content) -> std::optional<std::string> {
           const std::string source = folder + "../source";
           WriteTestFile(source, content);
           const std::optional<std::string> saved = attachments->Copy(source, name);
           if (!saved) return std::nullopt;
           return "Messages/" + *saved;
         };
       }},
      {"photos and videos", "",
       [](const std::string& folder) -> TSave {
         const TTargetFolder target = TTargetFolder::Open(folder);
         return [target](const std::string& name, const std::string& content) -> std::optional<std::string> {
           std::string path;
           const TMediaSaveResult result = SaveUnderFreeName(
               target, name, "photo", [&](int fd) { return WriteAllToDescriptor(fd, content.data(), content.size()); },
               &path);
           if (result != TMediaSaveResult::Saved) return std::nullopt;
           return ExtractFileName(path);
         };
       }},
      {"pages", "",
       [](const std::string& folder) -> TSave {
         const TTargetFolder target = TTargetFolder::Open(folder);
         return [target](const std::string& name, const std::string& content) -> std::optional<std::string> {
           return target.SaveNewFile(name, [&](int fd) { WriteAllToDescriptor(fd, content.data(), content.size()); });
         };
       }},
  };
  // Names as a backup gives them, in the order they come; one already in the folder.
  const std::vector<std::string> incoming = {"SAME.jpg", "same.jpg", "Same.JPG", "same_0.jpg", "SAME (2).jpg",
                                             "Ärger.png", "ÄRGER.PNG", "other.jpg"};
  for (const TSaver& saver : savers) {
    SCOPED_TRACE(saver.what);
    const ScopedTempFolder scratch("twins-");
    const std::string folder = scratch.Path() + "out/";
    ASSERT_TRUE(ForceDirectories(folder));
    const std::string where = folder + saver.subfolder;
    // What the user had there before: never replaced, and its case twins count as taken. (The
    // attachments' folder is always made anew, so it is one the user never had.)
    if (saver.subfolder.empty()) WriteTestFile(where + "OTHER.JPG", "the user's");
    const TSave save = saver.start(folder);
    for (std::size_t i = 0; i < incoming.size(); ++i) {
      const std::optional<std::string> name = save(incoming[i], "content " + std::to_string(i));
      ASSERT_TRUE(name.has_value()) << incoming[i];
      // The name given reaches this very file: a page's link to it holds.
      EXPECT_EQ(ReadFileToString(folder + *name), "content " + std::to_string(i)) << *name;
    }
    const std::vector<std::string> names = Names(where);
    EXPECT_EQ(names.size(), incoming.size() + (saver.subfolder.empty() ? 1 : 0)) << "every file saved";
    EXPECT_TRUE(DistinctIgnoringCase(names));
    if (saver.subfolder.empty()) EXPECT_EQ(ReadFileToString(where + "OTHER.JPG"), "the user's");
    // The first of each name keeps it as written.
    EXPECT_NE(std::find(names.begin(), names.end(), "SAME.jpg"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "Ärger.png"), names.end());
  }
}

TEST(CaseTwins, AFolderIsMadeUnderANameNoOtherEntryHasInAnyCase) {
  const ScopedTempFolder scratch("twins-");
  ASSERT_TRUE(ForceDirectories(scratch.Path() + "messages"));
  ASSERT_TRUE(ForceDirectories(scratch.Path() + "IPHONE"));
  const TTargetFolder base = TTargetFolder::Open(scratch.Path());
  struct TCase {
    std::string name;
    TTargetFolder::TExisting existing;
    std::string made;
  };
  const std::vector<TCase> cases = {
      {"Messages", TTargetFolder::TExisting::kMakeNew, "Messages (2)"},
      {"MESSAGES", TTargetFolder::TExisting::kMakeNew, "MESSAGES (3)"},
      {"iPhone", TTargetFolder::TExisting::kEnterOwn, "iPhone (2)"},
      {"IPHONE", TTargetFolder::TExisting::kEnterOwn, "IPHONE"},  // its own name, entered
      {"Photos", TTargetFolder::TExisting::kMakeNew, "Photos"},
  };
  for (const TCase& c : cases) {
    const TTargetFolder made = base.MakeFolder(c.name, c.existing);
    ASSERT_TRUE(made.Ok()) << c.name;
    EXPECT_EQ(made.Name(), c.made) << c.name;
  }
  EXPECT_TRUE(DistinctIgnoringCase(Names(scratch.Path())));
}
