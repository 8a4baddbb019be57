// The main window's shell: its pages and its title buttons.
#include "ui/main_form.h"

#include <gtest/gtest.h>

#include "controls/image_note.h"
#include "controls/page_note.h"
#include "controls/sk_image_button.h"
#include "tests/platform/vcl/vcl_test_support.h"

namespace {

using MainFormTest = VclTest;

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
  form->ImgBGTopDblClick(form->ImgBGTop);
  EXPECT_EQ(form->WindowState(), wsMaximized);
  EXPECT_FALSE(form->btnMax->Visible());
  EXPECT_TRUE(form->btnRestore->Visible());
  form->ImgBGTopDblClick(form->ImgBGTop);
  EXPECT_EQ(form->WindowState(), wsNormal);
  EXPECT_TRUE(form->btnMax->Visible());
  EXPECT_FALSE(form->btnRestore->Visible());
}

}  // namespace
