#pragma once
// TSkComboboxListForm: the drop-down of a skinned combo box, a popup window owned by the combo
// box's form. Its colour shows as a one-pixel border around the list and the scroll bar. It holds
// the mouse while it shows and hands what it gets over the list or the bar to them; it takes the
// keys before the focused control does and passes the list's keys on to the list (Enter closes).
#include "platform/vcl/popup_window.h"

class TSkComboBox;

class TSkComboboxListForm : public TPopupWindow {
 public:
  // Owned by its combo box.
  TSkComboboxListForm(TComponent* owner, TSkComboBox* combo);

  TSkComboBox* ComboBox() const { return combo_; }
  void ForgetComboBox() { combo_ = nullptr; }
  // Fires the combo box's OnDropDownShow and shows the drop-down in the screen rectangle.
  void ShowIn(const TRect& rect);

  // Takes the mouse again when a control of the drop-down gave it back to no one.
  void TakeMouseBack();

  void KeyDown(WORD& key, TShiftState shift) override;
  void WndProc(TMessage& message) override;

 private:
  TSkComboBox* combo_;
};
