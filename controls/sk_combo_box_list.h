#pragma once
// TSkComboBoxList: the owner-drawn list of a skinned combo box's drop-down. Its items are painted
// by the combo box; its own scroll bar is never seen (the skinned bar beside it follows its scroll
// state); the right button does nothing; the highlight follows the mouse. It never takes the
// focus: the drop-down leaves that with the focused control and hands the list its keys.
#include "platform/vcl/std_ctrls.h"

class TSkComboBox;

class TSkComboBoxList : public TListBox {
 public:
  // Owned by the drop-down.
  TSkComboBoxList(TComponent* owner, TSkComboBox* combo);

  TSkComboBox* ComboBox() const { return combo_; }
  void ForgetComboBox() { combo_ = nullptr; }

  bool CanFocus() override { return false; }
  void WndProc(TMessage& message) override;

 private:
  TSkComboBox* combo_;
};
