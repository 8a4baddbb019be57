#include "foundation/gui/picture_codec.h"

// Each codec lives in a file of its own.
extern const TPictureCodec kJpegPictureCodec;
extern const TPictureCodec kHeifPictureCodec;
extern const TPictureCodec kClassicPictureCodec;

namespace {

// The first codec that recognises a picture's bytes decodes it: JPEG and HEIF before the class
// library's own formats, which read every other picture.
const TPictureCodec* const kCodecs[] = {&kJpegPictureCodec, &kHeifPictureCodec, &kClassicPictureCodec};

}  // namespace

std::span<const TPictureCodec* const> PictureCodecs() { return kCodecs; }
