#pragma once
// A tiled HEIF picture (a 'grid') decoded one tile after the other straight into the picture
// made smaller: no canvas of the whole picture is allocated, so a decode holds one tile and the
// smaller picture at once. The picture's cropping, rotation and mirroring (its 'clap', 'irot'
// and 'imir', in the order the file gives them) are applied to where each tile's pixels land.
// Used by heif_image.cpp only.
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/vcl/heif_image.h"

struct heif_context;
struct heif_decoding_options;
struct heif_error;
struct heif_image;
struct heif_image_handle;

// When a decode is given up: once its limits' Cancelled says so, or past its time (the processor
// time of the decoding thread, counted from when the stop is made: once the decode holds its
// memory). Asked on the decoding thread only.
class THeifStop {
 public:
  // The time of a picture of `pixels` under `limits`.
  THeifStop(const THeifDecodeLimits& limits, std::uint64_t pixels);
  bool Due() const;
  // EHEIFCancelled when the picture is no longer wanted, else EHEIFPastTime.
  [[noreturn]] void Throw() const;
  void ThrowIfDue() const {
    if (Due()) Throw();
  }

 private:
  const THeifDecodeLimits& limits_;
  std::uint64_t pixels_;
  std::chrono::milliseconds time_{0};
  std::chrono::nanoseconds deadline_ = std::chrono::nanoseconds::max();
};

struct THeifOptionsFree {
  void operator()(heif_decoding_options* options) const;
};
using THeifDecodingOptions = std::unique_ptr<heif_decoding_options, THeifOptionsFree>;
// libheif's options for one decode: colours of 8 bits, the file's turns, mirrors and crops
// applied by libheif or left to the caller, and the decode given up (through libheif's cancel
// hook, which its decode of a tiled picture asks before each tile) once the stop is due. The stop
// must outlive the options.
THeifDecodingOptions MakeHeifDecodingOptions(const THeifStop& stop, bool ignore_transformations);
// After a decode: the stop's exception where it was given up (or failed once the stop was due),
// EHEIF ("HEIF error: <what>: <libheif's reason>") where it failed.
void CheckHeifDecoded(const heif_error& error, const THeifStop& stop, const char* what);
// The interleaved RGB plane of a decoded `noun` ("picture", "tile"), which must have come out of
// the size the file declared, in 8 bits and rows of at least that many pixels (EHEIF otherwise).
const std::uint8_t* DecodedHeifPlane(const heif_image* image, int width, int height, const char* noun, int& stride);

// Where each pixel of a canvas of Width x Height lands once it is turned, mirrored and cropped:
// (x, y) goes to (A x + B y + C, D x + E y + F) when it lies within the kept part of the canvas.
class THeifPlacement {
 public:
  THeifPlacement(int width, int height);
  // Each step applies to the picture as the steps before left it.
  void TurnAnticlockwise(int degrees);  // 0, 90, 180 or 270
  void MirrorLeftRight();
  void MirrorTopBottom();
  // Borders cut from the picture as it is now (each at least 0); false when nothing is left.
  bool Crop(int left, int top, int right, int bottom);

  // The picture's size once placed, and the canvas's it is placed from.
  int Width() const { return width_; }
  int Height() const { return height_; }
  int CanvasWidth() const { return canvas_width_; }
  int CanvasHeight() const { return canvas_height_; }
  // The part of the canvas kept: [KeptLeft, KeptRight) x [KeptTop, KeptBottom).
  int KeptLeft() const { return kept_left_; }
  int KeptTop() const { return kept_top_; }
  int KeptRight() const { return kept_right_; }
  int KeptBottom() const { return kept_bottom_; }
  // Where a kept pixel of the canvas lands.
  int X(int x, int y) const { return a_ * x + b_ * y + c_; }
  int Y(int x, int y) const { return d_ * x + e_ * y + f_; }
  // How far one step to the right on the canvas moves it.
  int StepX() const { return a_; }
  int StepY() const { return d_; }

 private:
  // (u, v) -> (p u + q v + r, s u + t v + w) after what is there.
  void Then(int p, int q, int r, int s, int t, int w);

  int canvas_width_, canvas_height_;
  int width_, height_;
  int a_ = 1, b_ = 0, c_ = 0, d_ = 0, e_ = 1, f_ = 0;
  int kept_left_ = 0, kept_top_ = 0, kept_right_, kept_bottom_;
};

// The placement of a picture item of the file: its canvas (a grid's as it declares it, another
// picture's as its 'ispe' does) cropped, turned and mirrored as its properties say, each step in
// the order the file associates them with the item and on the picture as the steps before it left
// it (a phone writes the crop, the turn, the mirror; libheif 1.19 turns a picture both cropped and
// turned before it crops it); false when a property cannot be followed (then libheif places the
// picture).
bool ReadHeifPlacement(heif_context* context, const heif_image_handle* handle, THeifPlacement& placement);

// The smaller picture being made: each of its pixels the mean of the reduction x reduction block
// of the placed picture it stands for (cut at the right and bottom edges), as the tiles come.
// At a reduction of 1 the pixels go straight into the bitmap.
class THeifReducedPicture {
 public:
  // `out` is made the picture's size (pf24bit) at once.
  THeifReducedPicture(const THeifPlacement& placement, int reduction, TBitmap& out);
  // The bytes it holds: the bitmap, and the sums of its pixels' blocks as they come.
  static std::uint64_t BytesFor(const THeifPlacement& placement, int reduction);
  // The pixels (3 bytes each, rows `stride` bytes apart) of the canvas's part [left, left +
  // width) x [top, top + height): those kept are added where they land.
  void Add(const std::uint8_t* rgb, std::size_t stride, int left, int top, int width, int height);
  // Once every pixel of the placed picture was added: the bitmap's pixels made of the sums.
  void Finish();

 private:
  const THeifPlacement& placement_;
  int reduction_;
  TBitmap& out_;
  int width_, height_;               // of the bitmap
  std::vector<std::uint16_t> sums_;  // 3 a pixel of the bitmap (at most 8 x 8 x 255 each)
};

// Decodes the grid of `handle` one tile after the other into `out` (pf24bit, the picture made
// `reduction` times smaller), asking the stop before each tile. Only tiles with a kept part are
// decoded; each must come out of its declared size (EHEIF otherwise); the stop's exception when
// given up.
void DecodeHeifGridByTiles(const heif_image_handle* handle, const THeifPlacement& placement, const THeifStop& stop,
                           int reduction, TBitmap& out);
