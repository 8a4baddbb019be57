#include "foundation/gui/picture_scaling.h"

#include <cmath>

#include "platform/gfx/blit.h"
#include "platform/vcl/graphic.h"
#include "platform/vcl/jpeg_image.h"

namespace {

// The quality the JPEG encoder uses when it is given no parameters.
constexpr int kDefaultJpegQuality = 75;

TGPImage NewImage(int width, int height, int scale = 1) {
  auto bitmap = std::make_shared<TBitmap>();
  bitmap->SetPixelFormat(pf32bit);
  bitmap->SetAlphaFormat(afDefined);
  bitmap->SetScale(scale);
  bitmap->SetSize(width, height);
  return bitmap;
}

// Draws the source rectangle of the picture (its own pixels) into the whole of a new picture
// of width x height logical pixels at `scale`.
TGPImage DrawScaled(TBitmap& source, int sx, int sy, int sw, int sh, int width, int height, int scale) {
  TGPImage result = NewImage(width, height, scale);
  const HDC dc = result->Canvas()->Handle();
  SetStretchBltMode(dc, HALFTONE);
  StretchBlt(dc, 0, 0, width, height, source.Canvas()->Handle(), sx, sy, sw, sh, SRCCOPY);
  return result;
}

}  // namespace

namespace {

// LoadGPImageFromStream, also telling the whole picture's size (before any smaller one that
// covers the size wanted took its place).
void LoadPicture(TStream& stream, TGPImage& image, int wanted_width, int wanted_height, int& full_width,
                 int& full_height) {
  image.reset();
  try {
    stream.SetPosition(0);
    const std::int64_t size = stream.GetSize();
    if (size <= 0 || size > kMaxPictureStreamBytes) {
      stream.Seek(0, soEnd);
      return;
    }
    TMemoryStream copy;
    copy.CopyFrom(stream, size);
    copy.SetPosition(0);
    TPicture picture;
    picture.LoadFromStream(copy);
    TGraphic* graphic = picture.Graphic();
    if (graphic == nullptr || graphic->Empty()) return;
    full_width = graphic->Width();
    full_height = graphic->Height();
    if (wanted_width > 0 && wanted_height > 0) graphic->SetSizeWanted(wanted_width, wanted_height);
    if (!PictureSizeAllowed(graphic->Width(), graphic->Height())) return;
    TGPImage bitmap = NewImage(graphic->Width(), graphic->Height());
    bitmap->Canvas()->Draw(0, 0, graphic);
    image = std::move(bitmap);
  } catch (const std::exception&) {
    image.reset();
  }
}

}  // namespace

void LoadGPImageFromStream(TStream& stream, TGPImage& image, int wanted_width, int wanted_height) {
  int full_width = 0;
  int full_height = 0;
  LoadPicture(stream, image, wanted_width, wanted_height, full_width, full_height);
}

bool IsImageStream(TStream& stream) {
  TGPImage image;
  LoadGPImageFromStream(stream, image);
  return image != nullptr;
}

bool IsImageFile(const std::string& file_name) {
  TFileStream stream(file_name, TFileStream::fmOpenRead);
  return IsImageStream(stream);
}

void ScaleImage(const TGPImage& image, int width, int height, TGPImage& result, bool fill, int scale) {
  result.reset();
  if (image == nullptr || image->Empty() || width < 1 || height < 1) return;
  const int sw = image->Width();
  const int sh = image->Height();
  if (fill) {
    const double r = static_cast<double>(sw) / sh;
    const double t = static_cast<double>(width) / height;
    if (r >= t) {
      const int cut = std::max(1, static_cast<int>(std::floor(sh * t)));
      result = DrawScaled(*image, (sw - cut) / 2, 0, cut, sh, width, height, scale);
    } else {
      const int cut = std::max(1, static_cast<int>(std::floor(sw / t)));
      result = DrawScaled(*image, 0, (sh - cut) / 2, sw, cut, width, height, scale);
    }
    return;
  }
  const double a = static_cast<double>(width) / sw;
  const double b = static_cast<double>(height) / sh;
  int w = width;
  int h = height;
  if (a > b) {
    w = std::max(1, static_cast<int>(std::floor(sw * b)));
  } else {
    h = std::max(1, static_cast<int>(std::floor(sh * a)));
  }
  result = DrawScaled(*image, 0, 0, sw, sh, w, h, scale);
}

bool ResizeImageToJpeg(TStream& source, int width, int height, TStream& target) {
  if (width < 0 || height < 0 || (width == 0) != (height == 0)) return false;
  // The whole picture's size tells whether the bytes can stay as they are; what is decoded to
  // scale may be a smaller picture that still covers the size asked for.
  int full_width = 0;
  int full_height = 0;
  TGPImage image;
  LoadPicture(source, image, width, height, full_width, full_height);
  if (image == nullptr) return false;
  target.SetSize(0);
  target.SetPosition(0);
  if (width == full_width && height == full_height) {
    source.SetPosition(0);
    target.CopyFrom(source, source.GetSize());
  } else {
    if (width == 0 && height == 0) {
      width = full_width;
      height = full_height;
    }
    TGPImage scaled;
    ScaleImage(image, width, height, scaled, true);
    if (scaled == nullptr) return false;
    const std::vector<std::uint8_t> jpeg = EncodeJpeg(*scaled, kDefaultJpegQuality);
    target.WriteBuffer(jpeg);
  }
  target.SetPosition(0);
  return true;
}
