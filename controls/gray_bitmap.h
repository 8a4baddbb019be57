#pragma once
// Turning a bitmap grey: each pixel's blue, green and red become
// (77 x red + 151 x green + 28 x blue) shr 8 (the weights sum to 256). A pf32bit bitmap keeps its
// format and its alpha (the weighting is linear, so premultiplied pixels stay premultiplied);
// any other becomes pf24bit (opaque).
class TBitmap;

void GrayBitmap(TBitmap& bitmap);
