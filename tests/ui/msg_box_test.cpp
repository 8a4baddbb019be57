// The message box: its answers, the do-not-show check box, its layout and the one-box rule.
#include "ui/msg_box.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "controls/image_note.h"
#include "controls/sk_image_button.h"
#include "controls/skin_pictures.h"
#include "platform/vcl/bitmap.h"
#include "platform/base/main_queue.h"
#include "platform/gfx/draw_text.h"
#include "platform/win/messages.h"
#include "platform/win/window.h"
#include "tests/platform/vcl/vcl_test_support.h"
#include "ui/key_stops.h"

namespace {

// Checks the message box by opening it modally and answering it from inside its own modal loop.
// ShowMsgBox normally blocks until the box has an answer, so a test first queues a step with
// WhenShown and then opens the box; the loop runs the step, which inspects the box and brings
// about its answer. The order matters: a step queued after the call would come too late to answer
// it. Steps capture the test's locals by reference, which holds because they run while the call is
// still blocking. For nested boxes, a step queues a further step and opens the second box itself.
class MsgBoxTest : public VclTest {
 protected:
  void SetUp() override {
    VclTest::SetUp();
    TForm* main = Application().CreateForm<TForm>();
    main->SetBorderStyle(bsNone);
    main->SetBounds(100, 100, 900, 615);
    main->Show();
    // Handles the messages that showing the main form has queued, so they are not mixed with those
    // of the box a test opens next.
    Pump();
  }
  // A click as the button's own click handling delivers it.
  static void Press(TControl* control) {
    // The three casts pick the control's own type, as OnClick is called on each type separately. A
    // control of another type, or one without a handler, is passed over silently.
    auto* button = dynamic_cast<TSkImageButton*>(control);
    if (button != nullptr && button->OnClick) button->OnClick(button);
    auto* note = dynamic_cast<TImageNote*>(control);
    if (note != nullptr && note->OnClick) note->OnClick(note);
    auto* label = dynamic_cast<TLabel*>(control);
    if (label != nullptr && label->OnClick) label->OnClick(label);
  }
  // Calls the box's key handler directly, so neither the keyboard focus nor the default and cancel
  // buttons play a part. The tests that need those use Key instead.
  static void Type(TFormMsgBox& box, char32_t key) {
    if (box.OnKeyPress) box.OnKeyPress(&box, key);
  }
  // Runs `step` on the box once it is shown modally.
  void WhenShown(std::function<void(TFormMsgBox&)> step) {
    // The step is moved into the queued function because WhenShown returns before it runs.
    QueueOnMainThread([step = std::move(step)] {
      const auto boxes = OpenMsgBoxes();
      ASSERT_FALSE(boxes.empty());
      // The last box in the list is taken as the newest, so a step queued from within another step
      // gets the inner box, not the one beneath it.
      step(*boxes.back());
    });
  }
};

enum class TAction { OK, Cancel, CloseButton, Space, PostedOK, PostedClose };

struct TAnswerCase {
  TAction action;
  // Decides what closing without a choice answers: mrCancel when true, mrOk when false. The Cancel
  // button answers mrCancel even when this is false, as the second row of the table shows.
  bool close_is_cancel;
  int answer;
};

TEST_F(MsgBoxTest, EachWayOfClosingGivesItsAnswer) {
  const TAnswerCase cases[] = {
      {TAction::OK, true, mrOk},           {TAction::Cancel, false, mrCancel},
      {TAction::CloseButton, true, 2},     {TAction::CloseButton, false, 1},
      {TAction::Space, true, 1},           {TAction::PostedOK, true, 1},
      {TAction::PostedClose, true, 2},     {TAction::PostedClose, false, 1},
  };
  for (const TAnswerCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.action));
    WhenShown([&](TFormMsgBox& box) {
      switch (c.action) {
        case TAction::OK: Press(box.btnOK); break;
        case TAction::Cancel: Press(box.btnCancel); break;
        case TAction::CloseButton: Press(box.btnClose); break;
        case TAction::Space: Type(box, U' '); break;
        // A posted message is handled only after the step has returned, so here the modal loop
        // delivers the answer, unlike the direct presses above.
        case TAction::PostedOK: PostMessage(box.Handle(), WM_MSGBOX_OK, 0, 0); break;
        case TAction::PostedClose: PostMessage(box.Handle(), WM_MSGBOX_CLOSE, 0, 0); break;
      }
    });
    EXPECT_EQ(ShowMsgBox("Continue?", "", MsgBoxShowCancel, "", "", c.close_is_cancel), c.answer);
    // Once the call has returned, the box must be gone from the open list too, or the next round
    // could find a stale one.
    EXPECT_TRUE(OpenMsgBoxes().empty());
  }
}

// Return presses the default button, Escape the cancel one: Cancel when it shows, else the close
// button (which answers as the box's close does), else OK. Keys, not handlers, do it here.
TEST_F(MsgBoxTest, ReturnAndEscapeAnswerAsTheDefaultAndCancelButtons) {
  const struct {
    const char* what;
    int flags;
    bool close_is_cancel;
    bool hide_close;
    UINT key;
    int answer;
  } cases[] = {
      {"Return with Cancel", MsgBoxShowCancel, true, false, VK_RETURN, mrOk},
      {"Escape with Cancel", MsgBoxShowCancel, false, false, VK_ESCAPE, mrCancel},
      {"Return without Cancel", 0, true, false, VK_RETURN, mrOk},
      {"Escape without Cancel, close cancels", 0, true, false, VK_ESCAPE, mrCancel},
      {"Escape without Cancel, close answers OK", 0, false, false, VK_ESCAPE, mrOk},
      {"Escape without Cancel and close", 0, true, true, VK_ESCAPE, mrOk},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The virtual key and its character are sent together, so the key takes the same path as
    // typing. The step ignores its box, because the keyboard focus decides who gets the key.
    WhenShown([&](TFormMsgBox&) { Key(c.key, c.key == VK_RETURN ? "\r" : "\x1b"); });
    EXPECT_EQ(ShowMsgBox("Continue?", "", c.flags, "", "", c.close_is_cancel, c.hide_close), c.answer);
    EXPECT_TRUE(OpenMsgBoxes().empty());
  }
}

// The box opens with OK marked; Tab walks Cancel, the close button and round again, Shift+Tab
// back; the button that holds the keyboard wears the accent frame and Return or Space press it.
TEST_F(MsgBoxTest, TabWalksTheButtonsWithAVisibleMarkAndReturnPressesTheMarkedOne) {
  for (UINT press : {VK_RETURN, VK_SPACE}) {
    SCOPED_TRACE(press == VK_RETURN ? "Return" : "Space");
    WhenShown([&](TFormMsgBox& box) {
      EXPECT_EQ(box.KeyboardControl(), box.btnOK) << "the box opens with OK";
      // The focus frame is read from painted pixels, so the box has to be drawn first.
      Pump();
      EXPECT_EQ(PixelAt(box.btnOK, 0, box.btnOK->Height() / 2), ColorToRGB(kFocusMarkColour)) << "marked";
      std::vector<std::string> walked;
      // Three Tabs make one full round of the three buttons: from OK to Cancel, to close, and back
      // to OK.
      for (int i = 0; i < 3; ++i) {
        Key(VK_TAB, "\t");
        // An empty name stands for no focused control, so a lost focus shows up as a mismatch in
        // the list instead of a null access.
        walked.push_back(box.KeyboardControl() != nullptr ? box.KeyboardControl()->Name() : "");
      }
      EXPECT_EQ(walked, (std::vector<std::string>{"btnCancel", "btnClose", "btnOK"}));
      KeyDown(VK_SHIFT);
      Key(VK_TAB, "\t");
      KeyUp(VK_SHIFT);
      EXPECT_EQ(box.KeyboardControl(), box.btnClose) << "Shift+Tab goes back";
      // From the close button, the first Tab reaches OK and the second Cancel. Ending on Cancel
      // matters: a Return that went to the default button would answer mrOk.
      Key(VK_TAB, "\t");
      Key(VK_TAB, "\t");
      ASSERT_EQ(box.KeyboardControl(), box.btnCancel);
      Pump();
      EXPECT_EQ(PixelAt(box.btnCancel, 0, box.btnCancel->Height() / 2), ColorToRGB(kFocusMarkColour));
      // A second point, near the top edge at half width, shows that the mark is a frame and not
      // just a bar on the left.
      EXPECT_EQ(PixelAt(box.btnCancel, box.btnCancel->Width() / 2, 1), ColorToRGB(kFocusMarkColour));
      EXPECT_NE(PixelAt(box.btnOK, 0, box.btnOK->Height() / 2), ColorToRGB(kFocusMarkColour));
      Key(press, press == VK_RETURN ? "\r" : " ");
    });
    // With close_is_cancel false the close button would answer mrOk, so mrCancel can come only
    // from the marked Cancel button.
    EXPECT_EQ(ShowMsgBox("Continue?", "", MsgBoxShowCancel, "", "", false), mrCancel);
  }
}

TEST_F(MsgBoxTest, OtherKeysDoNothing) {
  WhenShown([&](TFormMsgBox& box) {
    Type(box, U'a');
    // Gives an answer that was merely posted the chance to arrive before the result is checked.
    Pump();
    EXPECT_EQ(box.ModalResult(), mrNone);
    Press(box.btnCancel);
  });
  EXPECT_EQ(ShowMsgBox("Continue?", "", MsgBoxShowCancel), mrCancel);
}

TEST_F(MsgBoxTest, FlagsChooseTheIconAndTheButtons) {
  WhenShown([&](TFormMsgBox& box) {
    EXPECT_EQ(box.ImageNote_Icon->ImageIndex(), 0);
    EXPECT_FALSE(box.btnCancel->Visible());
    // With Cancel hidden, OK moves into its place, so the hidden button's position still serves as
    // the reference.
    EXPECT_EQ(box.btnOK->Left(), box.btnCancel->Left());
    EXPECT_EQ(box.ClientWidth(), 411);
    EXPECT_EQ(box.ClientHeight(), 218);
    EXPECT_FALSE(box.btnRegHelp->Visible());
    EXPECT_FALSE(box.chkDonotShow->Visible());
    Press(box.btnOK);
  });
  EXPECT_EQ(ShowMsgBox("Done.", "", 0), mrOk);
  WhenShown([&](TFormMsgBox& box) {
    EXPECT_EQ(box.ImageNote_Icon->ImageIndex(), 1);
    EXPECT_TRUE(box.btnCancel->Visible());
    EXPECT_LT(box.btnOK->Left(), box.btnCancel->Left());
    Press(box.btnOK);
  });
  EXPECT_EQ(ShowMsgBox("Done.", "", MsgBoxSuccessIcon | MsgBoxShowCancel), mrOk);
}

// The icons of the states a scan ends in, each its own picture of the skin: the banner's signs.
TEST_F(MsgBoxTest, EachScanEndHasAnIconOfItsOwn) {
  struct TCase {
    int flags;
    int index;
    const char* picture;
  };
  const TCase cases[] = {
      {0, 0, "Picture_0_Info"},
      {MsgBoxSuccessIcon, 1, "Picture_1_OK"},
      {MsgBoxStoppedIcon, 2, "Picture_2_Stopped"},
      {MsgBoxFailedIcon, 3, "Picture_3_Failed"},
      {MsgBoxWarningIcon, 4, "Picture_4_Warning"},
      {MsgBoxWarningIcon | MsgBoxShowCancel, 4, "Picture_4_Warning"},
  };
  std::vector<std::vector<std::uint32_t>> seen;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.picture);
    // The index is checked twice, from the flags alone and on the shown box. The last row adds
    // MsgBoxShowCancel to show that button flags do not change the icon.
    EXPECT_EQ(MsgBoxIconIndex(c.flags), c.index);
    WhenShown([&](TFormMsgBox& box) {
      EXPECT_EQ(box.ImageNote_Icon->ImageIndex(), c.index);
      TPicture expected;
      ASSERT_TRUE(LoadSkinPicture(expected, std::string("FormMsgBox/ImageNote_Icon.") + c.picture));
      TBitmap want, shown;
      want.Assign(expected.Graphic());
      shown.Assign(box.ImageNote_Icon->Picture()->Graphic());
      // The sizes must agree before the rows are compared, as the comparison reads the expected
      // width from both bitmaps.
      ASSERT_EQ(shown.PixelWidth(), want.PixelWidth());
      ASSERT_EQ(shown.PixelHeight(), want.PixelHeight());
      std::vector<std::uint32_t> pixels;
      for (int y = 0; y < want.PixelHeight(); ++y) {
        EXPECT_TRUE(std::equal(want.ScanLine(y), want.ScanLine(y) + want.PixelWidth(), shown.ScanLine(y))) << y;
        pixels.insert(pixels.end(), shown.ScanLine(y), shown.ScanLine(y) + shown.PixelWidth());
      }
      // Stores each icon once: index 0 is added while the list is empty, index 1 when it holds
      // one, and so on. The sixth case repeats index 4 when five are stored, so it is left out.
      if (c.index == static_cast<int>(seen.size())) seen.push_back(pixels);
      Press(box.btnOK);
    });
    ShowMsgBox("The scan ended.", "", c.flags);
  }
  ASSERT_EQ(seen.size(), 5u);
  // Compares each pair once, ten in all, so two states sharing one picture would be caught.
  for (std::size_t i = 0; i < seen.size(); ++i)
    for (std::size_t j = i + 1; j < seen.size(); ++j) EXPECT_NE(seen[i], seen[j]) << i << " and " << j;
}

TEST_F(MsgBoxTest, ALongOkCaptionWidensOkLeftOfCancel) {
  for (int flags : {0, MsgBoxShowCancel}) {
    SCOPED_TRACE(flags);
    WhenShown([&](TFormMsgBox& box) {
      EXPECT_GT(box.btnOK->Width(), 109);
      // This holds with flags 0 as well: the widened OK ends 10 before the hidden Cancel's place,
      // whereas an OK with the default caption takes that place itself.
      EXPECT_EQ(box.btnOK->Left() + box.btnOK->Width() + 10, box.btnCancel->Left());
      EXPECT_EQ(box.btnOK->Caption(), "Back up the device now and continue");
      Press(box.btnOK);
    });
    ShowMsgBox("Text", "", flags, "Back up the device now and continue", "Not now");
  }
}

TEST_F(MsgBoxTest, ALongTextGrowsTheBoxInSteps) {
  std::string text;
  for (int i = 0; i < 60; ++i) text += "The backup could not be read completely. ";
  WhenShown([&](TFormMsgBox& box) {
    // Needed beside the next check, since a box that had not grown at all would also give a
    // remainder of 0.
    EXPECT_GT(box.ClientWidth(), 411);
    EXPECT_EQ((box.ClientWidth() - 411) % 20, 0);
    EXPECT_GT(box.ClientHeight(), 218);
    EXPECT_GE(box.lbl_Des->Top(), box.ImgContentBg->Top() + 10);
    // The label may widen by exactly what the box gained: at a width of 431, for example, the
    // limit is 327.
    EXPECT_EQ(box.lbl_Des->Constraints()->MaxWidth(), 307 + box.ClientWidth() - 411);
    Press(box.btnOK);
  });
  ShowMsgBox(text, "", 0);
}

TEST_F(MsgBoxTest, TheTextIsShownAsItIsWithoutAccelerators) {
  // "Written to your iOS device AT&T iPhone": the "&" is drawn, the T after it not underlined.
  WhenShown([&](TFormMsgBox& box) {
    const auto width = [&box] {
      // DT_CALCRECT draws nothing and sets the rectangle to the size the text needs. If "&" were
      // taken as an accelerator mark, "AT&T" would measure the same as "ATT".
      TRect rect{0, 0, 1000, 1000};
      box.lbl_Des->DoDrawText(rect, DT_CALCRECT);
      return rect.Width();
    };
    const int with_ampersand = width();
    const std::string caption = box.lbl_Des->Caption();
    box.lbl_Des->SetCaption("ATT");
    EXPECT_GT(with_ampersand, width()) << caption;
    Press(box.btnOK);
  });
  ShowMsgBox("AT&T", "", 0);
}

TEST_F(MsgBoxTest, TheDoNotShowBoxReportsItsState) {
  for (int clicks : {0, 1, 2}) {
    SCOPED_TRACE(clicks);
    // The variable starts opposite to the expected result for 0 and 1 clicks, so a box that never
    // wrote it would fail. Starting from true also shows that the box opens unchecked.
    bool do_not_show = clicks == 0;
    WhenShown([&](TFormMsgBox& box) {
      EXPECT_TRUE(box.chkDonotShow->Visible());
      EXPECT_TRUE(box.lblDonotSHow->Visible());
      // Only the box's own size less 30 in each direction when Cancel is hidden.
      EXPECT_EQ(box.ClientWidth(), 420);
      EXPECT_EQ(box.ClientHeight(), 225);
      // The first click goes to the check box and the second to its label, so two clicks prove
      // that the label toggles the same state back.
      for (int i = 0; i < clicks; ++i) Press(i == 0 ? static_cast<TControl*>(box.chkDonotShow) : box.lblDonotSHow);
      Press(box.btnOK);
    });
    EXPECT_EQ(ShowDoNotShowBox("Notice", &do_not_show, 0), mrOk);
    EXPECT_EQ(do_not_show, clicks == 1);
  }
}

TEST_F(MsgBoxTest, TheEncryptionHelpLinkShowsItsHint) {
  WhenShown([&](TFormMsgBox& box) {
    EXPECT_TRUE(box.btnRegHelp->Visible());
    EXPECT_EQ(box.btnRegHelp->Top() + box.btnRegHelp->Height(), box.ClientHeight() - 10);
    EXPECT_EQ(box.btnRegHelp->Hint(), "How to uncheck \"Encrypt iPhone backup\"?");
    EXPECT_EQ(box.HelpKey, "Encrypt");
    Press(box.btnClose);
  });
  EXPECT_EQ(ShowEncryptHelpBox("The backup is encrypted."), mrCancel);
}

TEST_F(MsgBoxTest, OpeningABoxClosesTheOpenNotice) {
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    // No answer has this value, so it remains visible if the inner box was never shown.
    int inner = -1;
    WhenShown([&](TFormMsgBox& first) {
      WhenShown([&](TFormMsgBox& second) {
        // The first box is still listed even when it has been closed, because its own call cannot
        // return while the second box's loop runs above it.
        EXPECT_EQ(OpenMsgBoxes().size(), 2u);
        Pump();
        // The first box has answered as its close button would, or kept itself open.
        EXPECT_EQ(first.ModalResult(), keep ? mrNone : mrCancel);
        Press(second.btnOK);
      });
      inner = ShowMsgBox("Second", "", MsgBoxShowCancel);
      // A kept box has no answer yet, so the step must press OK or the outer call would go on
      // waiting.
      if (keep) Press(first.btnOK);
    });
    const int outer = ShowMsgBoxEx("First", "", 0, "", "", true, false, nullptr, false, false, keep, false, "");
    EXPECT_EQ(inner, mrOk);
    EXPECT_EQ(outer, keep ? mrOk : mrCancel);
  }
}

// Work that ends under a question (a recovery under "Are you sure you want to quit?") reports
// after the user's answer, never in its place.
TEST_F(MsgBoxTest, AQuestionStaysUntilAnsweredAndWhatEndedMeanwhileFollowsIt) {
  for (const int answer : {mrCancel, mrOk}) {
    SCOPED_TRACE(answer);
    int notice = -1, nested = -1;
    std::vector<std::string> shown_after;
    WhenShown([&](TFormMsgBox& question) {
      // A notice meanwhile answers at once and shows nothing yet.
      notice = ShowMsgBox("Data recovered successfully!", "", MsgBoxSuccessIcon);
      EXPECT_EQ(OpenMsgBoxes().size(), 1u);
      // Another question is asked over it; the first stays open under it.
      WhenShown([&](TFormMsgBox& second) {
        EXPECT_EQ(OpenMsgBoxes().size(), 2u);
        Pump();
        EXPECT_EQ(question.ModalResult(), mrNone);
        Press(second.btnOK);
      });
      nested = ShowMsgBox("Are you sure you want to stop?", "", MsgBoxShowCancel);
      // The nested question has been answered by now, so this holds only because of the first one.
      EXPECT_TRUE(MsgBoxQuestionOpen());
      // Gives the waiting notice an opportunity to open too early; the checks below show that it
      // does not.
      Pump();
      EXPECT_EQ(question.ModalResult(), mrNone);
      EXPECT_EQ(OpenMsgBoxes().size(), 1u) << "the notice waits for the answer";
      Press(answer == mrOk ? question.btnOK : question.btnCancel);
    });
    const int asked = ShowMsgBox("Are you sure you want to quit Tovalin?", "", MsgBoxShowCancel);
    EXPECT_EQ(asked, answer);
    EXPECT_EQ(notice, mrOk);
    EXPECT_EQ(nested, mrOk);
    EXPECT_FALSE(MsgBoxQuestionOpen());
    EXPECT_TRUE(OpenMsgBoxes().empty()) << "the notice comes after the asker went on";
    if (answer == mrOk) {
      // Quit: what waited is dropped.
      DropWaitingNotices();
      // Processes the queue after the drop: a notice still waiting would open here.
      Pump();
      EXPECT_TRUE(OpenMsgBoxes().empty());
      continue;
    }
    // The step must be in place before Pump, since the notice opens during it and has to be
    // answered for Pump to return.
    WhenShown([&](TFormMsgBox& box) {
      shown_after.push_back(box.lbl_Des->Caption());
      Press(box.btnOK);
    });
    Pump();
    // Comparing the whole list shows that the notice appeared exactly once and that the nested
    // question was not repeated.
    EXPECT_EQ(shown_after, std::vector<std::string>{"Data recovered successfully!"});
  }
}

TEST_F(MsgBoxTest, WithoutITunesRunningTheWatchAnswersOk) {
  // No step is queued, so nobody presses a button: the box has to end by itself. It answers mrOk
  // although Cancel shows and closing would mean mrCancel. The test relies on iTunes not running
  // on the machine.
  EXPECT_EQ(ShowMsgBoxEx("Close iTunes, please.", "", MsgBoxShowCancel, "", "", true, false, nullptr, false, true,
                         false, false, ""),
            mrOk);
}

}  // namespace
