/*
 * Classifies camera roll files from their names or, for assets, from what the photo library
 * stored, without opening any file. Each function works on its arguments alone; LivePhotoKey gives
 * a picture and its movie one key to be matched by.
 */
#include "recovery/camera_roll_files.h"

#include <initializer_list>

#include "platform/base/text.h"
#include "platform/base/utf.h"
#include "recovery/photo_database.h"

namespace {

bool EndsWithAny(std::string_view name, std::initializer_list<std::string_view> endings) {
  // The name must be longer than the ending, so a bare ".jpg" is no picture.
  for (const std::string_view ending : endings)
    if (name.size() > ending.size() && EndsText(ending, name)) return true;
  return false;
}

// Uniform type identifiers of pictures a photo library keeps.
bool IsPictureTypeIdentifier(std::string_view uti) {
  const std::string type = AsciiLower(uti);
  for (const char* picture : {"public.heic", "public.heif", "public.heics", "public.avci", "public.jpeg", "public.png",
                              "com.compuserve.gif", "public.tiff", "com.microsoft.bmp", "org.webmproject.webp",
                              "public.avif", "public.camera-raw-image", "com.adobe.raw-image"})
    if (type == picture) return true;
  // A camera's own raw format ("com.canon.cr2-raw-image", "com.apple.raw-image" ...).
  return type.ends_with("raw-image");
}

}  // namespace

bool IsCameraRollPictureName(std::string_view name) {
  return EndsWithAny(name, {".heic", ".heif", ".jpg", ".jpeg", ".png", ".gif"});
}

bool IsHeifPictureName(std::string_view name) { return EndsWithAny(name, {".heic", ".heif"}); }

bool IsMovieName(std::string_view name) { return EndsWithAny(name, {".mov", ".mp4", ".m4v"}); }

bool IsLivePhotoMovieName(std::string_view name) { return EndsWithAny(name, {".mov"}); }

bool IsPhotoAsset(const TPhotoAsset& asset) {
  // A stored kind decides alone: with kind 1, an asset typed "public.jpeg" is still no photo.
  if (asset.Kind) return *asset.Kind == 0;
  return IsPictureTypeIdentifier(asset.UniformTypeIdentifier);
}

std::string LivePhotoKey(std::string_view device_path) {
  const std::size_t slash = device_path.rfind('/');
  const std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
  // A dot before the last slash belongs to a folder: "a.b/img" has no extension and is kept whole.
  const std::size_t dot = device_path.rfind('.');
  const std::size_t end = dot == std::string_view::npos || dot < start ? device_path.size() : dot;
  // Both "dir/.mov" and "dir/" end here, as nothing is left between start and end.
  if (end == start) return {};
  return AsciiLower(device_path.substr(0, end));
}
