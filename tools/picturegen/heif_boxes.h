#pragma once
// HEIF files written box by box, around HEVC pictures coded by libheif: a file's layout (its items,
// their properties and data, references and groups) written as it is said, so that shapes
// libheif's own writer does not make can be made (heif_shapes.h makes them).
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

// Big-endian numbers and four-letter types, as boxes hold them.
void PutBigEndian(TBytes& out, std::uint64_t value, int bytes);
void AppendBytes(TBytes& out, std::span<const std::uint8_t> bytes);
void PutFourCC(TBytes& out, const std::string& type);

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
  // Where not 0: the item's data is that of the item of this id (an earlier one), where it lies
  // ('iloc' names the same bytes for both); Data is then not written.
  std::uint32_t DataOf = 0;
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

// An item of the picture as it is (declaring the size it is coded at, cropped to its own).
THeifItemLayout HevcItem(std::uint32_t id, const THevcPicture& picture, bool hidden);
// An item of the picture that declares width x height, whatever it is coded at.
THeifItemLayout DeclaredItem(std::uint32_t id, const THevcPicture& picture, std::uint32_t width, std::uint32_t height,
                             bool hidden);
