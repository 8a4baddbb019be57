#pragma once
// Small pieces of the forms' look that every window and page sets the same way.
#include <string>

#include "platform/vcl/graphics.h"

class TControl;
class TSkImageButton;

// The state pictures of a skinned button from the skin pictures "<base>.ImageNormal",
// ".ImageOver", ".ImageDown" and, with disabled, ".ImageDisabled".
void LoadButtonFaces(TSkImageButton& button, const std::string& base, bool disabled = true);

// Tahoma at px pixels in the colour, bold on request.
void SetTextFont(TControl& control, int px, TColor colour, bool bold = false);
