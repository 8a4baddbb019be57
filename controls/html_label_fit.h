#pragma once
// A label's markup shown whole in the room it has: on one line at its size when that fits, else
// wrapped onto further lines, drawn smaller (as captions are, down to their least size) only when
// the room's lines at its size do not hold it all. What no size shows whole stands on one line at
// its size, cut with the label's ellipsis (its hint shows it all).
class TSkHtmLabel;

// The height the label's markup takes wrapped at its width in a font of `pixels`.
int HtmlTextHeight(TSkHtmLabel& label, int pixels);
// Fits the label's text (its font `pixels` high at most) into `room_height`: sets the label's
// font, word wrap and height; answers whether all of it is shown.
bool FitHtmlLabel(TSkHtmLabel& label, int pixels, int room_height);
