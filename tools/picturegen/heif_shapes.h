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
// that off the right and bottom ones (of the picture as the steps before it left it), turned
// QuarterTurns anticlockwise ('irot'), mirrored ('imir' of MirrorAxis, -1: not), in the order
// Steps names them ('c' the cut, 'r' the turn, 'm' the mirror; a phone writes "crm"); with an
// alpha picture of a grid laid out as the picture's (Alpha). It shows `rgb` (3 bytes a pixel,
// Width x Height), else four flat quarters.
struct TGridHeicShape {
  int Width = 0;
  int Height = 0;
  int Tile = 64;
  int Crop = 0;
  int QuarterTurns = 0;
  int MirrorAxis = -1;
  bool Alpha = false;
  const char* Steps = "crm";
};
TBytes MakeGridHeic(const TGridHeicShape& shape, std::span<const std::uint8_t> rgb = {});

// The same picture as one coded picture, no tiles (the shape's Tile is not used): its cut, turn
// and mirror in the shape's order.
TBytes MakeSteppedPictureHeic(const TGridHeicShape& shape, std::span<const std::uint8_t> rgb);

// The picture of `rgb` (width x height, 3 bytes a pixel) as the shape's steps show it: cut,
// turned and mirrored in its order, each step on the picture the steps before it left (the
// reference a decode of MakeGridHeic's file is held to). Its size in width and height.
std::vector<std::uint8_t> ApplyGridSteps(const TGridHeicShape& shape, std::span<const std::uint8_t> rgb, int& width,
                                         int& height);

// A photo of a real one's size and weight: width x height on tiles of `tile` pixels, each tile
// coded apart (as a camera codes its tiles) from smooth light, edges and fine grain, as many bits
// a pixel as a phone's photo takes or more; no thumbnail of its own, so a reader decodes its
// tiles. Made in a few seconds for 48 megapixels.
TBytes MakePhotoSizedGridHeic(int width, int height, int tile, std::uint32_t seed);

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

// A grid that is slow for its bytes: Columns x Rows places of one coded tile of noise of Tile
// pixels (a tile item at every place, each naming the one tile's bytes; noise coded almost
// without loss is what takes a decoder longest for each pixel), cut, turned and mirrored as
// `shape` says of the canvas it makes (its Width, Height and Tile are set from the grid), with an
// alpha grid of one other noise tile where shape.Alpha says.
TBytes MakeNoiseTileGridHeic(int columns, int rows, TGridHeicShape shape);

// The crafted grids of a hundred-odd kB each that cost a decoder the most: a grid of 22 x 22
// noise tiles of 256 with an alpha grid of the same (5632 x 5632), a grid of 31 x 31 of one
// noise tile (7936 x 7936), and seven grids of 28 x 28 noise tiles of 256 (7168 x 7168) each cut
// and turned (some mirrored too), named "cut_turned_grid_1" to "_7".
std::vector<THostileHeic> MakeCraftedNoiseGrids();
