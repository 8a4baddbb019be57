// Folder pickers: the start folder of a path that may not exist, what each picker asks the
// desktop's chooser, cancels, and a typed name that is no folder refused with an error box while
// the chooser comes back. The headless chooser and the error box are answered from a timer.
#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "foundation/gui/folder_pickers.h"
#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "platform/vcl/ext_ctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/std_ctrls.h"
#include "platform/win/chooser.h"
#include "tests/platform/vcl/vcl_test_support.h"
#include "tests/support/test_support.h"

namespace {

class FolderPickers : public VclTest {
 protected:
  void SetUp() override {
    VclTest::SetUp();
    root_ = ExcludeTrailingPathDelimiter(dir_.Path());
    profile_ = root_ + "/home/user";
    ForceDirectories(profile_);
    ForceDirectories(root_ + "/Backups");
    home_.emplace("HOME", profile_);

    form = Application().CreateForm<TForm>();
    form->SetBorderStyle(bsNone);
    form->Show();
    Pump();
    // Time goes on whenever the application has nothing to do (the user is looking at the chooser).
    Application().OnIdle = [this](TObject*, bool&) { clock_->Advance(10); };
    auto* ticker = MakeComponent<TTimer>(form);
    ticker->SetInterval(10);
    ticker->SetOnTimer([this](TObject*) { Answer(); });
  }
  void TearDown() override {
    Application().OnIdle = nullptr;
    home_.reset();
    VclTest::TearDown();
  }

  // One step of the user: closes an error box, or answers a waiting chooser.
  void Answer() {
    for (TCustomForm* shown : Screen().FormList()) {
      if (shown->Name() != "ErrorBox" || !shown->Visible()) continue;
      auto* label = dynamic_cast<TLabel*>(shown->FindComponent("lblMessage"));
      errors.push_back(label != nullptr ? label->Caption() : "?");
      shown->SetModalResult(mrOk);
      return;
    }
    const std::optional<TChooserRequest> pending = PendingHeadlessChooser();
    if (!pending || answers.empty()) return;
    requests.push_back(*pending);
    const std::optional<std::string> answer = answers.front();
    answers.pop_front();
    AnswerHeadlessChooser(answer);
  }

  ScopedTempFolder dir_;
  std::string root_;
  std::string profile_;
  std::optional<ScopedEnv> home_;
  TForm* form = nullptr;
  std::deque<std::optional<std::string>> answers;
  std::vector<TChooserRequest> requests;
  std::vector<std::string> errors;
};

TEST_F(FolderPickers, NearestExistingFolder) {
  WriteTestFile(root_ + "/Backups/notes.txt", "x");
  struct Case {
    std::string path;
    std::string expected;
  };
  const Case cases[] = {
      {root_ + "/Backups/2016/new", root_ + "/Backups"},
      {root_ + "/Backups/", root_ + "/Backups"},
      {root_ + "/Backups", root_ + "/Backups"},
      {root_ + "/Backups/notes.txt", root_ + "/Backups"},
      {"D:\\Backups\\2016\\new", profile_},  // no such drive: nothing of it exists
      {"relative/folder", profile_},
      {"", profile_},
      // The folder that holds the profiles is a parent as any other: the chooser opens where
      // the offered folder leads, never in the home folder in its place.
      {root_ + "/home", root_ + "/home"},
      {root_ + "/home/other/Backups", root_ + "/home"},
      {root_ + "/recovered/Tovalin", root_},  // beside the home folder: in the folder both stand in
      {"/", "/"},
  };
  for (const Case& c : cases) {
    std::string result = "stale";
    NearestExistingFolder(c.path, result);
    EXPECT_EQ(result, c.expected) << c.path;
  }
}

TEST_F(FolderPickers, ChooseFolderOpensInTheNearestFolderMakesNewOnesAndCancelGivesNothing) {
  answers = {root_ + "/Backups", std::nullopt};
  std::string result;
  ChooseFolder("Save to", form, root_ + "/Backups/2016/new", result);
  EXPECT_EQ(result, root_ + "/Backups");
  ChooseFolder("Save to", form, root_ + "/Backups/2016/new", result);
  EXPECT_EQ(result, "") << "cancelled";
  // A folder that is not made yet beside the home folder: the chooser opens in the folder both
  // stand in, not at home.
  answers = {std::nullopt};
  ChooseFolder("Save to", form, root_ + "/home/Tovalin", result);
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests.back().folder, root_ + "/home");
  requests.pop_back();
  for (const TChooserRequest& request : requests) {
    EXPECT_EQ(request.kind, TChooserKind::Folder);
    EXPECT_EQ(request.title, "Save to");
    EXPECT_EQ(request.folder, root_ + "/Backups");
    EXPECT_EQ(request.file_name, "") << "it opens inside the start folder, not beside it in its parent";
    EXPECT_TRUE(request.create_folders);
    EXPECT_EQ(request.owner, form->Handle());
  }
}

TEST_F(FolderPickers, BrowseForFolderOptionsAndStartFolder) {
  struct Case {
    const char* name;
    std::string folder;
    unsigned options;
    std::optional<std::string> answer;
    bool chosen;
    std::string start;   // where the chooser starts
    std::string result;  // the folder afterwards
    bool create_folders;
  };
  const std::string backups = root_ + "/Backups";
  const Case cases[] = {
      {"no options", backups, 0, profile_, true, backups, profile_, false},
      {"new folders", backups, kBrowseNewFolder, backups, true, backups, backups, true},
      {"bits without effect", backups, kBrowseEditBox | kBrowseShareable | 8 | kBrowseIncludeFiles, backups, true,
       backups, backups, false},
      {"a folder that is not there is cleared", backups + "/gone", 0, std::nullopt, false, root_, "", false},
      {"cancelled keeps the folder", backups, kBrowseNewFolder, std::nullopt, false, backups, backups, true},
  };
  TPanel* panel = MakeComponent<TPanel>(form);
  panel->SetParent(form);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    requests.clear();
    answers = {c.answer};
    std::string folder = c.folder;
    EXPECT_EQ(BrowseForFolder("Pick", root_, folder, panel, c.options), c.chosen);
    EXPECT_EQ(folder, c.result);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].folder, c.start);
    EXPECT_EQ(requests[0].create_folders, c.create_folders);
    EXPECT_EQ(requests[0].owner, form->Handle());
  }
  EXPECT_TRUE(errors.empty());
}

TEST_F(FolderPickers, ValidationRefusesANameThatIsNoFolderAndKeepsTheChooser) {
  const std::string typed = root_ + "/Backups/typo";
  answers = {typed, root_ + "/Backups"};
  std::string folder;
  EXPECT_TRUE(BrowseForFolder("Pick", "", folder, nullptr, kBrowseValidate | kBrowseEditBox));
  EXPECT_EQ(folder, root_ + "/Backups");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("\"" + typed + "\""), std::string::npos) << errors[0];
  ASSERT_EQ(requests.size(), 2u) << "the chooser came back after the error box";
  EXPECT_EQ(requests[1].folder, root_ + "/Backups") << "where the typed name was";
  EXPECT_EQ(requests[0].owner, Application().Handle()) << "no control: the application's window";

  // Without validation the chooser's answer is taken as it is; a cancel after an error is a cancel.
  answers = {typed};
  errors.clear();
  EXPECT_TRUE(BrowseForFolder("Pick", "", folder, nullptr, kBrowseEditBox));
  EXPECT_EQ(folder, typed);
  EXPECT_TRUE(errors.empty());
  answers = {typed, std::nullopt};
  folder = root_;
  EXPECT_FALSE(BrowseForFolder("Pick", "", folder, nullptr, kBrowseValidate));
  EXPECT_EQ(folder, root_);
  EXPECT_EQ(errors.size(), 1u);
}

TEST_F(FolderPickers, PickFolderStartsAtTheFolderOrTheRoot) {
  answers = {root_ + "/Backups", std::nullopt};
  std::string folder;
  EXPECT_TRUE(PickFolder(form->Handle(), "Backup folder", root_, folder));
  EXPECT_EQ(folder, root_ + "/Backups");
  EXPECT_FALSE(PickFolder(form->Handle(), "Backup folder", root_, folder));
  EXPECT_EQ(folder, root_ + "/Backups");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].folder, root_);
  EXPECT_EQ(requests[0].file_name, "");
  EXPECT_TRUE(requests[0].create_folders);
  EXPECT_EQ(requests[0].title, "Backup folder");
  EXPECT_EQ(requests[1].folder, root_ + "/Backups");
  EXPECT_EQ(requests[1].file_name, root_ + "/Backups");
}

}  // namespace
