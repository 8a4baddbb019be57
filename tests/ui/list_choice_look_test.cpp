// Every list of the program marks its choice in the skin's colours: the drop-downs of the settings
// dialog's language, the recover dialog's device and a page's filter show their chosen entry as
// the record lists show a selected row, on the skin's list colour, and nothing of them is green.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "controls/sk_combo_box.h"
#include "controls/sk_combo_box_list.h"
#include "controls/sk_combo_box_panel.h"
#include "tests/platform/vcl/vcl_test_support.h"
#include "ui/form_look.h"
#include "ui/note_page.h"
#include "ui/recover_confirm.h"
#include "ui/settings_dialog.h"

namespace {

class ListChoiceLookTest : public VclTest {
 protected:
  // Drops the combo box down with its second entry chosen and checks the list's pixels: the choice
  // in the skin's choice colour with its text light on it, the other entries on the list's colour,
  // no pixel of the list green.
  void ExpectSkinChoice(TCustomForm& form, TSkComboBox& combo, const std::string& what) {
    SCOPED_TRACE(what);
    form.Show();
    combo.SetEnabled(true);
    while (combo.Items()->Count() < 3) combo.Items()->Add("Entry " + std::to_string(combo.Items()->Count() + 1));
    combo.SetItemIndex(1);
    Pump();
    Click(combo.Face(), 20, combo.Face()->Height() / 2);
    ASSERT_TRUE(combo.DroppedDown());
    Pump();
    TSkComboBoxList* list = combo.List();
    const int row = list->ItemHeight();
    const int choice = list->ItemIndex() - list->TopIndex();
    ASSERT_EQ(list->ItemIndex(), 1);
    EXPECT_EQ(PixelAt(list, 2, choice * row + 2), ColorToRGB(kSkinChoiceColour)) << "the choice";
    const int other = choice == 0 ? 1 : 0;
    EXPECT_EQ(PixelAt(list, 2, other * row + 2), ColorToRGB(kSkinListColour)) << "another entry";
    // The choice's text is light on it.
    bool light = false;
    for (int x = 0; x < list->ClientWidth() && !light; ++x) {
      for (int y = choice * row; y < (choice + 1) * row && !light; ++y) {
        const COLORREF p = PixelAt(list, x, y);
        light = GetRValue(p) > 0xC0 && GetGValue(p) > 0xC0 && GetBValue(p) > 0xC0;
      }
    }
    EXPECT_TRUE(light) << "the chosen entry's text";
    int green = 0;
    for (int y = 0; y < list->ClientHeight(); ++y) {
      for (int x = 0; x < list->ClientWidth(); ++x) {
        const COLORREF p = PixelAt(list, x, y);
        green += GetGValue(p) > GetRValue(p) + 40 && GetGValue(p) > GetBValue(p) + 40 ? 1 : 0;
      }
    }
    EXPECT_EQ(green, 0) << "green pixels in the list";
    combo.CloseDropDown();
    Pump();
  }
};

TEST_F(ListChoiceLookTest, EveryDropDownMarksItsChoiceAsTheRecordListsDo) {
  {
    TComponentPtr<TfrmSetting> dialog = MakeOwned<TfrmSetting>();
    dialog->FormShow(dialog.get());
    ExpectSkinChoice(*dialog, *dialog->cbb_Lan, "the settings dialog's language");
  }
  {
    TComponentPtr<TFormRecoverConfirm> dialog = MakeOwned<TFormRecoverConfirm>(nullptr);
    dialog->chkToDeviceClick(nullptr);
    ExpectSkinChoice(*dialog, *dialog->cbxDevice, "the recover dialog's device");
  }
  {
    TForm* form = Application().CreateForm<TForm>();
    form->SetBounds(0, 0, 700, 480);
    auto* page = MakeComponent<TFormNoteFrame>(form);
    page->SetParent(form);
    ExpectSkinChoice(*form, *page->skCombox, "a page's filter");
    form->Free();
  }
}

}  // namespace
