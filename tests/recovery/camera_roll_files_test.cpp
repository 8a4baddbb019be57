// What a camera-roll file is: a picture by its name, a photo by the library's word, a movie, and
// which names pair a Live Photo's picture and movie.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "recovery/camera_roll_files.h"
#include "recovery/photo_database.h"

TEST(CameraRollFiles, PicturesByTheirNames) {
  struct Case {
    const char* name;
    bool picture, heif, movie, live_movie;
  };
  const Case cases[] = {
      {"IMG_0011.HEIC", true, true, false, false},  // the camera's own since iOS 11
      {"IMG_0011.heic", true, true, false, false},
      {"IMG_0011.HeIf", true, true, false, false},
      {"IMG_0001.JPG", true, false, false, false},
      {"IMG_0001.jpeg", true, false, false, false},
      {"IMG_0003.PNG", true, false, false, false},  // a screenshot
      {"IMG_0004.GIF", true, false, false, false},  // saved from the web
      {"IMG_0011.MOV", false, false, true, true},   // a Live Photo's movie, or a video
      {"IMG_0011.mov", false, false, true, true},
      {"IMG_0012.MP4", false, false, true, false},
      {"IMG_0013.M4V", false, false, true, false},
      {"IMG_0009.HIF", false, false, false, false},  // a camera's HEIF: only the library tells
      {"IMG_0002.AAE", false, false, false, false},  // an edit's side file
      {"IMG_0002.JPG.AAE", false, false, false, false},
      {"IMG_0002", false, false, false, false},
      {".heic", false, false, false, false},  // no name before the extension
      {"", false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsCameraRollPictureName(c.name), c.picture);
    EXPECT_EQ(IsHeifPictureName(c.name), c.heif);
    EXPECT_EQ(IsMovieName(c.name), c.movie);
    EXPECT_EQ(IsLivePhotoMovieName(c.name), c.live_movie);
  }
}

TEST(CameraRollFiles, PhotosByTheLibrarysWord) {
  struct Case {
    std::optional<std::int64_t> kind;
    const char* uti;
    bool photo;
  };
  const Case cases[] = {
      {0, "public.heic", true},
      {0, "", true},                           // the kind alone says it
      {0, "com.apple.quicktime-movie", true},  // the kind holds over the type
      {1, "public.heic", false},
      {1, "com.apple.quicktime-movie", false},
      {std::nullopt, "public.heic", true},  // no kind stored: the type tells
      {std::nullopt, "public.HEIF", true},
      {std::nullopt, "public.jpeg", true},
      {std::nullopt, "com.compuserve.gif", true},
      {std::nullopt, "com.adobe.raw-image", true},
      {std::nullopt, "com.canon.cr3-raw-image", true},
      {std::nullopt, "com.apple.quicktime-movie", false},
      {std::nullopt, "public.mpeg-4", false},
      {std::nullopt, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.uti) + " kind " + (c.kind ? std::to_string(*c.kind) : "NULL"));
    TPhotoAsset asset;
    asset.Kind = c.kind;
    asset.UniformTypeIdentifier = c.uti;
    EXPECT_EQ(IsPhotoAsset(asset), c.photo);
  }
}

TEST(CameraRollFiles, LivePhotoKeysPairAPictureWithTheMovieBesideIt) {
  EXPECT_EQ(LivePhotoKey("Media/DCIM/100APPLE/IMG_0011.HEIC"), "media/dcim/100apple/img_0011");
  EXPECT_EQ(LivePhotoKey("Media/DCIM/100APPLE/IMG_0011.MOV"), LivePhotoKey("Media/DCIM/100APPLE/IMG_0011.HEIC"));
  EXPECT_EQ(LivePhotoKey("/var/mobile/Media/DCIM/100APPLE/img_0011.mov"),
            LivePhotoKey("/var/mobile/Media/DCIM/100APPLE/IMG_0011.JPG"));
  // Only beside it: the same name in another folder is another photo's.
  EXPECT_NE(LivePhotoKey("Media/DCIM/101APPLE/IMG_0011.MOV"), LivePhotoKey("Media/DCIM/100APPLE/IMG_0011.HEIC"));
  // A dot in a folder's name is no extension.
  EXPECT_EQ(LivePhotoKey("Media/DCIM/100.APPLE/IMG_0011"), "media/dcim/100.apple/img_0011");
  EXPECT_EQ(LivePhotoKey("Media/DCIM/100APPLE/.MOV"), "");
}
