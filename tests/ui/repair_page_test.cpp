// The repair page: its staged progress, the outcomes it shows, who may talk to its pipe, and
// closing while it repairs. The restore wrapper runs for real against the scripted device.
#include "ui/repair_page.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "controls/page_note.h"
#include "controls/sk_image_button.h"
#include "controls/sk_label.h"
#include "controls/sk_progress_bar.h"
#include "foundation/named_pipe.h"
#include "platform/base/files.h"
#include "platform/base/main_queue.h"
#include "platform/base/temp_folder.h"
#include "platform/mobiledevice/virtual_device.h"
#include "platform/os/pipe_socket.h"
#include "tests/platform/vcl/vcl_test_support.h"
#include "tests/support/test_support.h"
#include "ui/main_form.h"
#include "ui/msg_box.h"
#include "ui/repair_progress.h"

namespace {

using namespace std::chrono_literals;

// Both sides must agree on this ECID: Script writes it into the device's script and EnterRepair
// hands it to the page. A script naming 0x1 instead ends in "No device found with ECID".
constexpr char kEcid[] = "0x00000012AABBCCDD";

// Answers the page's firmware questions with fixed values, so no test needs the network or a real
// firmware file.
class TFittingFirmware : public TRepairPageConfig {
 public:
  void LoadModelInfo(const std::string&, int, std::string& url, std::string& name) override {
    url = "https://example.test/firmware";
    name = "iPhone 6";
  }
  // True with an empty refusal key accepts the file, which is why fw.ipsw may hold nothing but the
  // word "zip".
  bool CheckFirmware(const std::string&, std::string& version, std::string& refusal_key) override {
    version = "12.5.7";
    refusal_key.clear();
    return true;
  }
};

// Builds the bytes the wrapper would send. As the tests use them, type 1 ends the repair with an
// error number in flag (0 is success), type 2 carries a stage in flag and a percentage in value,
// and type 3 carries a status text, final when flag is 1. Message(2, 1, 50) is thus stage 1 half
// done.
std::vector<std::uint8_t> Message(std::int32_t type, std::int32_t flag, std::int32_t value, const std::string& text = {}) {
  return EncodeRepairMessage(TMsgRecord{type, flag, value, text});
}

class RepairPageTest : public VclTest {
 protected:
  void SetUp() override {
    VclTest::SetUp();
    // These flags are globals shared with other tests, so they are cleared here and again in
    // TearDown, in case a failed test left one set.
    Repairing = false;
    DeviceBusy = false;
    WriteTestFile(device_.Path() + "fw.ipsw", "zip");
    WriteTestFile(work_.Path() + "version.xml", "kept");
    WriteTestFile(work_.Path() + "ipsw/extracted/kernel", "removed");
    // A copy of its own: a repair ends every wrapper running from the page's path, and tests
    // of other processes run theirs at the same time.
    std::filesystem::copy_file(TestBinDir() + "RestoreWrapper", tool_);
    std::filesystem::permissions(tool_, std::filesystem::perms::owner_all);
    page_ = MakeOwned<TFrameFixOS>();
    page_->Config = std::make_unique<TFittingFirmware>();
    page_->RestoreToolPath = tool_;
    page_->WorkFolder = [this] {  // made when missing, as the program's own folder is
      ForceDirectories(work_.Path());
      return work_.Path();
    };
    // No wait between the steps of the bar's animation: some tests read its position after a
    // single call of the timer handler.
    page_->AnimationStepMs = 0;
    // Each text is recorded before it is answered. Just the question about iTunes gets
    // question_answer_; other texts get mrOk, so a test can decline the question without touching
    // the result messages.
    page_->ShowMessage = [this](const std::string& text, int, const std::string&, const std::string&) {
      shown_.push_back(text);
      return text == page_question_ ? question_answer_ : mrOk;
    };
    // Comes after Config is set, because the model name and the address on the labels come from
    // there.
    page_->EnterRepair(kEcid, 0x1281, "");
  }
  // The page goes first, while what VclTest set up still stands, and the flags are cleared once
  // nothing of the page is left.
  void TearDown() override {
    page_.reset();
    VclTest::TearDown();
    Repairing = false;
    DeviceBusy = false;
  }

  void Script(const std::string& body) { WriteTestFile(device_.Path() + "restore.script", "ecid " + std::string(kEcid) + "\n" + body); }
  void Repair() {
    page_->edtIPSWFile->SetText(device_.Path() + "fw.ipsw");
    page_->btnFixOSNext->OnClick(page_->btnFixOSNext);
  }
  // Runs the page's timer until the repair has ended and its worker is done.
  void WaitForEnd() {
    // The limit is in real time, since the wrapper is a real process: Advance drives the page's
    // timers and the short sleep lets the process and the worker get on.
    const auto limit = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < limit) {
      Advance(100);
      // The state alone is not enough. The next step may start another repair or read the flags,
      // so Repairing must be down and the timer stopped as well.
      if ((page_->RepairState() == 1 || page_->RepairState() == 2) && !Repairing && !page_->TimerMsg->Enabled()) return;
      std::this_thread::sleep_for(5ms);
    }
    ADD_FAILURE() << "the repair did not end";
  }
  // Sends a message to the page's pipe as another process of this user would.
  static void SendAsStranger(const std::vector<std::uint8_t>& bytes) {
    std::unique_ptr<TPipeConnection> connection;
    // When no connection can be made there is nothing to send, and the caller's checks on the page
    // still decide the test.
    if (ConnectPipe(kRepairPipeName, TPipeClock::now() + 2s, connection) != TPipeConnectResult::Connected) return;
    connection->Send(bytes, TPipeClock::now() + 2s);
    std::uint8_t reply[4];
    std::size_t size = 0;
    // Waiting for a reply keeps the connection open until the page has dealt with it or two
    // seconds have passed; the reply itself does not matter.
    connection->Receive(reply, size, TPipeClock::now() + 2s);
  }

  // The order of these members matters: each ScopedEnv and tool_ read the path of a folder
  // declared above them, and on destruction the variables are restored before their folders go.
  ScopedTempFolder runtime_;
  ScopedEnv runtime_env_{"XDG_RUNTIME_DIR", runtime_.Path()};
  ScopedTempFolder device_;
  ScopedEnv device_env_{TOVALIN_VIRTUAL_DEVICE_ENV, device_.Path()};
  ScopedTempFolder work_;
  ScopedTempFolder tools_;
  std::string tool_ = tools_.Path() + "RestoreWrapper";
  TComponentPtr<TFrameFixOS> page_;
  std::vector<std::string> shown_;
  std::string page_question_ = "In order to reinstall iOS successfully, please keep your iTunes closed during the recovery.";
  int question_answer_ = mrOk;
};

}  // namespace

TEST(RepairProgress, StagesFillTheirSharesAndAnUnfinishedRepairStopsAt95) {
  // Of 1000 units stage 0 takes 30 and stage 1 takes 230, so stage 2 starts at 260. Half of its
  // 510 is 255, which gives the 515 below.
  EXPECT_EQ(RepairProgressTarget(1000, 0, 0), 0);
  EXPECT_EQ(RepairProgressTarget(1000, 1, 0), 30);
  EXPECT_EQ(RepairProgressTarget(1000, 2, 50), 515);  // stages 0 and 1 and half of stage 2
  EXPECT_EQ(RepairProgressTarget(1000, 5, 100), 1000);
  // A stage past the last one is not cut off here: it gives 1000 plus 50. Holding the bar back is
  // left to RepairAnimationEnd, which turns both 1000 and 1050 into 950 while the repair is
  // unfinished.
  EXPECT_EQ(RepairProgressTarget(1000, 6, 50), 1050);
  EXPECT_EQ(RepairAnimationEnd(1000, 1000, false), 950);
  EXPECT_EQ(RepairAnimationEnd(1000, 1050, false), 950);
  EXPECT_EQ(RepairAnimationEnd(1000, 515, false), 515);
  EXPECT_EQ(RepairAnimationEnd(1000, 0, true), 1000);
  EXPECT_EQ(RepairStageUnits(1000, 1), 230);
  // Three percent of 7 is 0.21, rounded up so that even a tiny bar gives the stage one unit.
  EXPECT_EQ(RepairStageUnits(7, 0), 1);  // ceil
  // Outer blanks and the tool's own dots are dropped before " ..." is added, so the dots never
  // double.
  EXPECT_EQ(RepairStatusLine("  Sending filesystem now...  "), "Sending filesystem now ...");
  EXPECT_EQ(RepairStatusLine("Verifying restore"), "Verifying restore ...");
}

TEST_F(RepairPageTest, StagesLeadToSuccess) {
  EXPECT_EQ(page_->lblStep1->Caption(), "Step 1: Download iOS firmware for your iPhone 6 from Apple.");
  EXPECT_EQ(page_->lblDownloadURL->Hint(), "https://example.test/firmware");
  Script("out Extracting filesystem from IPSW\nbar 50\nbar 100\nout Sending filesystem now...\nbar 60\n"
         "out Verifying restore (14)\nout Flashing firmware (18)\nout Status: Restore Finished\n");
  Repair();
  // Read straight after the click, with no timer run in between: the click handler itself must
  // raise both flags.
  EXPECT_TRUE(Repairing);
  EXPECT_TRUE(DeviceBusy);
  EXPECT_EQ(ScanSource, 3);
  EXPECT_TRUE(page_->ShowsProgress());
  EXPECT_EQ(page_->PB->Position(), 50);
  WaitForEnd();
  EXPECT_EQ(shown_, (std::vector<std::string>{page_question_, "Repaired successfully."}));
  EXPECT_EQ(page_->RepairState(), 1);
  EXPECT_EQ(page_->PB->Position(), 1000);
  EXPECT_EQ(page_->lblRepairStatus->Caption(), "Status: Restore Finished ...");
  EXPECT_FALSE(Repairing);
  EXPECT_FALSE(DeviceBusy);
  // The work folder goes with the repair.
  EXPECT_FALSE(PathExists(work_.Path()));
}

TEST_F(RepairPageTest, EachFailureShowsItsMessage) {
  struct TCase {
    const char* name;
    std::string script;
    std::string tool;
    std::string message;
  };
  // An empty script stands for a device with another ECID, and an empty tool for the fixture's own
  // copy. The first two cases show the order of choice: an ERROR line wins over the exit code,
  // which is shown only when there is no such line.
  const TCase cases[] = {
      {"the tool's last error", "out Sending iBEC\nout ERROR: Unable to send iBEC\nexit 255\n", "",
       "Unable to send iBEC"},
      {"an exit code alone", "out Extracting filesystem\nexit 3\n", "", "The restore ended with code 3."},
      {"no such device", "", "", "No device found with ECID " + std::string(kEcid)},
      {"the tool crashes", "out Extracting filesystem\ncrash\n", "",
       "The repair process ended unexpectedly. Please click OK to exit the process."},
      {"the tool is missing", "", TestBinDir() + "NoSuchWrapper",
       "The repair process ended unexpectedly. Please click OK to exit the process."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    shown_.clear();
    if (c.script.empty()) {
      WriteTestFile(device_.Path() + "restore.script", "ecid 0x1\n");
    } else {
      Script(c.script);
    }
    page_->RestoreToolPath = c.tool.empty() ? tool_ : c.tool;
    // The page is entered afresh because the previous case left it showing a finished repair.
    page_->EnterRepair(kEcid, 0x1281, "");
    Repair();
    WaitForEnd();
    EXPECT_EQ(shown_, (std::vector<std::string>{page_question_, c.message}));
    EXPECT_FALSE(Repairing);
    EXPECT_FALSE(DeviceBusy);
    // A failed repair never fills the bar: 950 is the 95 percent at which RepairAnimationEnd holds
    // 1000 units.
    EXPECT_LE(page_->PB->Position(), 950);
  }
}

TEST_F(RepairPageTest, FinishedMessagesShowTheResult) {
  struct TCase {
    const char* name;
    std::vector<std::vector<std::uint8_t>> messages;
    std::string shown;
  };
  // Error number 0 means success even after a final status. With another number a final status
  // text is shown in its place, while a status that is not final is passed over and the number
  // appears, as in "Fix Error:9".
  const TCase cases[] = {
      {"an error number and no final status", {Message(0, 0, 0), Message(1, 5, 0)}, "Fix Error:5"},
      {"success after a final status",
       {Message(0, 0, 0), Message(3, 1, 0, "Restore failed?"), Message(1, 0, 0)},
       "Repaired successfully."},
      {"a final status", {Message(3, 1, 0, "Baseband update failed"), Message(1, 9, 0)}, "Baseband update failed"},
      {"a status that is not final", {Message(3, 0, 0, "Waiting"), Message(1, 9, 0)}, "Fix Error:9"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new page for each case, so no status text or state is carried over; messages go straight
    // to its handler, with no wrapper or pipe.
    TComponentPtr<TFrameFixOS> page = MakeOwned<TFrameFixOS>();
    std::vector<std::string> shown;
    page->ShowMessage = [&](const std::string& text, int, const std::string&, const std::string&) {
      shown.push_back(text);
      return mrOk;
    };
    page->AnimationStepMs = 0;
    for (const auto& bytes : c.messages) page->RepairPipeHandler(bytes);
    page->TimerMsgTimer(page->TimerMsg);
    EXPECT_EQ(shown, std::vector<std::string>{c.shown});
    // State 1 says that an end was reported, not that it went well: the error cases finish in it
    // too.
    EXPECT_EQ(page->RepairState(), 1);
    EXPECT_FALSE(page->TimerMsg->Enabled());
  }
}

TEST_F(RepairPageTest, BadPipeTextsAreRefused) {
  // Nothing at all, fewer bytes than a record's three 32-bit numbers need, stages outside the
  // range, and unknown types.
  const std::vector<std::vector<std::uint8_t>> bad = {
      {},
      {1, 0, 0, 0, 0, 0, 0, 0},
      Message(2, -1, 50),
      Message(2, 7, 50),
      Message(2, INT32_MIN, 50),
      Message(9, 0, 0),
      Message(-1, 0, 0),
  };
  for (const auto& bytes : bad) page_->RepairPipeHandler(bytes);
  // A mark that no stage would leave in place: if a refused text moved or reset the bar, the
  // position would no longer be 1.
  page_->PB->SetPosition(1);
  page_->TimerMsgTimer(page_->TimerMsg);
  EXPECT_EQ(page_->RepairState(), -1);
  EXPECT_EQ(page_->PB->Position(), 1);
  EXPECT_TRUE(shown_.empty());
  // A percentage beyond 100 fills its own stage and no more; a line break never reaches the label.
  page_->RepairPipeHandler(Message(2, 1, 5000));
  page_->RepairPipeHandler(Message(3, 0, 0, "Sending\r\nfilesystem"));
  page_->TimerMsgTimer(page_->TimerMsg);
  // 5000 is cut to 100, so stage 1 is just full: 30 for stage 0 plus 230.
  EXPECT_EQ(page_->PB->Position(), 260);
  EXPECT_EQ(page_->lblRepairStatus->Caption(), "Sendingfilesystem ...");
}

TEST_F(RepairPageTest, AStrangerOnThePipeIsRefused) {
  // Before a repair nobody may talk to the pipe.
  SendAsStranger(Message(1, 0, 0));
  // Gives a message wrongly let in the time to arrive, so that the state still being -1 means
  // something.
  std::this_thread::sleep_for(200ms);
  page_->TimerMsgTimer(page_->TimerMsg);
  EXPECT_EQ(page_->RepairState(), -1);
  EXPECT_TRUE(shown_.empty());
  // While one runs, only the wrapper the page started: a stranger's "success" is not heard.
  Script("out Extracting filesystem\nsleep 600\nout ERROR: Unable to send iBEC\nexit 255\n");
  Repair();
  for (int i = 0; i < 2000 && page_->RepairState() != 0; ++i) {
    Advance(100);
    std::this_thread::sleep_for(5ms);
  }
  // Without this the stranger might come before the wrapper has been heard, and the case during a
  // repair would go untested.
  ASSERT_EQ(page_->RepairState(), 0);  // the wrapper is heard
  SendAsStranger(Message(1, 0, 0));
  WaitForEnd();
  EXPECT_EQ(shown_, (std::vector<std::string>{page_question_, "Unable to send iBEC"}));
}

TEST_F(RepairPageTest, TheDeviceLeavingMidRepairEndsInItsMessageNotAtHome) {
  Script("out Sending filesystem now...\nbar 40\nsleep 300\nout ERROR: Device did not reconnect in restore mode\n"
         "exit 255\n");
  Repair();
  // The page no longer answers for the device: the main window does not take it home.
  EXPECT_FALSE(page_->PageNote->ActivePage() == page_->ptDownloadIPSW);
  EXPECT_TRUE(page_->ShowsProgress());
  WaitForEnd();
  EXPECT_EQ(shown_.back(), "Device did not reconnect in restore mode");
  // The bar keeps what was reached before the device left: 260 plus 40 percent of 510 is 464.
  EXPECT_GE(page_->PB->Position(), RepairProgressTarget(1000, 2, 40));
}

TEST_F(RepairPageTest, NothingStartsWithoutAFirmwareOrWhenTheQuestionIsDeclined) {
  page_->edtIPSWFile->SetText(device_.Path() + "missing.ipsw");
  page_->btnFixOSNext->OnClick(page_->btnFixOSNext);
  // The question is not among the texts, so the file is checked before the user is asked anything.
  EXPECT_EQ(shown_, std::vector<std::string>{"Please select an iOS firmware."});
  question_answer_ = mrCancel;
  shown_.clear();
  Repair();
  EXPECT_EQ(shown_, std::vector<std::string>{page_question_});
  EXPECT_FALSE(Repairing);
  EXPECT_FALSE(page_->ShowsProgress());
}

TEST_F(RepairPageTest, ClosingIsRefusedWhileRepairing) {
  TComponentPtr<TFormTovalinMain> form = MakeOwned<TFormTovalinMain>();
  bool quit = false;
  form->OnQuit = [&] { quit = true; };
  Script("out Extracting filesystem\nsleep 800\nout Status: Restore Finished\n");
  Repair();
  std::string refused;
  // Queued before the close, because Perform does not return until the message box is answered. If
  // no box opened, refused stays empty and the check on its text fails.
  QueueOnMainThread([&] {
    const auto boxes = OpenMsgBoxes();
    if (boxes.empty()) return;
    refused = boxes.back()->lbl_Des->Caption();
    boxes.back()->SetModalResult(mrOk);
  });
  form->Perform(WM_CLOSE, 0, 0);
  Pump();
  EXPECT_FALSE(quit);
  EXPECT_EQ(refused, "Cannot quit Tovalin now. It is repairing the system.");
  WaitForEnd();
  // The same close now goes through, so the refusal lasts only as long as the repair.
  form->Perform(WM_CLOSE, 0, 0);
  Pump();
  EXPECT_TRUE(quit);
}

TEST_F(RepairPageTest, ATypedFileNameIsNeverReadAsAnOption) {
  WriteTestFile(device_.Path() + "-e.ipsw", "zip");
  const std::filesystem::path before = std::filesystem::current_path();
  // The name must stay relative to begin with a dash, so its folder is made the current one for
  // the click. The old folder is put back before the wait, as it belongs to the whole process.
  std::filesystem::current_path(device_.Path());
  Script("out Restore Finished\n");
  page_->edtIPSWFile->SetText("-e.ipsw");
  page_->btnFixOSNext->OnClick(page_->btnFixOSNext);
  std::filesystem::current_path(before);
  WaitForEnd();
  EXPECT_EQ(shown_, (std::vector<std::string>{page_question_, "Repaired successfully."}));
}
