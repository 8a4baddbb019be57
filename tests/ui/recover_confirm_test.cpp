// The recover-confirm dialog: its answers, the device list as devices come and go, and the
// dated folder a recovery to the computer saves into.
#include "ui/recover_confirm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/image_note.h"
#include "controls/sk_combo_box.h"
#include "controls/sk_combo_box_panel.h"
#include "controls/sk_image_button.h"
#include "controls/sk_label.h"
#include "device/device_monitor.h"
#include "device/mobile_device.h"
#include "platform/base/files.h"
#include "platform/base/main_queue.h"
#include "platform/base/temp_folder.h"
#include "tests/device/virtual_device_support.h"
#include "tests/platform/vcl/vcl_test_support.h"
#include "tests/support/test_support.h"
#include "ui/key_stops.h"
#include "ui/msg_box.h"
#include "ui/recovery_folder.h"
#include "ui/start_page_layout.h"

namespace {

// Gives each test a subscribed device monitor and virtual devices that can come and go. A test
// plugs its devices before it calls Dialog() when the list should hold them from the start.
class RecoverConfirmTest : public VclTest {
 protected:
  void SetUp() override {
    VclTest::SetUp();
    VirtualControls();
    monitor_ = std::make_unique<TMobileDevice>();
    GlobalMobileDevice = monitor_.get();
    ASSERT_TRUE(monitor_->Subscribe());
    // Lets the notifications that follow subscribing be handled first, so a test starts from a
    // settled device list.
    WaitForNotifications();
  }
  void TearDown() override {
    // The devices leave while the monitor is still there to take the notifications; only then is
    // the monitor destroyed.
    plugged_.clear();
    WaitForNotifications();
    monitor_.reset();
    VclTest::TearDown();
  }
  void Plug(const std::string& name) {
    plugged_.push_back(std::make_unique<TPluggedDevice>(MakeDeviceFolder(root_.Path(), name)));
    WaitForNotifications();
  }
  // The dialog keeps working with the monitor it is given, so it must be gone before TearDown; as
  // a local of the test it is.
  TComponentPtr<TFormRecoverConfirm> Dialog() { return MakeOwned<TFormRecoverConfirm>(monitor_.get()); }

  ScopedTempFolder root_;
  std::unique_ptr<TMobileDevice> monitor_;
  std::vector<std::unique_ptr<TPluggedDevice>> plugged_;
};

TEST_F(RecoverConfirmTest, TheComputerAnswersSixAndMakesItsFolder) {
  auto dialog = Dialog();
  EXPECT_TRUE(dialog->ToComputer());
  EXPECT_NE(dialog->edtPath->Text().find("Tovalin"), std::string::npos);
  const ScopedTempFolder out;
  // Neither "a" nor "b" exists yet, so OK has to make both levels.
  dialog->edtPath->SetText(out.Path() + "a/b");
  EXPECT_TRUE(dialog->btnOK->Enabled());
  dialog->btnOKClick(dialog->btnOK);
  EXPECT_EQ(dialog->ModalResult(), kRecoverToComputer);
  EXPECT_TRUE(DirectoryExists(out.Path() + "a/b"));
}

TEST_F(RecoverConfirmTest, OkFollowsTheChosenInput) {
  Plug("device");
  // The path counts for the computer alone: an empty one disables OK there but not for a device.
  // Each case gets a new dialog, which starts with the computer chosen.
  struct Case {
    bool device;
    std::string path;
    bool ok;
  } cases[] = {{false, "/tmp/x", true}, {false, "", false}, {true, "", true}, {true, "/tmp/x", true}};
  for (const Case& c : cases) {
    auto dialog = Dialog();
    dialog->edtPath->SetText(c.path);
    if (c.device) dialog->chkToDeviceClick(dialog->chkToDevice);
    EXPECT_EQ(dialog->btnOK->Enabled(), c.ok) << c.device << " '" << c.path << "'";
    EXPECT_EQ(dialog->edtPath->Enabled(), !c.device);
    EXPECT_EQ(dialog->cbxDevice->Enabled(), c.device);
    EXPECT_EQ(dialog->lblToDevDesc->Visible(), c.device);
  }
}

TEST_F(RecoverConfirmTest, WithoutDevicesTheDeviceChoiceSaysSoAndCannotAnswer) {
  auto dialog = Dialog();
  // Nothing is plugged in this test, so choosing the device leaves an empty list and no target for
  // OK.
  dialog->chkToDeviceClick(dialog->chkToDevice);
  EXPECT_EQ(dialog->cbxDevice->Items()->Count(), 0);
  EXPECT_EQ(dialog->lblToDevDesc->Caption(), dialog->NoDeviceText);
  EXPECT_FALSE(dialog->btnOK->Enabled());
}

TEST_F(RecoverConfirmTest, ADeviceAnswersOneWithItsUdid) {
  Plug("device");
  auto dialog = Dialog();
  ASSERT_EQ(dialog->cbxDevice->Items()->Count(), 1);
  EXPECT_EQ(dialog->cbxDevice->Items()->Strings(0), "Anna's iPhone (iPhone 11)");
  // The list is wide enough for the entry, and ends where the Edit button ends.
  EXPECT_GE(dialog->cbxDevice->Width() - 40, TextWidthOf(dialog->cbxDevice->Font(), "Anna's iPhone (iPhone 11)"));
  EXPECT_EQ(dialog->cbxDevice->Left() + dialog->cbxDevice->Width(), dialog->btnSelect->Left() + dialog->btnSelect->Width());
  dialog->chkToDeviceClick(dialog->chkToDevice);
  EXPECT_EQ(dialog->lblToDevDesc->Caption(), dialog->DeviceHintText);
  dialog->btnOKClick(dialog->btnOK);
  EXPECT_EQ(dialog->ModalResult(), kRecoverToDevice);
  // The answer carries the UDID and not the shown name, which need not be unique.
  EXPECT_EQ(dialog->ChosenUdid(), kTestUdid);
}

TEST_F(RecoverConfirmTest, ADeviceThatLeftIsNamedAndTheDialogStays) {
  Plug("device");
  auto dialog = Dialog();
  dialog->chkToDeviceClick(dialog->chkToDevice);
  // The device leaves after the dialog has filled its list, so the entry is still shown when OK is
  // pressed.
  plugged_.clear();
  WaitForNotifications();
  std::string message;
  // The click below opens a message box and does not return until it closes. This call is queued
  // beforehand so that it runs inside the box's own message loop, reads the text and then closes
  // the box.
  QueueOnMainThread([&message] {
    const auto boxes = OpenMsgBoxes();
    ASSERT_FALSE(boxes.empty());
    message = boxes.back()->lbl_Des->Caption();
    PostMessage(boxes.back()->Handle(), WM_MSGBOX_OK, 0, 0);
  });
  dialog->btnOKClick(dialog->btnOK);
  EXPECT_EQ(message, "Anna's iPhone (iPhone 11) disconnected.");
  // Zero means no answer was given, so the dialog remains open for another choice.
  EXPECT_EQ(dialog->ModalResult(), 0);
  // The timer's check then empties the list.
  dialog->TimerCheckDevTimer(dialog->TimerCheckDev);
  // The handler is called directly, so the test does not wait for the timer to fire.
  EXPECT_EQ(dialog->cbxDevice->Items()->Count(), 0);
  EXPECT_FALSE(dialog->btnOK->Enabled());
}

TEST_F(RecoverConfirmTest, CloseAnswersTwo) {
  auto dialog = Dialog();
  dialog->btnCloseClick(dialog->btnClose);
  EXPECT_EQ(dialog->ModalResult(), kRecoverClosed);
}

// The dialog by keyboard: it opens with its first choice marked, the frame holding the radio and
// its caption with room; Tab walks the path, Edit, the device list, OK, close and the choices;
// Return presses OK (recovering to the computer), Escape closes.
TEST_F(RecoverConfirmTest, TabWalksTheDialogReturnAnswersOkAndEscapeCloses) {
  const ScopedTempFolder out;
  for (UINT key : {VK_RETURN, VK_ESCAPE}) {
    SCOPED_TRACE(key == VK_RETURN ? "Return" : "Escape");
    // With a device present the list has an entry, so Tab passes it over because the computer is
    // chosen and not because it is empty.
    Plug("phone");
    auto dialog = Dialog();
    dialog->edtPath->SetText(out.Path() + "kept");
    int answer = -1;
    // ShowModal blocks until the dialog is answered, so the checks are queued first and run in its
    // loop. The captured locals outlive them for the same reason.
    QueueOnMainThread([&] {
      EXPECT_EQ(dialog->KeyboardControl(), dialog->chkToLocal) << "the dialog opens with its first choice";
      Pump();
      // The frame: a pixel wide, around the round box and the caption, clear of both.
      const COLORREF mark = ColorToRGB(kFocusMarkColour);
      TImageNote* radio = dialog->chkToLocal;
      TSkLabel* caption = dialog->lblToLocal;
      // Half the radio's height, where a horizontal walk meets just the frame's upright sides.
      // With the radio at x 20 the frame is expected on 17 and a clear column on 18.
      const int middle = radio->Top() + radio->Height() / 2;
      EXPECT_EQ(PixelAt(dialog.get(), radio->Left() - 3, middle), mark) << "the frame's left side";
      EXPECT_NE(PixelAt(dialog.get(), radio->Left() - 2, middle), mark) << "room left of the box";
      EXPECT_EQ(PixelAt(dialog.get(), radio->Left() + 8, radio->Top() - 2), mark) << "the top side over the box";
      EXPECT_EQ(PixelAt(dialog.get(), caption->Left() + caption->Width() - 2, radio->Top() - 2), mark)
          << "the top side over the caption's end";
      // Follows the top side to its last marked pixel, which is the frame's right corner. If the
      // caption ends at 120, the walk starts on 118 and has to reach at least 121. The client
      // width stops it if the colour never changes.
      int right = caption->Left() + caption->Width() - 2;
      while (right < dialog->ClientWidth() && PixelAt(dialog.get(), right + 1, radio->Top() - 2) == mark) ++right;
      EXPECT_EQ(PixelAt(dialog.get(), right, middle), mark) << "the frame's right side";
      EXPECT_GE(right, caption->Left() + caption->Width() + 1) << "room right of the caption";
      std::vector<std::string> walked;
      for (int i = 0; i < 6; ++i) {
        Key(VK_TAB, "\t");
        TControl* held = dialog->KeyboardControl();
        // In the device list the part that holds the keyboard is its Face(), so it is compared by
        // pointer and given the list's name. An empty entry would mean that no control had the
        // keyboard.
        walked.push_back(held == nullptr ? "" : held == dialog->cbxDevice->Face() ? "cbxDevice" : held->Name());
      }
      // The device list is disabled while the computer is chosen: Tab passes it over.
      EXPECT_EQ(walked, (std::vector<std::string>{"edtPath", "btnSelect", "chkToDevice", "btnOK", "btnClose",
                                                  "chkToLocal"}));
      // Six steps came back to the first choice; a seventh puts the keyboard in the path, so the
      // key below is pressed from the edit and not from a button.
      Key(VK_TAB, "\t");
      EXPECT_EQ(dialog->KeyboardControl(), dialog->edtPath);
      // This key ends the modal loop. Without an answer to it ShowModal would not return.
      Key(key, key == VK_RETURN ? "\r" : "\x1b");
    });
    answer = dialog->ShowModal();
    EXPECT_EQ(answer, key == VK_RETURN ? kRecoverToComputer : kRecoverClosed);
    // The next round plugs the same device again, so this one has to be gone and its leaving
    // handled first.
    plugged_.clear();
    WaitForNotifications();
  }
}

TEST(RecoveryFolder, DateTextAndFolderStayInsideTheChosenFolder) {
  // The time is written with dots because a colon is not allowed in file names on every disk.
  const TDateTime when = EncodeDateTime(2026, 12, 13, 7, 52, 1, 0);
  EXPECT_EQ(RecoveryDateText(when), "2026-12-13 07.52.01");
  struct Case {
    std::string name;
    std::string folder;
  } cases[] = {
      {"Anna's iPhone", "Anna's iPhone"}, {"../..", "..-"}, {"a/b\\c", "a-b-c"}, {"", "Device"}, {"..", "Device"},
      // Names every disk takes: a FAT stick refuses these characters and trailing dots.
      {"Bob's iPhone: \"work\"?", "Bob's iPhone_ _work__"}, {"iPad.", "iPad"}, {"CON", "CON_"},
  };
  // Slashes and backslashes become "-", other refused characters "_", and trailing dots are
  // dropped: "../.." turns into "..-.." and then "..-". A name with nothing left, such as "..",
  // becomes "Device", and the reserved name CON gets an underscore.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RecoveryDeviceFolderName(c.name), c.folder);
    // A new folder for each case: the empty name and ".." both give "Device" at the same time, and
    // in a shared folder the second would get a number added.
    ScopedTempFolder chosen;
    const TTargetFolder made = MakeRecoveryFolder(chosen.Path(), c.name, when);
    ASSERT_TRUE(made.Ok());
    EXPECT_EQ(made.Path(), chosen.Path() + c.folder + "/2026-12-13 07.52.01/");
    EXPECT_TRUE(DirectoryExists(made.Path()));
  }
}

TEST(RecoveryFolder, ASecondRecoveryInTheSameSecondGetsAFolderOfItsOwn) {
  const TDateTime when = EncodeDateTime(2026, 12, 13, 7, 52, 1, 0);
  ScopedTempFolder chosen;
  const TTargetFolder first = MakeRecoveryFolder(chosen.Path(), "iPhone", when);
  // The name and time are the same as before, so the folder already exists. The second call must
  // not answer it again, or two recoveries would mix their files; it adds " (2)".
  const TTargetFolder second = MakeRecoveryFolder(chosen.Path(), "iPhone", when);
  ASSERT_TRUE(first.Ok() && second.Ok());
  EXPECT_EQ(first.Path(), chosen.Path() + "iPhone/2026-12-13 07.52.01/");
  EXPECT_EQ(second.Path(), chosen.Path() + "iPhone/2026-12-13 07.52.01 (2)/");
  // A chosen folder that cannot be one: nothing is made.
  WriteTestFile(chosen.Path() + "file", "x");
  // The chosen path is a plain file, below which no folder can be made, so the result reports
  // failure.
  EXPECT_FALSE(MakeRecoveryFolder(chosen.Path() + "file", "iPhone", when).Ok());
}

}  // namespace
