#pragma once
// Small pieces of the forms' look that every window and page sets the same way.
#include <string>

#include "platform/vcl/graphics.h"

class TControl;
class TSkComboBox;
class TSkImageButton;
class TSkSkinHint;
class TSkListView;

// The state pictures of a skinned button from the skin pictures "<base>.ImageNormal",
// ".ImageOver", ".ImageDown" and, with disabled, ".ImageDisabled".
void LoadButtonFaces(TSkImageButton& button, const std::string& base, bool disabled = true);

// Tahoma at px pixels in the colour, bold on request.
void SetTextFont(TControl& control, int px, TColor colour, bool bold = false);

// The colours of the skin's lists (TColor, red in the low byte): a list's own colour, its choice
// (as a selected row of the record lists), the choice's text and the other entries' text.
inline constexpr TColor kSkinListColour = static_cast<TColor>(0x191613);
inline constexpr TColor kSkinChoiceColour = static_cast<TColor>(0x50351C);
inline constexpr TColor kSkinChoiceTextColour = static_cast<TColor>(0xF5F5F5);
inline constexpr TColor kSkinEntryTextColour = static_cast<TColor>(0x9C9C9C);

// A combo box's drop-down in the skin's list look: its colour, its frame in the skin's line
// colour, and its choice marked as the record lists mark a selected row.
void UseSkinListLook(TSkComboBox& combo);

// The list's cell tips in the skin's hint look: the hints' colour with a frame in the skin's line
// colour and light text.
void UseSkinCellTips(TSkListView& view);

// The skinned hints' look: the background and arrow pictures, the body in light Tahoma and the
// title in the accent colour.
void UseSkinHintLook(TSkSkinHint& hint);
