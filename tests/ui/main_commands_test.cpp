// The main window's options menu and its commands, the veil, and the settings and about dialogs.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "controls/sk_combo_box.h"
#include "controls/sk_combo_box_panel.h"
#include "controls/sk_image_button.h"
#include "controls/sk_label.h"
#include "controls/sk_mask_layer.h"
#include "controls/sk_skin_menu.h"
#include "foundation/ini_files.h"
#include "foundation/language.h"
#include "foundation/settings.h"
#include "platform/base/files.h"
#include "platform/base/main_queue.h"
#include "platform/vcl/img_list.h"
#include "platform/vcl/menus.h"
#include "platform/win/paint.h"
#include "tests/platform/vcl/vcl_test_support.h"
#include "tests/support/test_support.h"
#include "ui/about_box.h"
#include "ui/main_form.h"
#include "ui/msg_box.h"
#include "ui/open_link.h"
#include "ui/repair_page.h"
#include "ui/results_page.h"
#include "ui/settings_dialog.h"
#include "ui/start_page.h"
#include "controls/page_note.h"

namespace {

// Runs `answer` on the main thread once it says it found its dialog showing (it answers false
// until then); showing the veil handles messages before the dialog is up.
void AnswerWhenShown(std::function<bool()> answer) {
  // The queued closure holds its own copy of `answer`, so the caller's argument may be gone by the
  // time it runs. What `answer` itself captures by reference must still be alive then, because a
  // false answer queues another try, again and again until one returns true.
  QueueOnMainThread([answer] {
    if (!answer()) AnswerWhenShown(answer);
  });
}

class MainCommandsTest : public VclTest {
 protected:
  // Declared before config_, whose value is built from its path: members are initialised in the
  // order they are declared and destroyed in reverse, so the environment entry goes before the
  // folder does.
  ScopedTempFolder dir_{"tl_commands_"};
  ScopedEnv config_{"XDG_CONFIG_HOME", dir_.Path() + "config"};
};

TEST_F(MainCommandsTest, TheOptionsMenuListsItsEntriesInOrderWithTheirCommands) {
  TComponentPtr<TFormTovalinMain> form = MakeOwned<TFormTovalinMain>();
  struct TEntry {
    const char* name;
    const char* caption;
    int icon;
  };
  const TEntry entries[] = {
      {"Setting1", "Settings ...", 0},
      {"Whatsnew1", "What's New", -1},
      {"N1", "-", -1},
      {"SendFeedback1", "Send Feedback", 1},
      {"echnicalsupport1", "Technical Support", 3},
      {"Checkforupdates1", "Check for Updates", 2},
      {"N2", "-", -1},
      {"UserManual1", "User Manual", -1},
      {"QuenlowOnline1", "Quenlow Online", -1},
      {"About1", "About", -1},
  };
  TMenuItem* root = form->pmMain->Items();
  // An assertion that stops the test, because the loop below runs to the menu's own count and
  // would read past the table if the menu held more entries.
  ASSERT_EQ(root->Count(), static_cast<int>(std::size(entries)));
  for (int i = 0; i < root->Count(); ++i) {
    SCOPED_TRACE(entries[i].name);
    TMenuItem* item = root->Items(i);
    EXPECT_EQ(item->Name(), entries[i].name);
    EXPECT_EQ(item->Caption(), entries[i].caption);
    EXPECT_EQ(item->ImageIndex(), entries[i].icon);
    // Separators must have no handler and every other entry must have one: N1 and N2 with the
    // caption "-" expect none, the remaining eight expect one.
    EXPECT_EQ(static_cast<bool>(item->OnClick), !item->IsLine());
  }
  // The icons named in the table run from 0 to 3, so four images are just enough for them; -1
  // stands for an entry without one.
  EXPECT_EQ(form->pmMain->Images()->Count(), 4);
  EXPECT_EQ(form->btnSetting->PopupMenu(), form->pmMain);
  EXPECT_FALSE(form->pmMain->DropShadow());
  EXPECT_EQ(form->pmMain->ColorBackground(), static_cast<TColor>(1249550));
}

TEST_F(MainCommandsTest, WebCommandsOpenTheirHttpsPagesThroughXdgOpen) {
  TComponentPtr<TFormTovalinMain> form = MakeOwned<TFormTovalinMain>();
  WriteRecorder(dir_.Path() + "bin/xdg-open", dir_.Path() + "opened.txt");
  // PATH names this folder alone, so the xdg-open that gets found is the recorder written above
  // and no browser starts on the machine running the test.
  const ScopedEnv path("PATH", dir_.Path() + "bin");
  struct TCase {
    TMenuItem* item;
    const char* page;
  };
  const TCase cases[] = {
      {form->echnicalsupport1, "https://www.quenlow.example/tovalin/faqs.php"},
      {form->UserManual1, "https://www.quenlow.example/tovalin/usermanual.php?product=tovalinpc"},
      {form->QuenlowOnline1, "https://www.quenlow.example/tovalin/"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.item->Name());
    // The file of the previous case has to go first, or the wait below could be met by the old
    // page before the new one is written.
    std::remove((dir_.Path() + "opened.txt").c_str());
    c.item->Click();
    EXPECT_EQ(WaitForFile(dir_.Path() + "opened.txt"), std::string(c.page) + "\n");
  }
  std::remove((dir_.Path() + "opened.txt").c_str());
  form->btnLikeClick(form->btnLike);
  // rfind with start position 0 can only match at the very beginning, so this is a prefix test:
  // the page must be opened over https, whatever its address.
  EXPECT_EQ(WaitForFile(dir_.Path() + "opened.txt").rfind("https://", 0), 0u);
}

TEST_F(MainCommandsTest, WhatsNewAndFeedbackDoNothingWithoutTheirFiles) {
  TComponentPtr<TFormTovalinMain> form = MakeOwned<TFormTovalinMain>();
  // A program folder that holds neither the history nor the feedback tool.
  EXPECT_EQ(form->ProgramFolder, GetExecutableDir());
  form->ProgramFolder = dir_.Path() + "program/";
  ForceDirectories(form->ProgramFolder);
  WriteRecorder(dir_.Path() + "bin/xdg-open", dir_.Path() + "opened.txt");
  const ScopedEnv path("PATH", dir_.Path() + "bin");
  // Neither command gives a sign when it does nothing, and waiting for a file that should not come
  // would settle little. So both are clicked first and a command known to open a page follows.
  form->Whatsnew1->Click();
  form->SendFeedback1->Click();
  // A page opened afterwards is the first thing xdg-open sees.
  form->QuenlowOnline1->Click();
  // The whole content is compared, so the file must hold that one address and nothing from the two
  // commands before it.
  EXPECT_EQ(WaitForFile(dir_.Path() + "opened.txt"), "https://www.quenlow.example/tovalin/\n");
}

TEST_F(MainCommandsTest, WhatsNewOpensTheHistoryAndFeedbackStartsTheToolWithTheLanguage) {
  TComponentPtr<TFormTovalinMain> form = MakeOwned<TFormTovalinMain>();
  form->ProgramFolder = dir_.Path() + "program/";
  WriteTestFile(form->ProgramFolder + "History.txt", "what is new\n");
  // The recorder takes the place of the feedback tool in the program folder. It writes down the
  // arguments it is started with, one to a line, which is how the expected text further down is
  // laid out.
  WriteRecorder(form->ProgramFolder + "Quibrant", dir_.Path() + "feedback.txt");
  WriteRecorder(dir_.Path() + "bin/xdg-open", dir_.Path() + "opened.txt");
  const ScopedEnv path("PATH", dir_.Path() + "bin");
  form->Whatsnew1->Click();
  EXPECT_EQ(WaitForFile(dir_.Path() + "opened.txt"), form->ProgramFolder + "History.txt\n");
  form->SendFeedback1->Click();
  // Two separate arguments, the switch and then the name of the language in use, not one string
  // with a space in it.
  EXPECT_EQ(WaitForFile(dir_.Path() + "feedback.txt"), "/Lan\nEnglish\n");
}

// Answers the first message box that shows with OK and keeps its text (and, with
// TOVALIN_LOOK_DIR set, its picture as `picture`).
std::string AnswerTheNextBox(const std::string& picture = {}) {
  std::string text;
  AnswerWhenShown([&text, picture] {
    for (TFormMsgBox* box : OpenMsgBoxes()) {
      // Skips a box that already has its answer but is still listed, and one that is created but
      // not on screen yet. If no box qualifies, the closure answers false and is queued again.
      if (box->ModalResult() != 0 || !box->Visible()) continue;
      text = box->lbl_Des->Caption();
      const char* dir = std::getenv("TOVALIN_LOOK_DIR");
      if (!picture.empty() && dir != nullptr && *dir != '\0') {
        // A few rounds of messages let the box finish painting before its picture is taken.
        for (int i = 0; i < 5; ++i) Application().ProcessMessages();
        SaveWindowToPng(box->Handle(), std::string(dir) + "/" + picture);
      }
      // The text was read before this, since the result ends the dialog and the box need not
      // outlive it.
      box->SetModalResult(mrOk);
      return true;
    }
    return false;
  });
  // Pumping the queue is what lets both the box and its answer run. The wait ends as soon as a
  // text has been read; 60000 turns of 10 ms each bound it at about ten minutes, after which the
  // empty text is returned and the caller's checks fail.
  for (int i = 0; i < 60000 && text.empty(); ++i) WaitAndPumpMainThreadQueue(10);
  return text;
}

TEST_F(MainCommandsTest, ALinkThatCannotBeOpenedSaysSoAndShowsTheAddress) {
  TComponentPtr<TFormTovalinMain> form = MakeOwned<TFormTovalinMain>();
  form->Show();
  Pump();
  const std::string support = "https://www.quenlow.example/tovalin/faqs.php";
  // xdg-open finds nothing to open the page with (its status 3), or is not there at all.
  WriteTestFile(dir_.Path() + "failing/xdg-open", "#!/bin/sh\nexit 3\n");
  // A freshly written file carries no execute permission, and without it the script could not be
  // started, so its exit status 3 would never be seen.
  chmod((dir_.Path() + "failing/xdg-open").c_str(), 0755);
  // The folder exists but stays empty: with PATH pointing here, the look-up of xdg-open finds
  // nothing.
  ForceDirectories(dir_.Path() + "none");
  struct TCase {
    const char* path;
    std::function<void()> open;
    std::string address;
  } cases[] = {
      {"failing", [&] { form->echnicalsupport1->Click(); }, support},
      {"none", [&] { form->echnicalsupport1->Click(); }, support},
      {"none", [&] { form->btnLikeClick(form->btnLike); }, "https://social.quenlow.example/tovalin"},
      {"none", [&] { OpenLinkOrSay("https://support.apple.com/downloads/ipsw"); },
       "https://support.apple.com/downloads/ipsw"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.address);
    const ScopedEnv path("PATH", dir_.Path() + c.path);
    c.open();
    // Opening comes first and answering second, so the message has to appear while
    // AnswerTheNextBox pumps the queue. `c` is a reference into the array, which is why comparing
    // addresses picks out the first case, the one that gets a picture.
    const std::string text = AnswerTheNextBox(&c == &cases[0] ? "link_not_opened.png" : "");
    EXPECT_NE(text.find(c.address), std::string::npos) << "awaited: a message naming the address; got " << text;
    EXPECT_NE(text.find("could not be opened"), std::string::npos) << text;
  }
}

TEST_F(MainCommandsTest, TheVeilStaysUpUntilEveryShowIsHidden) {
  TComponentPtr<TFormTovalinMain> form = MakeOwned<TFormTovalinMain>();
  form->Show();
  Pump();
  EXPECT_EQ(form->MaskLayer->MaskMode(), mmImage);
  EXPECT_EQ(form->MaskLayer->MaskFilter(), mfBlur);
  // Shows are counted: two of them need two hides, so the veil is still up after the first hide
  // (count 1) and gone after the second (count 0).
  form->ShowMask();
  form->ShowMask();
  EXPECT_TRUE(form->MaskLayer->Shown());
  form->HideMask();
  EXPECT_TRUE(form->MaskLayer->Shown());
  form->HideMask();
  EXPECT_FALSE(form->MaskLayer->Shown());
  EXPECT_EQ(form->MaskLayer->ShowCount(), 0);
  // A click on the veil takes one show away.
  form->ShowMask();
  form->MaskLayerClick(form->MaskLayer);
  EXPECT_FALSE(form->MaskLayer->Shown());
  {
    // The veil belongs to the scope object: up from its construction, down when the block ends,
    // without a call to HideMask.
    const TMaskScope veil(form.get());
    EXPECT_TRUE(form->MaskLayer->Shown());
  }
  EXPECT_FALSE(form->MaskLayer->Shown());
}

TEST_F(MainCommandsTest, TheSettingsAndAboutDialogsAreShownUnderTheVeil) {
  TComponentPtr<TFormTovalinMain> form = MakeOwned<TFormTovalinMain>();
  form->Show();
  Pump();
  // Starts at -1 so that an answer that never ran cannot be mistaken for a count of 0 shows.
  int count_while_open = -1;
  bool settings_open = false;
  // Has to be queued before the menu entry is clicked: the click runs the dialog and comes back
  // only once it is closed, so nothing after it could press Cancel.
  AnswerWhenShown([&] {
    if (form->FSettingForm == nullptr || !form->FSettingForm->Visible()) return false;
    count_while_open = form->MaskLayer->ShowCount();
    settings_open = true;
    static_cast<TfrmSetting*>(form->FSettingForm)->skbtn_CancelClick(nullptr);
    return true;
  });
  form->Setting1->Click();
  EXPECT_TRUE(settings_open);
  EXPECT_EQ(count_while_open, 1);
  // The main window must drop its pointer when the dialog closes, as the answer above takes a
  // non-null pointer to mean that the dialog is there.
  EXPECT_EQ(form->FSettingForm, nullptr);
  EXPECT_EQ(form->MaskLayer->ShowCount(), 0);
  EXPECT_FALSE(form->MaskLayer->Shown());
  // Cancel writes nothing.
  EXPECT_FALSE(FileExists(MainIniPath()));

  std::string version;
  // Set back to -1, because the 1 left over from the settings dialog would otherwise satisfy the
  // check for the about dialog.
  count_while_open = -1;
  AnswerWhenShown([&] {
    // The dialog is looked up by name among the open forms. Until it exists the cast gives null,
    // and the closure asks to be run again.
    auto* about = dynamic_cast<TfrmAbout*>(Screen().FindForm("TfrmAbout"));
    if (about == nullptr || !about->Visible()) return false;
    count_while_open = form->MaskLayer->ShowCount();
    // The caption is copied out before the dialog is told to close; the checks after the click
    // work on the copy.
    version = about->sklbl_Version->Caption();
    about->skbtn_CloseClick(nullptr);
    return true;
  });
  form->About1->Click();
  EXPECT_EQ(count_while_open, 1);
  EXPECT_FALSE(version.empty());
  EXPECT_NE(version, "V 1.0");
  EXPECT_EQ(form->MaskLayer->ShowCount(), 0);
}

// A language folder of the test's own: English and one more language.
class SettingsDialogTest : public MainCommandsTest {
 protected:
  void SetUp() override {
    MainCommandsTest::SetUp();
    WriteTestFile(languages_ + "English.lng", "[Main]\nDisplayName=English\n");
    // The German text is split after \xA4 on purpose. A hex escape takes in every hex digit that
    // follows, so the "c" of "che" would become part of it if the literal were not broken there.
    WriteTestFile(languages_ + "Deutsch.lng",
                  "[Main]\nDisplayName=Deutsch\n[Tovalin_frmSetting]\nsklbl_Lan.Caption=Sprache der Oberfl\xC3\xA4"
                  "che\nsklbl_Name.Caption=Einstellungen\n");
  }
  TComponentPtr<TfrmSetting> MakeDialog(const std::string& folder) {
    TComponentPtr<TfrmSetting> dialog = MakeOwned<TfrmSetting>();
    // The order matters: the test's folder has to be scanned before the saved language is applied,
    // since that language's texts come from it, and FormShow runs last, on a dialog already in its
    // language.
    dialog->Language().ScanFolder(folder, true);
    // Taken from the saved settings and not fixed to English, so a dialog made after another one
    // saved "Deutsch" comes up in German.
    dialog->ApplyLanguage(TIniTLSet::GetLanguage());
    dialog->FormShow(dialog.get());
    return dialog;
  }
  // The path comes from the base class's folder, which is complete before this member is
  // initialised.
  std::string languages_ = dir_.Path() + "Language/";
};

TEST_F(SettingsDialogTest, OkSavesTheLanguageAndTheBackQuestionAndANewDialogReadsThemBack) {
  {
    TComponentPtr<TfrmSetting> dialog = MakeDialog(languages_);
    ASSERT_EQ(dialog->cbb_Lan->Items()->Count(), 2);
    EXPECT_EQ(dialog->cbb_Lan->Text(), "English");
    EXPECT_TRUE(dialog->skbtn_Notify->Checked());
    // Measured before the language changes, as the fixed point for the comparison after OK.
    const int line_right = dialog->img_line1->Left() + dialog->img_line1->Width();
    // Looked up by name, so the test does not depend on the order in which the languages are
    // listed.
    dialog->cbb_Lan->SetItemIndex(dialog->cbb_Lan->Items()->IndexOf("Deutsch"));
    dialog->skbtn_Notify->SetChecked(false);
    dialog->skbtn_OKClick(nullptr);
    EXPECT_EQ(dialog->ModalResult(), kDialogClosed);
    EXPECT_EQ(dialog->sklbl_Name->Caption(), "Einstellungen");
    // The longer heading pushes its line right; its right end stays.
    EXPECT_GT(dialog->img_line1->Left(), 96);
    EXPECT_EQ(dialog->img_line1->Left() + dialog->img_line1->Width(), line_right);
  }
  // Reads the file itself and not through the settings functions, which pins down the stored form:
  // the language by its name and the cleared check as "0".
  TIniFile ini(MainIniPath());
  EXPECT_EQ(ini.ReadString("Main", "Language", ""), "Deutsch");
  EXPECT_EQ(ini.ReadString("Notify", "BackNotify", ""), "0");
  EXPECT_EQ(GetUILanguage(), "Deutsch");

  TComponentPtr<TfrmSetting> again = MakeDialog(languages_);
  EXPECT_EQ(again->cbb_Lan->Text(), "Deutsch");
  EXPECT_FALSE(again->skbtn_Notify->Checked());
  EXPECT_EQ(again->sklbl_Name->Caption(), "Einstellungen");
}

TEST_F(SettingsDialogTest, ALanguageNamedInAnotherLetterCaseIsNoChange) {
  TComponentPtr<TfrmSetting> dialog = MakeDialog(languages_);
  // The name differs from the current one in letter case only, and the language must go on being
  // reported as "English", not in the spelling passed in.
  dialog->ChangeLanguage("ENGLISH");
  EXPECT_EQ(dialog->Language().GetLanguageName(), "English");
  dialog->ChangeLanguage("deutsch");
  EXPECT_EQ(dialog->Language().GetLanguageName(), "Deutsch");
  // OK without a change keeps the language and writes it with the back question.
  dialog->cbb_Lan->SetItemIndex(dialog->cbb_Lan->Items()->IndexOf("Deutsch"));
  dialog->skbtn_OKClick(nullptr);
  EXPECT_EQ(TIniTLSet::GetLanguage(), "Deutsch");
  EXPECT_TRUE(TIniTLSet::GetBackNotify());
}

TEST_F(SettingsDialogTest, AnEmptyLanguageFolderOffersEnglishAlone) {
  ForceDirectories(dir_.Path() + "Empty");
  TComponentPtr<TfrmSetting> dialog = MakeDialog(dir_.Path() + "Empty/");
  // No language file is there to be found, so the single entry is English, which the dialog offers
  // by itself.
  ASSERT_EQ(dialog->cbb_Lan->Items()->Count(), 1);
  EXPECT_EQ(dialog->cbb_Lan->Text(), "English");
  dialog->skbtn_OKClick(nullptr);
  EXPECT_EQ(TIniTLSet::GetLanguage(), "English");
}

// The dialog by keyboard: it opens with the language list marked; Tab walks the back question, OK,
// Cancel, close and the language list again; Space answers the back question; Escape leaves the
// settings as they were, Return saves them.
TEST_F(SettingsDialogTest, TabWalksTheSettingsSpaceTogglesEscapeCancelsReturnSaves) {
  // Escape has to come first. It leaves the back question on, which the assertion below needs in
  // the second pass; Return saves it as off, and the other way round the Escape pass would begin
  // with it cleared.
  for (UINT key : {VK_ESCAPE, VK_RETURN}) {
    SCOPED_TRACE(key == VK_RETURN ? "Return" : "Escape");
    TComponentPtr<TfrmSetting> dialog = MakeDialog(languages_);
    ASSERT_TRUE(dialog->skbtn_Notify->Checked());
    // Queued ahead of ShowModal, which blocks, so that the keys arrive while the dialog is
    // running. Capturing by reference holds because ShowModal returns only after the last key has
    // closed the dialog.
    QueueOnMainThread([&] {
      const auto held = [&]() -> std::string {
        TControl* control = dialog->KeyboardControl();
        // The combo box takes the focus on its face, a control of its own, so the face is reported
        // under the combo box's name.
        return control == nullptr ? "" : control == dialog->cbb_Lan->Face() ? "cbb_Lan" : control->Name();
      };
      EXPECT_EQ(held(), "cbb_Lan") << "the dialog opens with its first stop";
      EXPECT_TRUE(dialog->ShowsFocusMark(dialog->cbb_Lan->Face())) << "and its focus visible";
      std::vector<std::string> walked;
      // Five steps for five stops: four other controls, and the fifth Tab wraps round to the
      // language list where the walk began.
      for (int i = 0; i < 5; ++i) {
        Key(VK_TAB, "\t");
        walked.push_back(held());
      }
      EXPECT_EQ(walked, (std::vector<std::string>{"skbtn_Notify", "skbtn_OK", "skbtn_Cancel", "skbtn_Close",
                                                  "cbb_Lan"}));
      // From the language list one more Tab reaches the back question, so that Space lands on it
      // and clears it.
      Key(VK_TAB, "\t");
      Key(VK_SPACE, " ");
      EXPECT_FALSE(dialog->skbtn_Notify->Checked());
      // Return on a check is the default button's.
      Key(key, key == VK_RETURN ? "\r" : "\x1b");
    });
    dialog->ShowModal();
    // Space cleared the check in both passes. After Escape the saved value is still true, after
    // Return it is false.
    EXPECT_EQ(TIniTLSet::GetBackNotify(), key == VK_ESCAPE);
  }
}

// The back question's check box and its caption keep a gap: the box's columns, then columns the
// dialog's background alone, then the caption's first letter.
TEST_F(SettingsDialogTest, TheBackQuestionsBoxKeepsAGapToItsCaption) {
  TComponentPtr<TfrmSetting> dialog = MakeDialog(languages_);
  dialog->Show();
  for (int i = 0; i < 3; ++i) Pump();
  TSkImageButton* check = dialog->skbtn_Notify;
  // A column shows something where a pixel of it differs from the background left of the button.
  std::vector<bool> drawn;
  for (int x = 0; x < check->Width(); ++x) {
    bool any = false;
    // The reference is the pixel four columns left of the button in the same row, so a background
    // that changes from top to bottom does not count as drawing.
    for (int y = 0; y < check->Height() && !any; ++y) any = PixelAt(check, x, y) != PixelAt(check, -4, y);
    drawn.push_back(any);
  }
  // Finds the first column at or after `from` with the wanted state, or the number of columns if
  // there is none. That end value can be passed in again without reading past the vector, so only
  // the last result needs an assertion.
  const auto next = [&](std::size_t from, bool value) {
    while (from < drawn.size() && drawn[from] != value) ++from;
    return from;
  };
  // With a box in columns 0 to 14 and the caption starting at column 22, the three searches give
  // 0, 15 and 22: a box 15 columns wide and a gap of 7.
  const std::size_t box_left = next(0, true);
  const std::size_t box_right = next(box_left, false);
  const std::size_t caption_left = next(box_right, true);
  ASSERT_LT(caption_left, drawn.size()) << "the box and the caption show";
  EXPECT_GE(box_right - box_left, 14u) << "the box alone first";
  EXPECT_LE(box_right - box_left, 16u) << "the box alone first";
  EXPECT_GE(caption_left - box_right, 5u) << "columns of background between the box and the caption's \"N\"";
}

TEST_F(MainCommandsTest, ANewLanguageKeepsTheDeviceNamesOfTheStartPage) {
  TComponentPtr<TFrameHalfPageForm> page = MakeOwned<TFrameHalfPageForm>();
  page->lblConnDevName->SetCaption("Sample iPhone (iPhone 8)");
  page->lblBakDevName->SetCaption("Sample iPhone (iPhone 8)");
  page->lblFixOSDevName->SetCaption("Sample iPhone (iPhone 8)");
  // Applies the texts again. The device names were put in at run time, so they must survive and
  // not fall back to the captions the page was built with.
  page->SetLanguage("");
  EXPECT_EQ(page->lblConnDevName->Caption(), "Sample iPhone (iPhone 8)");
  EXPECT_EQ(page->lblBakDevName->Caption(), "Sample iPhone (iPhone 8)");
  EXPECT_EQ(page->lblFixOSDevName->Caption(), "Sample iPhone (iPhone 8)");
}

// The box around the white pixels a button shows; empty when there are none.
class ButtonCaptionTest : public MainCommandsTest {
 protected:
  TRect WhiteBox(TControl* button) {
    // Starts inside out, with the left and top at the far edges and the right and bottom at 0, so
    // the first white pixel sets all four sides. Right and bottom are exclusive: a single pixel at
    // (60, 20) gives {60, 20, 61, 21}.
    TRect box{button->Width(), button->Height(), 0, 0};
    for (int y = 0; y < button->Height(); ++y) {
      for (int x = 0; x < button->Width(); ++x) {
        const COLORREF c = PixelAt(button, x, y);
        // All three channels must reach 240, which leaves out the softened edges of the letters
        // along with the button's colours.
        if (GetRValue(c) < 240 || GetGValue(c) < 240 || GetBValue(c) < 240) continue;
        box = {std::min(box.Left, x), std::min(box.Top, y), std::max(box.Right, x + 1), std::max(box.Bottom, y + 1)};
      }
    }
    // Without a white pixel the left is still the button's width and the right still 0, and that
    // becomes an empty rectangle.
    return box.Left < box.Right ? box : TRect{};
  }
  // Shows the window with the page that holds the button in front.
  void ShowButton(TFormTovalinMain& form, TPageTab* main_page, TPageNote* inner, TPageTab* inner_page,
                  TSkImageButton* button) {
    // The outer page comes to the front before the inner one, and `inner` may be null for a button
    // that sits on the main page directly. The pumping at the end lets the button paint before its
    // pixels are read.
    form.PageNoteFrame->SetActivePage(main_page);
    if (inner != nullptr) inner->SetActivePage(inner_page);
    button->SetVisible(true);
    for (int i = 0; i < 3; ++i) Pump();
  }
};

TEST_F(ButtonCaptionTest, TheBigButtonsShowTheirHintsWhiteAndCentred) {
  TComponentPtr<TFormTovalinMain> form = MakeOwned<TFormTovalinMain>();
  form->Show();
  TFrameHalfPageForm* home = form->FHomePage;
  TFrameFixOS* repair = form->FFixOSPage;
  struct TCase {
    const char* name;
    TSkImageButton* button;
    TPageTab* main_page;
    TPageNote* inner;
    TPageTab* inner_page;
    TRect text_area;  // where the text is centred
  };
  const TRect big{10, 0, 195, 50};
  // Centred to within the letters' side bearings (their ink is narrower than their advance).
  const TCase cases[] = {
      {"device SCAN", home->btnBackupDev, form->ptHomePage, home->PageNote, home->ptConnectDev, big},
      {"backup STOP", home->btnBackupStop, form->ptHomePage, home->PageNote, home->ptBackupDev, big},
      {"backup list SCAN (disabled)", home->btnScanBackup, form->ptHomePage, home->PageNote, home->ptBackupList, big},
      {"repair NEXT", home->btnFixOSNext, form->ptHomePage, home->PageNote, home->ptiOSFix, big},
      {"REPAIR", repair->btnFixOSNext, form->ptFixOS, repair->PageNote, repair->ptDownloadIPSW, big},
      {"RECOVER", form->FShowPage->btnRecover, form->ptHoardexShow, nullptr, nullptr, {43, 8, 131, 33}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The text is drawn, not the caption.
    EXPECT_EQ(c.button->Caption(), "");
    ShowButton(*form, c.main_page, c.inner, c.inner_page, c.button);
    const TRect text = WhiteBox(c.button);
    // An empty box would make the position checks below meaningless, so the case stops here if no
    // text was drawn.
    ASSERT_FALSE(IsRectEmpty(text));
    EXPECT_TRUE(text.Left >= c.text_area.Left && text.Right <= c.text_area.Right) << ::testing::PrintToString(text);
    // Compares the two side margins. In the area from 10 to 195, a text from 70 to 134 leaves 60
    // and 61, a difference of 1; up to 3 is accepted, and up to 4 between top and bottom.
    EXPECT_LE(std::abs((text.Left - c.text_area.Left) - (c.text_area.Right - text.Right)), 3) << ::testing::PrintToString(text);
    EXPECT_LE(std::abs((text.Top - c.text_area.Top) - (c.text_area.Bottom - text.Bottom)), 4) << ::testing::PrintToString(text);
  }
  // The hidden STOP of a running repair draws its hint the same way.
  EXPECT_EQ(repair->btnStopFix->Caption(), "");
  // This button is not brought to the front, so only the presence of its paint handler is checked,
  // not its pixels.
  EXPECT_TRUE(static_cast<bool>(repair->btnStopFix->OnPaintEnd));
}

TEST_F(ButtonCaptionTest, ANewLanguageReachesTheDrawnTexts) {
  const std::string languages = dir_.Path() + "Language/";
  WriteTestFile(languages + "English.lng", "[Main]\nDisplayName=English\n");
  WriteTestFile(languages + "Deutsch.lng",
                "[Main]\nDisplayName=Deutsch\n[Velmora_FrameHalfPageForm]\nbtnBackupDev.Hint=ANALYSIEREN\n"
                "[Velmora_FrameFixOS]\nbtnFixOSNext.Hint=REPARIEREN\n");
  TComponentPtr<TFormTovalinMain> form = MakeOwned<TFormTovalinMain>();
  form->Show();
  TFrameHalfPageForm* home = form->FHomePage;
  TFrameFixOS* repair = form->FFixOSPage;
  // Each page has a language object of its own, so the folder has to be scanned once for each of
  // them.
  home->Language().ScanFolder(languages, false);
  repair->Language().ScanFolder(languages, false);
  ShowButton(*form, form->ptHomePage, home->PageNote, home->ptConnectDev, home->btnBackupDev);
  const TRect scan = WhiteBox(home->btnBackupDev);
  ShowButton(*form, form->ptFixOS, repair->PageNote, repair->ptDownloadIPSW, repair->btnFixOSNext);
  const TRect repair_text = WhiteBox(repair->btnFixOSNext);

  TIniTLSet::SetLanguage("Deutsch");
  TMessage message{WM_LANGUAGE_CHANGED, 0, 0, 0};
  // The handler is called directly, not through a posted message, so the new hints can be checked
  // as soon as it returns.
  form->WMLanguageChanged(message);
  EXPECT_EQ(home->btnBackupDev->Hint(), "ANALYSIEREN");
  EXPECT_EQ(home->btnBackupDev->Caption(), "");
  EXPECT_EQ(repair->btnFixOSNext->Hint(), "REPARIEREN");
  EXPECT_EQ(repair->btnFixOSNext->Caption(), "");
  // The repainted buttons show the longer words: wider; eleven letters in a smaller size.
  for (int i = 0; i < 3; ++i) Pump();
  // Measured first because the repair page is still the one in front; the start page has to be
  // shown again before its button can be measured.
  const TRect repair_new = WhiteBox(repair->btnFixOSNext);
  // REPARIEREN has ten letters and is drawn at 14 where REPAIR has 18, so only the width is
  // compared: four more letters outweigh the smaller size.
  EXPECT_GT(repair_new.Width(), repair_text.Width());
  ShowButton(*form, form->ptHomePage, home->PageNote, home->ptConnectDev, home->btnBackupDev);
  const TRect analyse = WhiteBox(home->btnBackupDev);
  EXPECT_GT(analyse.Width(), scan.Width());
  EXPECT_LT(analyse.Height(), scan.Height());
}

// Pictures of the window with each page's big button, for a look by eye: written only when
// TOVALIN_LOOK_DIR names a folder.
TEST_F(ButtonCaptionTest, PicturesOfThePagesWithTheirBigButtons) {
  const char* dir = std::getenv("TOVALIN_LOOK_DIR");
  if (dir == nullptr || *dir == '\0') GTEST_SKIP() << "TOVALIN_LOOK_DIR not set";
  const std::string out = std::string(dir) + "/";
  TComponentPtr<TFormTovalinMain> form = MakeOwned<TFormTovalinMain>();
  form->Show();
  TFrameHalfPageForm* home = form->FHomePage;
  home->lblConnDevName->SetCaption("Sample iPhone (iPhone 8)");
  ShowButton(*form, form->ptHomePage, home->PageNote, home->ptConnectDev, home->btnBackupDev);
  SaveWindowToPng(form->Handle(), out + "start_scan.png");
  ShowButton(*form, form->ptHomePage, home->PageNote, home->ptiOSFix, home->btnFixOSNext);
  SaveWindowToPng(form->Handle(), out + "start_next.png");
  ShowButton(*form, form->ptFixOS, form->FFixOSPage->PageNote, form->FFixOSPage->ptDownloadIPSW,
             form->FFixOSPage->btnFixOSNext);
  SaveWindowToPng(form->Handle(), out + "repair_repair.png");
  ShowButton(*form, form->ptHoardexShow, nullptr, nullptr, form->FShowPage->btnRecover);
  SaveWindowToPng(form->Handle(), out + "results_recover.png");
  // A tab's skinned hint.
  ShowButton(*form, form->ptHomePage, nullptr, nullptr, home->btnFromDevicePage);
  MoveTo(home->btnFromDevicePage, 150, 20);
  MoveTo(home->btnFromDevicePage, 152, 20);
  Advance(1000);
  // The picture is left out when no hint window came up; this test looks at nothing and so does
  // not fail over it.
  if (THintWindow* hint = Application().HintWindow(); hint != nullptr && hint->HandleAllocated())
    SaveWindowToPng(hint->Handle(), out + "start_tab_hint.png");
}

TEST_F(ButtonCaptionTest, AfterAFailedDrawingTheHintBecomesThePlainCaption) {
  TComponentPtr<TFormTovalinMain> form = MakeOwned<TFormTovalinMain>();
  TSkImageButton* button = form->FHomePage->btnBackupDev;
  // Set beforehand, as if an earlier drawing had failed. PaintHintCaption then has to put the hint
  // into the caption, which is empty as long as drawing works, so that the button still shows its
  // word.
  std::atomic<bool> failed{true};
  PaintHintCaption(*button, Rect(10, 0, 195, 50), 18, failed);
  EXPECT_EQ(button->Caption(), "SCAN");
}

TEST(ButtonCaption, TheSizeFollowsTheCaptionsLength) {
  // The cases sit on both sides of each step: six characters give 18, seven and eight 16, nine and
  // ten 14, eleven 12. Counted in bytes, the six two-byte letters would be 12 long and wrongly get
  // the smallest size.
  const std::pair<const char*, int> cases[] = {
      {"SCAN", 18}, {"NEXT", 18}, {"REPAIR", 18}, {"RECOVER", 16}, {"CONTINUE", 16},
      {"ANALYSING", 14}, {"0123456789", 14}, {"01234567890", 12},
      // Characters, not bytes: six letters of two bytes each stay at 18, eleven at 12.
      {"\xC3\x9C\xC3\x9C\xC3\x9C\xC3\x9C\xC3\x9C\xC3\x9C", 18},
      {"\xE6\x89\xAB\xE6\x8F\x8F\xE6\x89\xAB\xE6\x8F\x8F\xE6\x89\xAB\xE6\x8F\x8F\xE6\x89\xAB\xE6\x8F\x8F\xE6\x89\xAB\xE6\x8F\x8F\xE6\x89\xAB", 12},
  };
  for (const auto& [caption, size] : cases) EXPECT_EQ(ButtonCaptionSize(caption), size) << caption;
}

}  // namespace
