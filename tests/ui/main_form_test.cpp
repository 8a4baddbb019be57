// The main window's shell: its pages and its title buttons.
#include "ui/main_form.h"

#include <gtest/gtest.h>

#include "controls/image_note.h"
#include "controls/page_note.h"
#include "controls/sk_image_button.h"
#include "tests/platform/vcl/vcl_test_support.h"

namespace {

using MainFormTest = VclTest;

// The tab order is checked by index, so inserting or moving a page breaks this even if all three
// pages are still there. Page 0 is also the one active on a new form, before any Show.
TEST_F(MainFormTest, HoldsThreePagesAndShowsTheStartPage) {
  TComponentPtr<TFormTovalinMain> form = MakeOwned<TFormTovalinMain>();
  ASSERT_EQ(form->PageNoteFrame->TabCount(), 3);
  EXPECT_EQ(form->PageNoteFrame->Pages(0), form->ptHomePage);
  EXPECT_EQ(form->PageNoteFrame->Pages(1), form->ptHoardexShow);
  EXPECT_EQ(form->PageNoteFrame->Pages(2), form->ptFixOS);
  EXPECT_EQ(form->PageNoteFrame->ActivePage(), form->ptHomePage);
  EXPECT_EQ(form->ClientWidth(), 900);
  EXPECT_EQ(form->ClientHeight(), 615);
}

TEST_F(MainFormTest, MaximiseAndRestoreSwapTheirButtons) {
  TComponentPtr<TFormTovalinMain> form = MakeOwned<TFormTovalinMain>();
  form->Show();
  Pump();
  EXPECT_TRUE(form->btnMax->Visible());
  EXPECT_FALSE(form->btnRestore->Visible());
  // Gives the form known bounds to come back to. The second double click must return exactly
  // these: right edge 40 + 900 = 940, bottom edge 30 + 615 = 645.
  form->SetBounds(40, 30, 900, 615);
  // The handler is called directly rather than through mouse input. It toggles, so this first call
  // enlarges the form and the same call below restores it.
  form->ImgBGTopDblClick(form->ImgBGTop);
  // The work area of the window's monitor, never the system's maximised state.
  const TRect area = Screen().MonitorFromWindow(form->Handle()).WorkareaRect();
  EXPECT_EQ(form->BoundsRect(), area);
  EXPECT_EQ(form->WindowState(), wsNormal);
  EXPECT_FALSE(form->btnMax->Visible());
  EXPECT_TRUE(form->btnRestore->Visible());
  form->ImgBGTopDblClick(form->ImgBGTop);
  EXPECT_EQ(form->BoundsRect(), Rect(40, 30, 940, 645));
  EXPECT_TRUE(form->btnMax->Visible());
  EXPECT_FALSE(form->btnRestore->Visible());
  // Disabled buttons are not run.
  form->btnMax->SetEnabled(false);
  // The form is back at its restored size here, so a toggle that ignored the disabled button would
  // enlarge it and make btnRestore visible.
  form->ToggleMaximize();
  EXPECT_FALSE(form->btnRestore->Visible());
}

}  // namespace

#include "platform/base/main_queue.h"
#include "ui/msg_box.h"

namespace {

// One attempt to close: the first three fields set it up, the last two are what must come of it.
struct TCloseCase {
  bool repairing;
  bool results_page;
  int answer;       // the box's answer, when one is shown
  bool box_shown;
  bool quits;
};

TEST_F(MainFormTest, ClosingAsksOnTheResultsPageAndIsRefusedWhileRepairing) {
  const TCloseCase cases[] = {
      {false, false, mrOk, false, true},   // the start page: nothing to lose
      {false, true, mrOk, true, true},     // the results page: asked, confirmed
      {false, true, mrCancel, true, false},
      {true, false, mrOk, true, false},    // repairing: refused, whatever the answer
      {true, true, mrOk, true, false},
  };
  for (const TCloseCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.repairing << c.results_page << c.answer);
    // A new form for each case, so the active page and the OnQuit handler of one case don't carry
    // over into the next.
    TComponentPtr<TFormTovalinMain> form = MakeOwned<TFormTovalinMain>();
    bool quit = false;
    bool shown = false;
    std::string text;
    form->OnQuit = [&] { quit = true; };
    if (c.results_page) form->PageNoteFrame->SetActivePage(form->ptHoardexShow);
    Repairing = c.repairing;
    // Queued before WM_CLOSE is sent, because the box can only be answered while it is open. With
    // no box open the callback returns early and shown stays false, which is what the first case
    // expects.
    QueueOnMainThread([&] {
      const auto boxes = OpenMsgBoxes();
      if (boxes.empty()) return;
      shown = true;
      text = boxes.back()->lbl_Des->Caption();
      boxes.back()->SetModalResult(c.answer);
    });
    form->Perform(WM_CLOSE, 0, 0);
    Pump();
    // Repairing outlives the form, so it is cleared before the next case and before later tests.
    Repairing = false;
    EXPECT_EQ(shown, c.box_shown);
    EXPECT_EQ(quit, c.quits);
    if (c.repairing) EXPECT_EQ(text, "Cannot quit Tovalin now. It is repairing the system.");
    if (!c.repairing && c.box_shown) EXPECT_EQ(text, "Are you sure you want to quit Tovalin?");
  }
}

}  // namespace

#include <atomic>
#include <thread>

#include "foundation/flags.h"

namespace {

TEST_F(MainFormTest, ClosingDuringABackupStopsItAndWaitsUntilTheOlderBackupIsBack) {
  TComponentPtr<TFormTovalinMain> form = MakeOwned<TFormTovalinMain>();
  // Both values must be set before the thread starts: a nonzero flag left over would end its loop
  // before the form was asked to close.
  ScanAbortFlag = 0;
  DeviceBusy = true;
  std::atomic<bool> older_backup_back{false};
  // Stands for the backup thread: it stops when asked, puts the older backup back, then ends
  // the busy period.
  std::thread backup([&] {
    while (ScanAbortFlag == 0) std::this_thread::yield();
    // Set before DeviceBusy is cleared, so a close that waits for the busy period to end finds it
    // true. In the other order the quit could fall between the two.
    older_backup_back = true;
    DeviceBusy = false;
  });
  bool back_at_quit = false;
  // Takes the value at the moment of quitting, since after the join it would be true in any case.
  // If OnQuit never runs, back_at_quit stays false and the test fails too.
  form->OnQuit = [&] { back_at_quit = older_backup_back; };
  form->Perform(WM_CLOSE, 0, 0);
  // The thread ends only once the close has set ScanAbortFlag; without that this join would not
  // return.
  backup.join();
  EXPECT_TRUE(back_at_quit);
  // Stopped (the results page marks itself closed as well).
  EXPECT_NE(ScanAbortFlag, 0);
  ScanAbortFlag = 0;
}

}  // namespace

#include "controls/sk_label.h"
#include "platform/vcl/std_ctrls.h"

namespace {

TEST_F(MainFormTest, PassiveLabelsAndPicturesDragTheWindow) {
  TComponentPtr<TFormTovalinMain> form = MakeOwned<TFormTovalinMain>();
  TComponentPtr<TFrame> frame = MakeOwned<TFrame>();
  struct {
    TControl* control;
    bool drags;
  } cases[] = {
      {MakeComponent<TSkLabel>(frame.get()), true},
      {MakeComponent<TImage>(frame.get()), true},
      {MakeComponent<TLabel>(frame.get()), false},                // not a skinned label
      {MakeComponent<TSkImageButton>(frame.get()), false},        // not passive
      {MakeComponent<TImage>(frame.get()), false},                // clicked: keeps its own use
      {MakeComponent<TSkLabel>(frame.get()), false},              // pressed: keeps its own use
  };
  // The handlers on cases 4 and 5 are assigned before MakeDraggable, which has to see them to
  // leave those controls alone. They are reached by index, so the order of the table matters.
  cases[4].control->OnClick = [](TObject*) {};
  bool own_press = false;
  cases[5].control->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { own_press = true; };
  form->MakeDraggable(frame.get());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control->ClassName());
    // A draggable control is recognised by having gained an OnMouseDown. Case 5 has one as well,
    // but its own.
    EXPECT_EQ(static_cast<bool>(c.control->OnMouseDown), c.drags || c.control == cases[5].control);
  }
  // That a handler is present doesn't tell whose it is; calling it shows that the control's own
  // was not replaced.
  cases[5].control->OnMouseDown(cases[5].control, mbLeft, {}, 0, 0);
  EXPECT_TRUE(own_press);
}

TEST_F(MainFormTest, TheLikeButtonStandsBesideTheOptionsButtonAndBothFollowTheWork) {
  TComponentPtr<TFormTovalinMain> form = MakeOwned<TFormTovalinMain>();
  EXPECT_EQ(form->btnLike->Caption(), "Like");
  EXPECT_GT(form->btnLike->Width(), 0);
  // The right edge of btnLike plus a gap of 6 must meet the left edge of btnSetting.
  EXPECT_EQ(form->btnLike->Left() + form->btnLike->Width() + 6, form->btnSetting->Left());
  // On the same line: as high as the window's buttons and at their top, in any language.
  for (const std::string& caption : {std::string("Like"), std::string("Gef\xC3\xA4llt mir")}) {
    form->btnLike->SetCaption(caption);
    EXPECT_EQ(form->btnLike->Top(), form->btnSetting->Top()) << caption;
    EXPECT_EQ(form->btnLike->Height(), form->btnSetting->Height()) << caption;
  }
  form->btnLike->SetCaption("Like");
  EXPECT_FALSE(form->btnSendFeedback->Visible());
  // Disabled first, then enabled again, so that each check follows a real change of state.
  form->EnableTitleButtons(false);
  EXPECT_FALSE(form->btnLike->Enabled());
  EXPECT_FALSE(form->btnSetting->Enabled());
  form->EnableTitleButtons(true);
  EXPECT_TRUE(form->btnLike->Enabled());
  EXPECT_TRUE(form->btnSetting->Enabled());
}

}  // namespace
