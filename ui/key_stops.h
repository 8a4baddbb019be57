#pragma once
// The keyboard walk of the program's forms: the focus mark in the skin's accent, and stops for
// the skinned controls that are no windows of their own (combo faces, links).
#include <cstddef>
#include <initializer_list>
#include <vector>

#include "platform/vcl/forms.h"

class TSkComboBox;
class TSkHtmLabel;

// The skin's accent (the selected tab's text), which marks the control that holds the keyboard.
constexpr TColor kFocusMarkColour = static_cast<TColor>(16756788);

// Marks the control that holds the keyboard in the accent and has Tab walk the stops `stops`
// lists, asked anew at each key.
void UseKeyStops(TCustomForm& form, TKeyStopsEvent stops);

// A combo box by its face: Space opens the list, Up and Down pick the item before or after the
// chosen one as a pick in the list would; Return is the default button's.
TKeyStop ComboKeyStop(TSkComboBox& combo);

// A control that Return and Space click (a windowed one takes the keys itself).
TKeyStop KeyStop(TControl* control);

// The controls, each as KeyStop gives it, after what `stops` holds.
void AddKeyStops(std::vector<TKeyStop>& stops, std::initializer_list<TControl*> controls);

// Puts the stops from `first` on in the order the eye reads them on the form: row by row from the
// top, and from left to right within a row. Stops whose heights overlap stand in one row.
void SortKeyStopsByPlace(std::vector<TKeyStop>& stops, std::size_t first = 0);

// A check or a choice: Space clicks it, Return is the default button's.
TKeyStop CheckKeyStop(TControl& check);

// A label's link: Return and Space act as a click on it.
TKeyStop LinkKeyStop(TSkHtmLabel& label, int link = 0);
