#pragma once
// What a file of the camera roll is: a picture by its name (the kinds a phone keeps there) or
// by what the photo library says of its asset, a movie, and which movie is a Live Photo's (kept
// beside its picture under the same name, with no asset of its own).
#include <string>
#include <string_view>

struct TPhotoAsset;

// A name ending (in any case) in ".heic", ".heif", ".jpg", ".jpeg", ".png" or ".gif".
bool IsCameraRollPictureName(std::string_view name);
// A name ending in ".heic" or ".heif" (pictures that take long to decode: the phone's own
// thumbnail of them is shown where there is one).
bool IsHeifPictureName(std::string_view name);
// A name ending in ".mov", ".mp4" or ".m4v".
bool IsMovieName(std::string_view name);
// Whether the photo library names the asset a photo: its kind is 0; with no kind stored, its
// uniform type identifier names a picture ("public.heic", "public.jpeg", "com.compuserve.gif",
// a raw camera picture ...).
bool IsPhotoAsset(const TPhotoAsset& asset);

// The key that pairs a Live Photo's picture and movie: the device path without the extension of
// its last part, in lower case ("media/dcim/100apple/img_0011"). "" for a path whose last part
// has no name before its extension.
std::string LivePhotoKey(std::string_view device_path);
// A movie that may be a Live Photo's: ".mov" in any case (the camera writes no other).
bool IsLivePhotoMovieName(std::string_view name);
