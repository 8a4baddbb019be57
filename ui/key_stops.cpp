/*
 * Turns skinned controls into stops for the keyboard walk and puts those stops into reading order.
 * The makers return a TKeyStop whose callbacks hold references to the control, so a stop must not
 * outlive it. A form's OnKeyStops handler collects the stops, and SortKeyStopsByPlace can then
 * reorder the tail of that list.
 */
#include "ui/key_stops.h"

#include <algorithm>
#include <iterator>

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
    // With nothing chosen (-1), Down gives 0 and picks the first item, while Up gives -2 and
    // changes nothing.
    const int index = combo.ItemIndex() + (key == VK_DOWN ? 1 : -1);
    if (index >= 0 && index < combo.Items()->Count()) {
      combo.SetItemIndex(index);
      // Sends the notice a pick by hand would cause, so the combo reacts to the new index as to a
      // user's choice.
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

void SortKeyStopsByPlace(std::vector<TKeyStop>& stops, std::size_t first) {
  if (first >= stops.size()) return;
  struct TPlaced {
    TRect place;  // on the form
    TKeyStop stop;
  };
  std::vector<TPlaced> placed;
  for (std::size_t i = first; i < stops.size(); ++i) {
    TRect place;
    if (const TControl* control = stops[i].control) {
      place = Bounds(0, 0, control->Width(), control->Height());
      // Left and Top are relative to the parent, so the offsets are summed up to the form, whose
      // own place on the screen is left out.
      for (const TControl* c = control; c != nullptr && c->Parent() != nullptr; c = c->Parent())
        OffsetRect(place, c->Left(), c->Top());
    }
    placed.push_back({place, std::move(stops[i])});
  }
  std::stable_sort(placed.begin(), placed.end(),
                   [](const TPlaced& a, const TPlaced& b) { return a.place.Top < b.place.Top; });
  // Each row runs from its top stop down to the lowest bottom of its stops; a stop that starts
  // below that starts the next row.
  auto row = placed.begin();
  while (row != placed.end()) {
    int bottom = row->place.Bottom;
    auto end = std::next(row);
    // A stop from 8 to 28 and one from 20 to 40 share a row, which then reaches to 40; a stop
    // starting at 40 opens the next row.
    while (end != placed.end() && end->place.Top < bottom) {
      bottom = std::max(bottom, end->place.Bottom);
      ++end;
    }
    std::stable_sort(row, end, [](const TPlaced& a, const TPlaced& b) { return a.place.Left < b.place.Left; });
    row = end;
  }
  for (std::size_t i = 0; i < placed.size(); ++i) stops[first + i] = std::move(placed[i].stop);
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
