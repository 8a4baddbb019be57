#pragma once
// HEIF files of the shapes a reader must bear, built box by box (heif_boxes.h): those a phone
// writes that libheif's own writer does not (a tiled primary picture with a gain map, a depth map
// and a thumbnail, as an iPhone on iOS 18 saves a photo; tiled pictures turned, mirrored, cut and
// with alpha), and the hostile ones (sizes declared otherwise than coded, tiles named many times,
// cycles, boxes past the file).
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/picturegen/heif_boxes.h"

// An iPhone's photo of iOS 18 in small: a primary picture of width x height (a multiple of 64
// down and across, less a little, as the grid crops its tiles) on a grid of 64 x 64 tiles, an
// HDR gain map of half its size with the derived 'tmap' item that joins it to the picture (the
// two alternatives of one group), a depth map, a thumbnail of `thumbnail` pixels on its longer
// side (0: none) and an Exif block; brands mif1 MiHB MiHE MiPr miaf heic tmap. The picture shows
// `rgb` (3 bytes a pixel, width x height), else four flat quarters (QuarterColoursRgb).
TBytes MakeIos18Heic(int width, int height, int thumbnail, std::span<const std::uint8_t> rgb = {});

// A tiled picture as a phone or an editor writes one: Width x Height on tiles of Tile pixels
// (cropped by the grid), then cut by a 'clap' of Crop pixels off the left and top edges and twice
// that off the right and bottom ones, turned QuarterTurns anticlockwise ('irot'), mirrored
// ('imir' of MirrorAxis, -1: not), in that order; with an alpha picture of a grid laid out as
// the picture's (Alpha). It shows `rgb` (3 bytes a pixel, Width x Height), else four flat
// quarters.
struct TGridHeicShape {
  int Width = 0;
  int Height = 0;
  int Tile = 64;
  int Crop = 0;
  int QuarterTurns = 0;
  int MirrorAxis = -1;
  bool Alpha = false;
};
TBytes MakeGridHeic(const TGridHeicShape& shape, std::span<const std::uint8_t> rgb = {});

// A large tiled picture made quickly: width x height on tiles of `tile` pixels (cropped by the grid),
// each tile an item of its own and all of them one coded picture of one colour (0xRRGGBB).
TBytes MakeOneColourGridHeic(int width, int height, int tile, std::uint32_t colour);

// A file of one picture that declares width x height (its 'ispe', no cropping), whatever it is
// coded at.
TBytes MakeDeclaredHeic(std::uint32_t width, std::uint32_t height, const THevcPicture& picture);
// A file whose primary picture is a grid of one tile on a canvas of canvas_width x canvas_height,
// the grid declaring width x height, the tile the canvas's size (whatever it is coded at).
TBytes MakeOneTileGridHeic(std::uint32_t canvas_width, std::uint32_t canvas_height, std::uint32_t width,
                           std::uint32_t height, const THevcPicture& tile);

// The hostile shapes, each small.
struct THostileHeic {
  std::string Name;
  TBytes Bytes;
};
std::vector<THostileHeic> MakeHostileHeics();
