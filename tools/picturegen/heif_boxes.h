#pragma once
// HEIF files built box by box, around HEVC pictures coded by libheif: the shapes a phone writes
// that libheif's own writer does not (a tiled primary picture with a gain map, a depth map and a
// thumbnail, as an iPhone on iOS 18 saves a photo), and the hostile shapes a reader must bear
// (sizes declared otherwise than coded, tiles named many times, cycles, boxes past the file).
#include <cstdint>
#include <span>
#include <string>
#include <vector>

using TBytes = std::vector<std::uint8_t>;

// One HEVC picture as a HEIF item holds it: its configuration (an 'hvcC' box's content) and its
// data (NAL units, each after a 4-byte length).
struct THevcPicture {
  TBytes Configuration;
  TBytes Data;
  int Width = 0;  // the picture's size
  int Height = 0;
  int CodedWidth = 0;  // the size it is coded at (whole coding blocks), cropped to the picture's
  int CodedHeight = 0;
};

// Codes RGB rows (3 bytes a pixel) through libheif's encoder.
THevcPicture CodeHevcPicture(int width, int height, std::span<const std::uint8_t> rgb, int quality = 60);
// The picture with its parameter set saying it is coded at width x height (the data stays as it
// is: a decoder allocates the size the parameter set says before it reads a slice).
THevcPicture WithCodedSize(THevcPicture picture, int width, int height);

// Boxes.
TBytes Box(const char* type, std::span<const std::uint8_t> content);
TBytes FullBox(const char* type, int version, std::uint32_t flags, std::span<const std::uint8_t> content);
TBytes IspeBox(std::uint32_t width, std::uint32_t height);
TBytes HvcCBox(const THevcPicture& picture);
TBytes AuxCBox(const std::string& type);
TBytes IrotBox(int quarter_turns_anticlockwise);
// Mirrored: axis 0 top to bottom (about a level axis), 1 left to right.
TBytes ImirBox(int axis);
// The picture cropped from the top left of the coded one.
TBytes ClapBox(int width, int height, int coded_width, int coded_height);
// The picture of width x height cropped from the one of full_width x full_height at left, top.
TBytes ClapBoxAt(int width, int height, int left, int top, int full_width, int full_height);
// A grid's description (an item's data): rows x columns tiles on a canvas of width x height.
TBytes GridData(int rows, int columns, std::uint32_t width, std::uint32_t height);

struct THeifItemLayout {
  std::uint32_t Id = 0;
  std::string Type;  // "hvc1", "grid", "tmap", "Exif"
  TBytes Data;
  bool InIdat = false;  // the data in the 'idat' box of 'meta', else in 'mdat'
  bool Hidden = false;
  std::vector<TBytes> Properties;  // whole property boxes associated with it
};

struct THeifReference {
  std::string Type;  // "dimg", "thmb", "auxl", "cdsc"
  std::uint32_t From = 0;
  std::vector<std::uint32_t> To;
};

struct THeifFileLayout {
  std::vector<std::string> Brands{"mif1", "heic"};  // the first is the major brand
  std::uint32_t Primary = 1;
  std::vector<THeifItemLayout> Items;
  std::vector<THeifReference> References;
  // Entity groups of alternatives ('altr'), each a list of item ids.
  std::vector<std::vector<std::uint32_t>> Alternatives;
  // Where an item's data lies is said as it is, plus this (past the file, when large).
  std::uint32_t DataOffsetShift = 0;
};

TBytes WriteHeifFile(const THeifFileLayout& layout);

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
