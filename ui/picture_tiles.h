#pragma once
// The plain pictures that stand in for a picture that is not shown: the background (a skin
// picture, else a plain colour) with a few words on a dark band across its middle ("Cannot be
// shown", "Not checked", "Too large to show"), made at the screen's scale.
#include <string>

#include "platform/vcl/bitmap.h"

class TFont;
class TGraphic;

// Makes `picture` width x height logical pixels with the words in `font` (the band as high as
// the words need, at most the picture). No words: the background alone.
void MakeWordsTile(TBitmap& picture, int width, int height, TGraphic* background, const std::string& words, TFont* font);
