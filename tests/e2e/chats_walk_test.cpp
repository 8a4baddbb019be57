// A backup of 100,000 WhatsApp chats, a message each, as a user meets it in the real program, at
// scale 1 and 2: while the scan runs the window keeps answering (the pointer on STOP gives it its
// hover look, a category's hint shows in the program's look), STOP clicked while the WhatsApp list
// fills asks at once, and a stop keeps the chats listed so far: the result view, headed by the
// stopped scan's own badge (no green tick), shows them, a row rested on lights up, and the
// program stays up. The walk holds the scan before the chats are read and their list after its
// first slice (the walks' hold points), so a fast build on an idle machine cannot end either
// before the walk's step.
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "tests/e2e/walk_support.h"
#include "tests/support/test_support.h"

namespace {

// The backup file id of WhatsApp's chat database in the sample backup.
constexpr char kWhatsappId[] = "1b6b187a1b60b9ae8b720c79e2c67f472bab09c0";
constexpr int kChats = 100000;

// Points of the main window (logical pixels): the WhatsApp label in the left column, and a blank
// spot of the WhatsApp list's second row (the first is the selected one).
constexpr int kWhatsappLabelX = 61, kWhatsappLabelY = 349;
constexpr int kRowBlankX = 560, kSecondRowY = 216 + 48;

// The chat database, made once for all the walks of this program (in a folder of its own that
// goes when the program ends): "" when it could not be made.
const std::string& HundredThousandChats() {
  static const ScopedTempFolder folder("tl_e2e_chats_");
  static const std::string database = [] {
    const std::string file = folder.Path() + "ChatStorage.sqlite";
    const int status = RunProgram({TestBinDir() + "fixturegen", "whatsapp", file, "--rows", std::to_string(kChats),
                                   "--chats", std::to_string(kChats), "--no-oracle"});
    return status == 0 && FileExists(file) ? file : std::string();
  }();
  return database;
}

class ChatsWalk : public ProgramWalk {
 protected:
  // A screen large enough for the window at scale 2; at scale 1 the window sits in its middle.
  ChatsWalk() {
    screen_width_ = 2 * kScreenWidth;
    screen_height_ = 2 * kScreenHeight;
  }

  void Walk(int scale) {
    SCOPED_TRACE("scale " + std::to_string(scale));
    scale_ = scale;
    const std::string& chats = HundredThousandChats();
    ASSERT_FALSE(chats.empty()) << "fixturegen could not make the chat database";
    CopySampleBackup();
    ReplaceSampleBackupFile(kWhatsappId, chats);
    HoldWhileAListFills("FrameWhatsApp", kWhatsappId);
    if (HasFatalFailure()) return;
    StartProgram();
    TServerInput input(xvfb_.Display(), WindowLeft(), WindowTop(), scale_);
    ASSERT_TRUE(input.Open());
    ScanFromTheBackupList(input);
    if (HasFatalFailure()) return;

    // While the scan runs a category's hint shows in the program's own look and STOP takes its
    // hover look; clicked while the chats' list fills, it asks at once; the stop keeps the chats
    // listed so far, in the result view.
    StopWhileAListFills(input, "FrameWhatsApp", "chats", [&] {
      ExpectHintInOwnLook(WaitForHint(input, kWhatsappLabelX, kWhatsappLabelY, ""), "a category's hint during the scan");
      Shot("chats_scanning_category_hint");
    });
    if (HasFatalFailure()) return;
    // "Scan stopped." is headed by a badge of its own, not the green tick of a scan completed.
    SteadyWindow();
    Shot("chats_stopped_banner");
    EXPECT_EQ(PixelsNear(kBadgeLeft, kBadgeTop, kBadgeSize, kBadgeSize, kCompletedTone), 0)
        << "the green tick heads a stopped scan";
    EXPECT_GT(PixelsNear(kBadgeLeft, kBadgeTop, kBadgeSize, kBadgeSize, kStoppedTone), 40 * scale_ * scale_)
        << "the stopped scan's badge";
    const std::string log = Log().substr(log_start_);
    EXPECT_NE(log.find("The WhatsApp list was stopped after "), std::string::npos) << log;
    const int listed = NumberAfter(log, "LoadEndEx 10 Complete:True ");
    EXPECT_GT(listed, 0) << log;
    EXPECT_LT(listed, kChats) << log;
    EXPECT_EQ(log.find("Loaded FrameWhatsApp"), std::string::npos) << "no chat was listed after the stop";

    // The WhatsApp page shows them; a row rested on lights up: the program answers.
    const unsigned unmarked = PixelAt(150, kWhatsappLabelY);
    input.Click(kWhatsappLabelX, kWhatsappLabelY);
    ASSERT_TRUE(WaitFor([&] { return PixelAt(150, kWhatsappLabelY) != unmarked; }, "the WhatsApp page shown"));
    input.Move(400, 10);
    const unsigned row = SteadyPixels(kRowBlankX, kSecondRowY, 1, 1).front();
    input.Move(kRowBlankX, kSecondRowY);
    input.Move(kRowBlankX + 1, kSecondRowY);
    EXPECT_TRUE(WaitFor([&] { return PixelAt(kRowBlankX, kSecondRowY) != row; }, "the hover look of a row"));
    SteadyShot("chats_after_stop");
    EXPECT_TRUE(program_ && program_->Running()) << "the program ended\n" << Log().substr(log_start_);
  }
};

TEST_F(ChatsWalk, StopWhileAHundredThousandChatsFillKeepsTheWindowAnsweringAndWhatWasListed) {
  Walk(1);
  if (HasFatalFailure()) return;
  EndProgramAndForgetIt();
  if (HasFatalFailure()) return;
  Walk(2);
}

}  // namespace
