#pragma once
// Small helpers of the skinned controls around their pictures: whether a picture holds
// something to draw, a PNG copy of whatever a picture holds, and a grey copy of a graphic.
#include <memory>

#include "platform/vcl/bitmap.h"
#include "platform/vcl/graphic.h"

class TPngImage;

// The picture holds a graphic that is not empty.
bool HasSkinGraphic(const TPicture& picture);
// A PNG copy of the picture's graphic (pixels shared with a PNG source); an empty PNG picture
// when it holds none. Pictures of other kinds are converted through a 32-bit bitmap.
std::unique_ptr<TPngImage> PngCopyOf(const TPicture& picture);
// The graphic drawn into a 32-bit bitmap whose blue, green and red bytes are each replaced by
// (28 * blue + 151 * green + 77 * red) shr 8; the alpha bytes stay.
std::unique_ptr<TBitmap> GreyCopyOf(TGraphic& graphic);
