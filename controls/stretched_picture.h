#pragma once
// A skin picture drawn again and again at one size (a list's row backgrounds, its hover and
// selection layers): the picture is stretched, or laid out by its design rect, once into a
// bitmap of the target's size and scale, and each draw copies that bitmap (blended where the
// picture is not opaque). The result is the same, pixel for pixel, as drawing the picture itself.
#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

#include "controls/design_rect.h"
#include "platform/vcl/bitmap.h"

// One picture at one size. What it holds is made again when the picture, its size or scale, the
// design rect or the target's size or scale differ from what it was made for.
class TStretchedPicture {
 public:
  // Draws `graphic` into `rect` of the canvas: stretched whole (TCanvas::StretchDraw) without a
  // design rect, else as DrawSkinGraphicEx does. Bitmaps and PNG pictures go through the held copy; other graphics are
  // drawn straight.
  void Draw(TCanvas* canvas, const TRect& rect, TGraphic* graphic, TDesignRect* design_rect);
  // Whether the held copy was made of this graphic at this size.
  bool Holds(const TGraphic* graphic, int width, int height) const {
    return graphic != nullptr && key_.graphic == graphic && key_.width == width && key_.height == height;
  }
  // Forgets the held copy (the picture changed in place).
  void Drop();

 private:
  struct TKey {
    const TGraphic* graphic = nullptr;
    int picture_width = 0, picture_height = 0, picture_scale = 0;
    int width = 0, height = 0, scale = 0;
    bool designed = false;
    int left = 0, top = 0, right = 0, bottom = 0;
    TSuperStretchMode mode = sdmDefault;
    bool operator==(const TKey&) const = default;
  };
  static TKey KeyOf(TGraphic* graphic, int width, int height, int scale, TDesignRect* design_rect);
  // Makes the copy for `key`; false when it cannot stand for the picture.
  bool Make(const TKey& key, TGraphic* graphic, TDesignRect* design_rect, DWORD copy_mode);

  TKey key_;
  TBitmap pixels_;
  bool usable_ = false;
  bool opaque_ = false;
};

// A few stretched pictures at once, the most recently drawn kept when a new one takes a place.
class TStretchedPictures {
 public:
  explicit TStretchedPictures(std::size_t capacity = 8) : capacity_(std::max<std::size_t>(capacity, 1)) {}
  // As TStretchedPicture::Draw, through the place that holds the graphic (or the oldest one).
  void Draw(TCanvas* canvas, const TRect& rect, TGraphic* graphic, TDesignRect* design_rect);
  void Drop() { pictures_.clear(); }

 private:
  std::size_t capacity_;
  std::vector<std::unique_ptr<TStretchedPicture>> pictures_;  // most recently drawn first
};
