/*
 * Finds skin pictures beside the executable by name and loads them into a single picture, an image
 * list or the pictures of a scroll bar. SkinPicturePath turns a name into a path, and
 * LoadSkinPicture is the one place that reads the file, so the other loaders share its choice of
 * scale and its checks.
 */
#include "controls/skin_pictures.h"

#include <memory>

#include "controls/png_image.h"
#include "controls/scroll_bar_types.h"
#include "controls/sk_scroll_bar_images.h"
#include "platform/base/errors.h"
#include "platform/base/files.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/img_list.h"
#include "platform/win/screen.h"

std::string SkinFolder() { return GetExecutableDir() + "Skin/"; }

std::string SkinPicturePath(const std::string& name, int scale) {
  // Scales above 2 take the @2x file too; when it is missing, the plain path is returned without a
  // test that the file exists.
  if (scale >= 2) {
    const std::string doubled = SkinFolder() + name + "@2x.png";
    if (FileExists(doubled)) return doubled;
  }
  return SkinFolder() + name + ".png";
}

bool LoadSkinPicture(TPicture& picture, const std::string& name, int scale) {
  RegisterPngFormat();
  if (scale == kScreenScale) scale = ScreenDeviceScale();
  const std::string path = SkinPicturePath(name, scale);
  if (!FileExists(path)) return false;
  // Loaded apart and handed over only after the last check, which is how a failure leaves the
  // caller's picture untouched.
  auto png = std::make_unique<TPngImage>();
  try {
    png->LoadFromFile(path);
  } catch (const Exception&) {
    return false;
  }
  if (png->GetEmpty()) return false;
  // An @2x file stands for a picture of half its size.
  if (path.ends_with("@2x.png") && !png->SetPictureScale(2)) return false;
  picture.SetGraphic(std::move(png));
  return true;
}

bool AddSkinStrip(TCustomImageList& list, const std::string& name, TColor background, int scale) {
  TPicture strip;
  if (!LoadSkinPicture(strip, name, scale)) return false;
  // The icons keep the strip's pixels: an @2x strip gives icons of the screen's resolution.
  TBitmap bitmap;
  bitmap.SetPixelFormat(pf32bit);
  // Set before the size: a 64 x 16 strip of scale 2 then gets room for 128 x 32 pixels.
  bitmap.SetScale(strip.Graphic()->PictureScale());
  bitmap.SetSize(strip.Width(), strip.Height());
  // Transparent parts of the strip show this colour, which AddMasked then takes as the mask.
  bitmap.Canvas()->Brush()->SetColor(background);
  bitmap.Canvas()->FillRect({0, 0, strip.Width(), strip.Height()});
  bitmap.Canvas()->Draw(0, 0, strip.Graphic());
  list.AddMasked(&bitmap, background);
  return true;
}

void LoadBarSkin(TSkScrollBarImages* skin, const std::string& prefix, int scale) {
  for (int i = 0; i < kScrollBarPictureCount; ++i) {
    // The result is ignored, so one missing picture does not keep the others from loading.
    LoadSkinPicture(*skin->GetPicture(i), prefix + "." + std::string(ScrollBarPictureName(i)), scale);
  }
}
