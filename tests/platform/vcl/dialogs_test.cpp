// The class library's choosers run in the application's loop: what they ask the desktop, the
// answer or the cancel that reaches the caller, and timers that keep firing meanwhile.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/vcl/dialogs.h"
#include "platform/vcl/ext_ctrls.h"
#include "platform/vcl/forms.h"
#include "platform/win/chooser.h"
#include "tests/platform/vcl/vcl_test_support.h"

namespace {

// The fixture lets a test call a chooser that returns only once it is answered. Idle time moves
// the test clock on by 10, which fires the 10 ms ticker. On tick number answer_at the handler
// records the pending request and the form's state, then runs the test's answer, so the blocked
// call can return. A test therefore sets answer before it opens a chooser and reads seen
// afterwards.
class DialogsTest : public VclTest {
 protected:
  void SetUp() override {
    VclTest::SetUp();
    form = Application().CreateForm<TForm>();
    form->SetBorderStyle(bsNone);
    form->Show();
    Pump();
    // Time goes on whenever the application has nothing to do (the user is looking at the chooser).
    Application().OnIdle = [this](TObject*, bool&) { clock_->Advance(10); };
    ticker = MakeComponent<TTimer>(form);
    ticker->SetInterval(10);
    ticker->SetOnTimer([this](TObject*) {
      ++ticks;
      // Equality makes the answer run once per count, however many ticks follow. A test that opens
      // a second chooser has to set ticks back to 0 first, or this tick never comes again and
      // nothing answers.
      if (ticks == answer_at && answer) {
        // Recorded before answering, because the request is pending only while the chooser is
        // open.
        seen = PendingHeadlessChooser();
        form_disabled = !IsWindowEnabled(form->Handle());
        answer();
      }
    });
  }

  TForm* form = nullptr;
  TTimer* ticker = nullptr;
  int ticks = 0;
  // Four ticks pass unanswered first, which shows that timers fire while the chooser waits.
  int answer_at = 5;
  std::function<void()> answer;
  std::optional<TChooserRequest> seen;
  bool form_disabled = false;
};

}  // namespace

TEST_F(DialogsTest, AnOpenDialogAnswersWhileTimersKeepFiring) {
  TOpenDialog* dialog = MakeComponent<TOpenDialog>(form);
  dialog->SetTitle("Select firmware");
  dialog->SetInitialDir("/home/user/Downloads");
  // Names and patterns alternate between the bars, and a semicolon separates patterns, with the
  // space after it dropped. "Broken" has an empty pattern list, so two filters remain of three.
  dialog->SetFilter("iPod/iPhone/iPad firmware(*.ipsw)|*.IPSW|Archives|*.zip; *.ZIP|Broken|");
  // Counted from 1 here but from 0 in the request, so 2 arrives as filter_index 1.
  dialog->SetFilterIndex(2);
  dialog->SetDefaultExt(".IPSW");
  answer = [] { AnswerHeadlessChooser("/home/user/Downloads/iPhone_14.8.ipsw"); };
  EXPECT_TRUE(dialog->Execute());
  EXPECT_EQ(dialog->FileName(), "/home/user/Downloads/iPhone_14.8.ipsw");
  EXPECT_GE(ticks, 5);
  EXPECT_TRUE(form_disabled);
  EXPECT_TRUE(IsWindowEnabled(form->Handle()));
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->kind, TChooserKind::OpenFile);
  EXPECT_EQ(seen->title, "Select firmware");
  EXPECT_EQ(seen->folder, "/home/user/Downloads");
  EXPECT_EQ(seen->owner, form->Handle());
  ASSERT_EQ(seen->filters.size(), 2u) << "a name without patterns is no filter";
  EXPECT_EQ(seen->filters[0].name, "iPod/iPhone/iPad firmware(*.ipsw)");
  EXPECT_EQ(seen->filters[0].patterns, (std::vector<std::string>{"*.IPSW"}));
  EXPECT_EQ(seen->filters[1].patterns, (std::vector<std::string>{"*.zip", "*.ZIP"}));
  EXPECT_EQ(seen->filter_index, 1u);

  // Cancelled: false, and the file name stays.
  ticks = 0;
  answer = [] { AnswerHeadlessChooser(std::nullopt); };
  EXPECT_FALSE(dialog->Execute());
  EXPECT_EQ(dialog->FileName(), "/home/user/Downloads/iPhone_14.8.ipsw");
  EXPECT_GE(ticks, 5);
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->file_name, "/home/user/Downloads/iPhone_14.8.ipsw") << "chosen again at the start";
}

TEST_F(DialogsTest, TerminatingTheApplicationCancelsAChooser) {
  TOpenDialog* dialog = MakeComponent<TOpenDialog>(form);
  // No answer is given here: ending the application alone has to release Execute and withdraw the
  // request.
  answer = [] { Application().Terminate(); };
  EXPECT_FALSE(dialog->Execute());
  EXPECT_TRUE(Application().Terminated());
  EXPECT_FALSE(PendingHeadlessChooser().has_value());
}

TEST_F(DialogsTest, SelectDirectoryStartsAtTheFolderOrTheRoot) {
  struct Case {
    const char* name;
    std::string directory;
    TSelectDirExtOpts options;
    // No value stands for a cancel: SelectDirectory must then return false and leave the directory
    // unchanged.
    std::optional<std::string> answer;
    std::string expected_folder;  // where the chooser starts
    bool create_folders;
  };
  const Case cases[] = {
      {"from the folder", "/home/user/Backups", {sdNewUI, sdNewFolder}, "/home/user/Backups/2016", "/home/user/Backups",
       true},
      {"from the root", "", {sdNewUI}, "/media/disk", "/media", false},
      {"cancelled", "/home/user/Backups", {sdNewUI}, std::nullopt, "/home/user/Backups", false},
  };
  TPanel* panel = MakeComponent<TPanel>(form);
  panel->SetParent(form);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ticks = 0;
    answer = [&c] { AnswerHeadlessChooser(c.answer); };
    // A copy, as the call writes the chosen folder into its argument and the case is const.
    std::string directory = c.directory;
    EXPECT_EQ(SelectDirectory("Where to save", "/media", directory, c.options, panel), c.answer.has_value());
    EXPECT_EQ(directory, c.answer.value_or(c.directory));
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->kind, TChooserKind::Folder);
    EXPECT_EQ(seen->title, "Where to save");
    EXPECT_EQ(seen->folder, c.expected_folder);
    EXPECT_EQ(seen->create_folders, c.create_folders);
    // The panel was passed as parent, yet the request names the window of the form it lies in.
    EXPECT_EQ(seen->owner, form->Handle());
  }
}
