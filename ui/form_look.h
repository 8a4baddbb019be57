#pragma once
// Small pieces of the forms' look that every window and page sets the same way.
#include <string>

#include "platform/vcl/graphics.h"

class TControl;
class TSkImageButton;
class TSkSkinHint;
class TSkListView;

// The state pictures of a skinned button from the skin pictures "<base>.ImageNormal",
// ".ImageOver", ".ImageDown" and, with disabled, ".ImageDisabled".
void LoadButtonFaces(TSkImageButton& button, const std::string& base, bool disabled = true);

// Tahoma at px pixels in the colour, bold on request.
void SetTextFont(TControl& control, int px, TColor colour, bool bold = false);

// The list's cell tips in the skin's hint look: the hints' colour with a frame in the skin's line
// colour and light text.
void UseSkinCellTips(TSkListView& view);

// The skinned hints' look: the background and arrow pictures, the body in light Tahoma and the
// title in the accent colour.
void UseSkinHintLook(TSkSkinHint& hint);
