#include "ui/key_stops.h"

#include "controls/sk_combo_box.h"
#include "controls/sk_combo_box_panel.h"
#include "controls/sk_htm_label.h"
#include "platform/win/input.h"

void UseKeyStops(TCustomForm& form, TKeyStopsEvent stops) {
  form.SetFocusMarkColor(kFocusMarkColour);
  form.OnKeyStops = std::move(stops);
}

TKeyStop ComboKeyStop(TSkComboBox& combo) {
  TKeyStop stop;
  stop.control = combo.Face();
  stop.toggle = [&combo] { combo.SetDroppedDown(true); };
  stop.keys = [&combo](WORD key) {
    if (key != VK_UP && key != VK_DOWN) return false;
    const int index = combo.ItemIndex() + (key == VK_DOWN ? 1 : -1);
    if (index >= 0 && index < combo.Items()->Count()) {
      combo.SetItemIndex(index);
      combo.Perform(CN_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE), 0);
    }
    return true;
  };
  return stop;
}

TKeyStop KeyStop(TControl* control) {
  TKeyStop stop;
  stop.control = control;
  return stop;
}

void AddKeyStops(std::vector<TKeyStop>& stops, std::initializer_list<TControl*> controls) {
  for (TControl* control : controls) stops.push_back(KeyStop(control));
}

TKeyStop CheckKeyStop(TControl& check) {
  TKeyStop stop;
  stop.control = &check;
  stop.toggle = [&check] { check.Click(); };
  return stop;
}

TKeyStop LinkKeyStop(TSkHtmLabel& label, int link) {
  TKeyStop stop;
  stop.control = &label;
  stop.press = [&label, link] {
    if (link >= label.LinkItems()->Count()) return;
    TSkHtmLabelLink* item = label.LinkItems()->Items(link);
    if (item->OnClick) item->OnClick(item);
  };
  return stop;
}
