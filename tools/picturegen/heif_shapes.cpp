/*
 * Builds whole HEIC files in memory, some of ordinary shape and some whose parts contradict each
 * other or the file's length. RGB pixels are coded by CodeHevcPicture, wrapped as items by
 * HevcItem or DeclaredItem, joined by references in a THeifFileLayout and turned into bytes by
 * WriteHeifFile; a few results then have their bytes patched, lengthened or cut. Item 1 is the
 * primary picture in every layout, so whatever is put at id 1 is what a reader opens. AddGridSteps
 * writes a shape's cut, turn and mirror as properties and ApplyGridSteps does the same to pixels,
 * so the two must change together.
 */
#include "tools/picturegen/heif_shapes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "tools/picturegen/heic_writer.h"

namespace {

// Needs four bytes from `at` on, which it does not check. At offset 0 of a written file it gives
// the length of 'ftyp', which is also where 'meta' begins.
std::uint32_t BigEndian32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
         static_cast<std::uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

std::vector<std::uint8_t> NoiseRgb(int width, int height, std::uint32_t seed) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  // The same seed gives the same bytes. The + 1 keeps seed 0 from giving state 0, which the shifts
  // and exclusive-ors below could never leave.
  std::uint32_t state = seed * 2654435761u + 1;
  for (auto& b : rgb) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    b = static_cast<std::uint8_t>(state);
  }
  return rgb;
}

// The region of `rgb` (width x height) at (x, y) of size w x h, its edges repeated past the picture.
std::vector<std::uint8_t> Region(std::span<const std::uint8_t> rgb, int width, int height, int x0, int y0, int w, int h) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Only the far edges are held, so x0 and y0 must not be negative. In a picture 100 wide, the
      // tile at x0 = 64 reads column 99 from x = 35 on.
      const int sx = std::min(x0 + x, width - 1);
      const int sy = std::min(y0 + y, height - 1);
      std::memcpy(&out[(static_cast<std::size_t>(y) * w + x) * 3], &rgb[(static_cast<std::size_t>(sy) * width + sx) * 3], 3);
    }
  return out;
}

TBytes ExifData(std::uint32_t offset) {
  TBytes out;
  PutBigEndian(out, offset, 4);  // where the TIFF header begins, after these 4 bytes
  // The length is given because the text holds a zero byte, at which a plain C string would end.
  for (const char c : std::string("MM\0*", 4)) out.push_back(static_cast<std::uint8_t>(c));
  // Counted from the "MM" and not from the start of the item: 4 bytes of mark and 4 of this number
  // make 8, so the directory follows at once.
  PutBigEndian(out, 8, 4);  // the first directory
  PutBigEndian(out, 1, 2);  // one entry: the orientation, upright
  PutBigEndian(out, 0x0112, 2);
  PutBigEndian(out, 3, 2);
  PutBigEndian(out, 1, 4);
  // The entry's value field is 4 bytes wide, and a big-endian 16-bit value stands in its first
  // two, hence the two zero bytes after it.
  PutBigEndian(out, 1, 2);
  PutBigEndian(out, 0, 2);
  PutBigEndian(out, 0, 4);  // no next directory
  return out;
}

// The gain map's metadata: one channel, a headroom of one stop.
TBytes ToneMapData() {
  TBytes out;
  out.push_back(0);  // version
  PutBigEndian(out, 0, 2);    // minimum version
  PutBigEndian(out, 0, 2);    // writer version
  out.push_back(0x40);  // one channel, in the base picture's colours
  // Each value is a numerator and then its denominator: 0/1 for the base and 1/1 for the
  // alternate.
  for (const std::uint32_t v : {0u, 1u, 1u, 1u}) PutBigEndian(out, v, 4);  // base and alternate headroom
  for (const std::uint32_t v : {0u, 1u, 1u, 1u, 1u, 1u, 1u, 64u, 1u, 64u}) PutBigEndian(out, v, 4);
  return out;
}


// The parts of an iOS 18 photo, numbered as below.
constexpr std::uint32_t kPrimary = 1, kThumbnail = 2, kDepth = 3, kGainMap = 4, kToneMap = 5, kExif = 6, kFirstTile = 10;

// Expects rgb to hold width x height pixels, which MakeIos18Heic checks. The tiles, thumbnail,
// depth map and gain map are coded apart from each other; the references and the group added
// beside them are what tie them to the primary grid.
THeifFileLayout Ios18Layout(int width, int height, int thumbnail, std::span<const std::uint8_t> rgb) {
  THeifFileLayout layout;
  layout.Brands = {"heic", "mif1", "MiHB", "MiHE", "MiPr", "miaf", "heic", "tmap"};
  layout.Primary = kPrimary;
  // Rounded up so that the tiles cover the canvas: a width of 100 takes (100 + 63) / 64 = 2
  // columns, and Region fills the rest of the last one.
  const int columns = (width + 63) / 64;
  const int rows = (height + 63) / 64;
  THeifItemLayout grid;
  grid.Id = kPrimary;
  grid.Type = "grid";
  grid.Data = GridData(rows, columns, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
  grid.InIdat = true;
  grid.Properties = {IspeBox(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height))};
  layout.Items.push_back(grid);
  THeifReference tiles{"dimg", kPrimary, {}};
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < columns; ++x) {
      const std::uint32_t id = kFirstTile + static_cast<std::uint32_t>(y * columns + x);
      const THevcPicture tile = CodeHevcPicture(64, 64, Region(rgb, width, height, x * 64, y * 64, 64, 64));
      layout.Items.push_back(HevcItem(id, tile, true));
      tiles.To.push_back(id);
    }
  layout.References.push_back(tiles);
  if (thumbnail > 0) {
    // The longer side becomes `thumbnail` and the other follows in proportion: 4032 x 3024 with
    // 320 gives 320 x 240. The max keeps a very long, thin picture from getting a side of 0.
    const int tw = width >= height ? thumbnail : std::max(1, thumbnail * width / height);
    const int th = width >= height ? std::max(1, thumbnail * height / width) : thumbnail;
    // Sides of whole coding blocks of 8, as a camera writes them.
    const int cw = (tw + 7) / 8 * 8, ch = (th + 7) / 8 * 8;
    // The picture made smaller, one pixel of it for each of the thumbnail's.
    std::vector<std::uint8_t> small(static_cast<std::size_t>(cw) * ch * 3);
    // Scaled by the rounded size cw x ch, not tw x th, so the whole picture fills the coded blocks
    // and nothing is left over to crop.
    for (int y = 0; y < ch; ++y)
      for (int x = 0; x < cw; ++x)
        std::memcpy(&small[(static_cast<std::size_t>(y) * cw + x) * 3],
                    &rgb[(static_cast<std::size_t>(std::min(height - 1, y * height / ch)) * width +
                          static_cast<std::size_t>(std::min(width - 1, x * width / cw))) * 3], 3);
    layout.Items.push_back(HevcItem(kThumbnail, CodeHevcPicture(cw, ch, small), false));
    layout.References.push_back({"thmb", kThumbnail, {kPrimary}});
  }
  // A depth map and a gain map of a quarter of the picture's size, both grey.
  const int aw = std::max(8, (width / 4 + 7) / 8 * 8), ah = std::max(8, (height / 4 + 7) / 8 * 8);
  // Sides are a quarter, rounded up to a multiple of 8 and at least 8: a width of 100 gives 25,
  // then 32. One grey picture size serves both maps.
  const std::vector<std::uint8_t> grey(static_cast<std::size_t>(aw) * ah * 3, 0x80);
  THeifItemLayout depth = HevcItem(kDepth, CodeHevcPicture(aw, ah, grey), true);
  depth.Properties.push_back(AuxCBox("urn:mpeg:hevc:2015:auxid:2"));
  layout.Items.push_back(depth);
  layout.References.push_back({"auxl", kDepth, {kPrimary}});
  // Unlike the depth map, it gets neither an 'auxC' property nor an 'auxl' reference: the tone
  // map's 'dimg' reference below is its only link to the rest.
  layout.Items.push_back(HevcItem(kGainMap, CodeHevcPicture(aw, ah, grey), true));
  THeifItemLayout tone_map;
  tone_map.Id = kToneMap;
  tone_map.Type = "tmap";
  tone_map.Data = ToneMapData();
  tone_map.Properties = {IspeBox(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height))};
  layout.Items.push_back(tone_map);
  // The order carries meaning: the base picture comes first, then the gain map to be applied to
  // it.
  layout.References.push_back({"dimg", kToneMap, {kPrimary, kGainMap}});
  // An 'altr' group lists its items by preference, so a reader that knows 'tmap' takes the tone
  // map and another falls back to the plain grid.
  layout.Alternatives.push_back({kToneMap, kPrimary});
  THeifItemLayout exif;
  exif.Id = kExif;
  exif.Type = "Exif";
  exif.Data = ExifData(0);
  layout.Items.push_back(exif);
  layout.References.push_back({"cdsc", kExif, {kPrimary}});
  return layout;
}

// A file of one picture declaring width x height.
THeifFileLayout OnePicture(std::uint32_t width, std::uint32_t height, const THevcPicture& picture) {
  THeifFileLayout layout;
  // Id 1 is what THeifFileLayout names as primary unless told otherwise; another id here would
  // need Primary set too.
  layout.Items.push_back(DeclaredItem(1, picture, width, height, false));
  return layout;
}

// A file of one picture as it is.
THeifFileLayout OnePicture(const THevcPicture& picture) {
  THeifFileLayout layout;
  layout.Items.push_back(HevcItem(1, picture, false));
  return layout;
}

// Changes only the size that 'meta' states, not its content, so the caller can make it disagree
// with the file. The file must begin with 'ftyp', with 'meta' straight after it.
TBytes WithMetaSize(TBytes file, std::uint64_t size) {
  // The 'meta' box (after 'ftyp') says `size`, as a 64-bit size past 32 bits.
  const std::size_t at = BigEndian32(file, 0);
  if (size <= 0xFFFFFFFF) {
    for (int i = 0; i < 4; ++i) file[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (24 - 8 * i));
    return file;
  }
  // A 32-bit size of 1 means that the real size follows the type in 64 bits. For 2^32 the header
  // becomes 00 00 00 01, 'meta', 00 00 00 01 00 00 00 00: 16 bytes in place of 8.
  TBytes large{0, 0, 0, 1, 'm', 'e', 't', 'a'};
  PutBigEndian(large, size, 8);
  file.erase(file.begin() + static_cast<std::ptrdiff_t>(at), file.begin() + static_cast<std::ptrdiff_t>(at + 8));
  file.insert(file.begin() + static_cast<std::ptrdiff_t>(at), large.begin(), large.end());
  return file;
}

}  // namespace

// The declared size goes into the item's properties alone; the coded data keeps its own, so the
// two may differ as far as the caller likes.
TBytes MakeDeclaredHeic(std::uint32_t width, std::uint32_t height, const THevcPicture& picture) {
  return WriteHeifFile(OnePicture(width, height, picture));
}

// Three sizes can disagree here: the canvas in the grid's data, the width x height in the grid's
// 'ispe', and the size the tile is really coded at.
TBytes MakeOneTileGridHeic(std::uint32_t canvas_width, std::uint32_t canvas_height, std::uint32_t width,
                           std::uint32_t height, const THevcPicture& tile) {
  THeifFileLayout layout;
  // The tile declares the canvas's size (so that it covers it), whatever it is coded at.
  layout.Items = {{1, "grid", GridData(1, 1, canvas_width, canvas_height), true, false, {IspeBox(width, height)}},
                DeclaredItem(2, tile, canvas_width, canvas_height, true)};
  layout.References.push_back({"dimg", 1, {2}});
  return WriteHeifFile(layout);
}

namespace {

// The grid's cut, turn and mirror, in the shape's order; each cut says what it keeps of the
// picture as the steps before it left it.
void AddGridSteps(const TGridHeicShape& shape, THeifItemLayout& grid) {
  // The size as the steps so far have left it. Each cut is written against it, so it must follow
  // every step that changes the size.
  int width = shape.Width, height = shape.Height;
  for (const char* step = shape.Steps; *step != '\0'; ++step) {
    switch (*step) {
      case 'c':
        if (shape.Crop <= 0) break;
        // Takes Crop off the left and top and twice that off the right and bottom, so 3 * Crop
        // must be less than both sides. With 7168 square and a Crop of 1500, 2668 square is kept
        // from (1500, 1500). Being uneven, the cut keeps other pixels if it changes places with a
        // turn.
        grid.Properties.push_back(ClapBoxAt(width - 3 * shape.Crop, height - 3 * shape.Crop, shape.Crop, shape.Crop, width, height));
        width -= 3 * shape.Crop;
        height -= 3 * shape.Crop;
        break;
      case 'r':
        // Whole turns, such as 0 or 4, write no box.
        if ((shape.QuarterTurns & 3) == 0) break;
        grid.Properties.push_back(IrotBox(shape.QuarterTurns));
        // An odd number of quarter turns swaps the sides, and a cut that comes later must be
        // measured on the turned picture.
        if ((shape.QuarterTurns & 1) != 0) std::swap(width, height);
        break;
      case 'm':
        if (shape.MirrorAxis >= 0) grid.Properties.push_back(ImirBox(shape.MirrorAxis));
        break;
      default:
        throw std::runtime_error(std::string("HEIF writer: no step '") + *step + "'");
    }
  }
}

}  // namespace

// Gives the pixels a reader should show for a file whose steps AddGridSteps wrote, with their size
// in width and height. Expects rgb to hold shape.Width x shape.Height pixels and does not check
// it. A letter that is not a step is passed over here, where AddGridSteps throws.
std::vector<std::uint8_t> ApplyGridSteps(const TGridHeicShape& shape, std::span<const std::uint8_t> rgb, int& width,
                                         int& height) {
  width = shape.Width;
  height = shape.Height;
  std::vector<std::uint8_t> picture(rgb.begin(), rgb.end());
  // The picture made of the one before: the pixel at (u, v) of a new_width x new_height picture
  // is the one before's at from(u, v).
  const auto remake = [&](int new_width, int new_height, auto from) {
    std::vector<std::uint8_t> made(static_cast<std::size_t>(new_width) * new_height * 3);
    for (int v = 0; v < new_height; ++v)
      for (int u = 0; u < new_width; ++u) {
        const auto [x, y] = from(u, v);
        // Rows of the source are found by `width`, which must still be the old width while this
        // loop runs.
        std::memcpy(&made[(static_cast<std::size_t>(v) * new_width + u) * 3],
                    &picture[(static_cast<std::size_t>(y) * width + x) * 3], 3);
      }
    // Size and pixels change together, and only once the loop has read all it needs from the old
    // picture.
    picture = std::move(made);
    width = new_width;
    height = new_height;
  };
  for (const char* step = shape.Steps; *step != '\0'; ++step) {
    // Copies, because remake changes width and height while the functions passed to it still need
    // the size from before the step.
    const int w = width, h = height, c = shape.Crop;
    if (*step == 'c' && c > 0) {
      remake(w - 3 * c, h - 3 * c, [c](int u, int v) { return std::pair{u + c, v + c}; });
    } else if (*step == 'r') {
      switch (shape.QuarterTurns & 3) {
        // Anticlockwise: a 3 x 2 picture becomes 2 x 3, and its new top left (0, 0) comes from (2,
        // 0), the old top right.
        case 1: remake(h, w, [w](int u, int v) { return std::pair{w - 1 - v, u}; }); break;
        case 2: remake(w, h, [w, h](int u, int v) { return std::pair{w - 1 - u, h - 1 - v}; }); break;
        // Three turns anticlockwise are one clockwise: the new top left comes from (0, h - 1), the
        // old bottom left.
        case 3: remake(h, w, [h](int u, int v) { return std::pair{v, h - 1 - u}; }); break;
        default: break;
      }
    } else if (*step == 'm' && shape.MirrorAxis == 0) {
      remake(w, h, [h](int u, int v) { return std::pair{u, h - 1 - v}; });
    } else if (*step == 'm' && shape.MirrorAxis == 1) {
      remake(w, h, [w](int u, int v) { return std::pair{w - 1 - u, v}; });
    }
  }
  return picture;
}

// The steps on a single coded picture instead of a grid. Empty pixels are not replaced by a
// default as in MakeGridHeic: they fail the size check unless the shape is empty too.
TBytes MakeSteppedPictureHeic(const TGridHeicShape& shape, std::span<const std::uint8_t> rgb) {
  if (rgb.size() != static_cast<std::size_t>(shape.Width) * shape.Height * 3) throw std::runtime_error("HEIF writer: the pixels do not match the size");
  THeifFileLayout layout;
  THeifItemLayout item = HevcItem(1, CodeHevcPicture(shape.Width, shape.Height, rgb), false);
  // Added after the properties HevcItem gave, since such properties take effect in the order they
  // are listed: the picture is first brought to its own size, then the shape's steps apply.
  AddGridSteps(shape, item);
  layout.Items.push_back(item);
  return WriteHeifFile(layout);
}

TBytes MakeGridHeic(const TGridHeicShape& shape, std::span<const std::uint8_t> rgb) {
  const int width = shape.Width, height = shape.Height, side = shape.Tile;
  // Declared outside the block below because rgb only views pixels: it has to outlive every use of
  // them.
  std::vector<std::uint8_t> quarters;
  if (rgb.empty()) {
    quarters = QuarterColoursRgb(width, height);
    rgb = quarters;
  }
  if (rgb.size() != static_cast<std::size_t>(width) * height * 3) throw std::runtime_error("HEIF writer: the pixels do not match the size");
  const int columns = (width + side - 1) / side;
  const int rows = (height + side - 1) / side;
  THeifFileLayout layout;
  THeifItemLayout grid{1, "grid", GridData(rows, columns, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)),
                       true, false, {IspeBox(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height))}};
  // Must come before the grid is copied into the layout, or the copy would lack the steps.
  AddGridSteps(shape, grid);
  layout.Items.push_back(grid);
  // The tiles of a grid of the picture's layout, from `pixels`, numbered on from `first`.
  const auto add_grid = [&](std::uint32_t id, std::uint32_t first, std::span<const std::uint8_t> pixels) {
    THeifReference tiles{"dimg", id, {}};
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < columns; ++x) {
        const std::uint32_t tile = first + static_cast<std::uint32_t>(y * columns + x);
        layout.Items.push_back(
            HevcItem(tile, CodeHevcPicture(side, side, Region(pixels, width, height, x * side, y * side, side, side)), true));
        tiles.To.push_back(tile);
      }
    layout.References.push_back(tiles);
  };
  add_grid(1, 10, rgb);
  if (shape.Alpha) {
    // Opaque at the top, clear at the bottom.
    std::vector<std::uint8_t> alpha(rgb.size());
    // Falls evenly from 255 to 0, the same in all three channels: at a height of 3 the rows are
    // 255, 128 and 0. The max avoids dividing by zero for a single row, which stays opaque.
    for (int y = 0; y < height; ++y)
      std::fill_n(alpha.begin() + static_cast<std::ptrdiff_t>(y) * width * 3, width * 3,
                  static_cast<std::uint8_t>(255 - y * 255 / std::max(1, height - 1)));
    const std::uint32_t alpha_id = 2;
    THeifItemLayout alpha_grid = grid;
    alpha_grid.Id = alpha_id;
    alpha_grid.Hidden = true;
    // Keeps only the first property, the grid's 'ispe', and so none of the steps, which stay on
    // the colour grid alone. This relies on 'ispe' being first in the grid's list and on
    // AddGridSteps only appending.
    alpha_grid.Properties = {grid.Properties.front(), AuxCBox("urn:mpeg:hevc:2015:auxid:1")};
    layout.Items.push_back(alpha_grid);
    // Numbered on from the colour tiles so that no id is used twice: 2 rows of 3 take 10 to 15,
    // and alpha starts at 16.
    add_grid(alpha_id, 10 + static_cast<std::uint32_t>(rows * columns), alpha);
    layout.References.push_back({"auxl", alpha_id, {1}});
  }
  return WriteHeifFile(layout);
}

TBytes MakeOneColourGridHeic(int width, int height, int tile, std::uint32_t colour) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(tile) * tile * 3);
  // The colour is read as 0xRRGGBB: 0x123456 gives the bytes 0x12, 0x34, 0x56 for each pixel.
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(colour >> (16 - 8 * (i % 3)));
  // Coded once and used for every place, so a large grid costs no more encoding than a small one,
  // though each item still carries its own copy of the data.
  const THevcPicture coded = CodeHevcPicture(tile, tile, rgb);
  const int columns = (width + tile - 1) / tile;
  const int rows = (height + tile - 1) / tile;
  THeifFileLayout layout;
  layout.Items.push_back({1, "grid", GridData(rows, columns, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)),
                          true, false, {IspeBox(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height))}});
  THeifReference tiles{"dimg", 1, {}};
  for (int i = 0; i < rows * columns; ++i) {
    layout.Items.push_back(HevcItem(10 + static_cast<std::uint32_t>(i), coded, true));
    tiles.To.push_back(10 + static_cast<std::uint32_t>(i));
  }
  layout.References.push_back(tiles);
  return WriteHeifFile(layout);
}

TBytes MakeNoiseTileGridHeic(int columns, int rows, TGridHeicShape shape) {
  const int side = shape.Tile;
  // Whatever size the caller's shape had is replaced. This has to be done before AddGridSteps,
  // which measures its cuts on it.
  shape.Width = columns * side;
  shape.Height = rows * side;
  const auto width = static_cast<std::uint32_t>(shape.Width), height = static_cast<std::uint32_t>(shape.Height);
  THeifFileLayout layout;
  THeifItemLayout grid{1, "grid", GridData(rows, columns, width, height), true, false, {IspeBox(width, height)}};
  AddGridSteps(shape, grid);
  layout.Items.push_back(grid);
  // A tile item at every place (a grid may name no item twice), each item's data the one coded
  // tile's, where the first of them lies.
  const auto tiles = static_cast<std::uint32_t>(columns * rows);
  const auto add_grid = [&](std::uint32_t id, std::uint32_t first, std::uint32_t seed) {
    const THeifItemLayout tile = HevcItem(first, CodeHevcPicture(side, side, NoiseRgb(side, side, seed), 95), true);
    THeifReference names{"dimg", id, {}};
    for (std::uint32_t n = 0; n < tiles; ++n) {
      THeifItemLayout place = tile;
      place.Id = first + n;
      // Only the first item holds bytes, and the others point to it. It has to be added first,
      // since DataOf must name an earlier item. The file so grows by little more than an item's
      // entry for each place.
      place.DataOf = n == 0 ? 0 : first;
      if (n != 0) place.Data.clear();
      layout.Items.push_back(std::move(place));
      names.To.push_back(first + n);
    }
    layout.References.push_back(names);
  };
  add_grid(1, 10, 7);
  if (shape.Alpha) {
    THeifItemLayout alpha = grid;
    alpha.Id = 2;
    alpha.Hidden = true;
    alpha.Properties = {grid.Properties.front(), AuxCBox("urn:mpeg:hevc:2015:auxid:1")};
    layout.Items.push_back(alpha);
    // Alpha's noise comes from another seed than the colour's, so the two grids do not share a
    // tile's bytes; its ids follow on from the last colour tile.
    add_grid(2, 10 + tiles, 8);
    layout.References.push_back({"auxl", 2, {1}});
  }
  return WriteHeifFile(layout);
}

std::vector<THostileHeic> MakeCraftedNoiseGrids() {
  std::vector<THostileHeic> out;
  out.push_back({"alpha_noise_grid_22x22", MakeNoiseTileGridHeic(22, 22, {.Tile = 256, .Alpha = true})});
  out.push_back({"noise_grid_31x31", MakeNoiseTileGridHeic(31, 31, {.Tile = 256})});
  // Cut by a little and by much, turned each way, some mirrored too.
  const TGridHeicShape cut_and_turned[] = {
      {.Crop = 128, .QuarterTurns = 1},
      {.Crop = 300, .QuarterTurns = 2},
      {.Crop = 777, .QuarterTurns = 3},
      {.Crop = 64, .QuarterTurns = 1, .MirrorAxis = 0},
      {.Crop = 1500, .QuarterTurns = 3, .MirrorAxis = 1},
      {.Crop = 9, .QuarterTurns = 2, .MirrorAxis = 0},
      {.Crop = 2048, .QuarterTurns = 1, .MirrorAxis = 1},
  };
  int n = 0;
  for (TGridHeicShape shape : cut_and_turned) {
    // Each grid is 28 * 256 = 7168 square before its steps, so a Crop in the list must stay below
    // 2390 to leave anything. The largest, 2048, leaves 1024.
    shape.Tile = 256;
    out.push_back({"cut_turned_grid_" + std::to_string(++n), MakeNoiseTileGridHeic(28, 28, shape)});
  }
  return out;
}

TBytes MakePhotoSizedGridHeic(int width, int height, int tile, std::uint32_t seed) {
  const int columns = (width + tile - 1) / tile;
  const int rows = (height + tile - 1) / tile;
  THeifFileLayout layout;
  layout.Brands = {"heic", "mif1", "MiHE", "miaf", "heic"};
  layout.Items.push_back({1, "grid", GridData(rows, columns, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)),
                          true, false, {IspeBox(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height))}});
  THeifReference tiles{"dimg", 1, {}};
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(tile) * tile * 3);
  // The grain runs on from tile to tile and is not restarted, so a tile's noise depends on the
  // tiles made before it, and the loops' order is part of what a seed gives.
  std::uint32_t grain = seed * 2654435761u + 1;
  for (int ty = 0; ty < rows; ++ty)
    for (int tx = 0; tx < columns; ++tx) {
      // Light that changes slowly over the picture, the edges of things (bands that cross it at a
      // slant), and the grain of a small sensor.
      for (int y = 0; y < tile; ++y)
        for (int x = 0; x < tile; ++x) {
          // Places are counted on the whole canvas, not within the tile, so light and bands pass
          // over the seams unbroken. Edge tiles are painted in full, past the picture's own edge.
          const double px = tx * tile + x, py = ty * tile + y;
          const double light = 0.5 + 0.25 * std::sin(px / 700.0 + seed) * std::cos(py / 900.0);
          // One stripe in every five, each 37 pixels wide along a row, so a band comes back every
          // 185 pixels.
          const bool band = static_cast<int>((px + 0.6 * py) / 37.0 + seed) % 5 == 0;
          grain ^= grain << 13;
          grain ^= grain >> 17;
          grain ^= grain << 5;
          const int noise = static_cast<int>(grain % 25) - 12;
          std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * tile + x) * 3];
          for (int c = 0; c < 3; ++c) {
            // At a light of 0.5 the three channels are 89, 108 and 127. Over the whole range of
            // light, bands and grain, values run from 32 to 243, inside the clamp.
            const double base = 255.0 * light * (0.7 + 0.15 * c) + (band ? 40 : 0);
            p[c] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(base) + noise, 0, 255));
          }
        }
      const std::uint32_t id = 10 + static_cast<std::uint32_t>(ty * columns + tx);
      layout.Items.push_back(HevcItem(id, CodeHevcPicture(tile, tile, rgb), true));
      tiles.To.push_back(id);
    }
  layout.References.push_back(tiles);
  return WriteHeifFile(layout);
}

TBytes MakeIos18Heic(int width, int height, int thumbnail, std::span<const std::uint8_t> rgb) {
  // The default pixels are a temporary that lasts until the end of this full statement, so the
  // view of them stays valid throughout Ios18Layout.
  if (rgb.empty()) return WriteHeifFile(Ios18Layout(width, height, thumbnail, QuarterColoursRgb(width, height)));
  if (rgb.size() != static_cast<std::size_t>(width) * height * 3) throw std::runtime_error("HEIF writer: the pixels do not match the size");
  return WriteHeifFile(Ios18Layout(width, height, thumbnail, rgb));
}

// Each entry is one well-formed picture or grid with a single thing pushed to an extreme or made
// untrue, under a name that says which, so that a reader's failure points to its cause.
std::vector<THostileHeic> MakeHostileHeics() {
  std::vector<THostileHeic> out;
  const THevcPicture flat = CodeHevcPicture(64, 64, QuarterColoursRgb(64, 64));
  const THevcPicture honest = CodeHevcPicture(320, 240, QuarterColoursRgb(320, 240));
  // Declares 65535 * 65535 = 4,294,836,225 pixels, just under 2^32, over data of 64 x 64: a
  // buffer's size in bytes no longer fits 32 bits.
  out.push_back({"declares_65535_square", WriteHeifFile(OnePicture(65535, 65535, flat))});
  {
    THeifFileLayout layout;
    THeifItemLayout grid{1, "grid", GridData(100, 100, 6400, 6400), true, false, {IspeBox(6400, 6400)}};
    layout.Items = {grid, HevcItem(2, flat, true)};
    // All 10,000 places name item 2, so a small file asks for the same tile to be decoded or
    // looked up that many times.
    layout.References.push_back({"dimg", 1, std::vector<std::uint32_t>(10000, 2)});
    out.push_back({"one_tile_named_10000_times", WriteHeifFile(layout)});
  }
  {
    THeifFileLayout layout;
    layout.Items.push_back({1, "grid", GridData(40, 40, 2560, 2560), true, false, {IspeBox(2560, 2560)}});
    THeifReference tiles{"dimg", 1, {}};
    std::vector<THevcPicture> noise;
    for (std::uint32_t seed = 1; seed <= 4; ++seed) noise.push_back(CodeHevcPicture(64, 64, NoiseRgb(64, 64, seed), 90));
    for (std::uint32_t i = 0; i < 1600; ++i) {
      // The four coded tiles take turns, but each of the 1,600 items writes its own data, unlike
      // the shared data in MakeNoiseTileGridHeic.
      layout.Items.push_back(HevcItem(10 + i, noise[i % 4], true));
      tiles.To.push_back(10 + i);
    }
    layout.References.push_back(tiles);
    out.push_back({"noise_grid_40_by_40", WriteHeifFile(layout)});
  }
  out.push_back({"grid_of_64_on_canvas_of_8192", MakeOneTileGridHeic(8192, 8192, 64, 64, flat)});
  {
    THeifFileLayout layout;
    layout.Items = {{1, "grid", GridData(1, 1, 64, 64), true, false, {IspeBox(64, 64)}},
                  {2, "grid", GridData(1, 1, 64, 64), true, true, {IspeBox(64, 64)}}};
    // Each grid's only tile is the other grid, and no item holds a coded picture, so following
    // 'dimg' never comes to an end by itself.
    layout.References = {{"dimg", 1, {2}}, {"dimg", 2, {1}}};
    out.push_back({"dimg_cycle", WriteHeifFile(layout)});
  }
  {
    THeifFileLayout layout;
    layout.Items = {HevcItem(1, flat, false), HevcItem(2, flat, false)};
    layout.References = {{"thmb", 1, {2}}, {"thmb", 2, {1}}};
    out.push_back({"thumbnail_cycle", WriteHeifFile(layout)});
  }
  {
    THeifFileLayout layout = OnePicture(honest);
    // The item's properties say 160 x 120 and only its parameter set says 8192 x 8192, so a limit
    // checked on the declared size alone does not see the large one.
    layout.Items.push_back(DeclaredItem(2, WithCodedSize(flat, 8192, 8192), 160, 120, false));
    layout.References.push_back({"thmb", 2, {1}});
    out.push_back({"thumbnail_declares_160x120_holds_8192", WriteHeifFile(layout)});
  }
  out.push_back({"picture_declares_160x120_holds_8192", WriteHeifFile(OnePicture(160, 120, WithCodedSize(flat, 8192, 8192)))});
  const TBytes plain = WriteHeifFile(OnePicture(honest));
  out.push_back({"box_past_the_file", WithMetaSize(plain, plain.size() + 1000)});
  // The first size that needs the 64-bit form in WithMetaSize. The next one, 2^62, is still
  // positive as a signed 64-bit number, but doubling it is not.
  out.push_back({"box_of_4_GB", WithMetaSize(plain, std::uint64_t{1} << 32)});
  out.push_back({"box_of_2_to_the_62", WithMetaSize(plain, std::uint64_t{1} << 62)});
  {
    THeifFileLayout layout = OnePicture(honest);
    layout.DataOffsetShift = 1u << 30;
    out.push_back({"iloc_past_the_file", WriteHeifFile(layout)});
  }
  {
    // 100,000 'meta' boxes, each in the one before, first in the file's 'meta'.
    constexpr int kDepth = 100000;
    // Within this block kDepth is the number of boxes, not the depth map's id. Each takes 12 bytes
    // (size, type, version and flags), 1,200,000 in all.
    TBytes nest(static_cast<std::size_t>(kDepth) * 12);
    for (int i = 0; i < kDepth; ++i) {
      // A box's size takes in all the boxes after it, as they lie inside it: the first says
      // 1,200,000 and the last 12, its bare header.
      const std::uint32_t size = static_cast<std::uint32_t>((kDepth - i) * 12);
      TBytes header;
      PutBigEndian(header, size, 4);
      PutFourCC(header, "meta");
      PutBigEndian(header, 0, 4);
      std::copy(header.begin(), header.end(), nest.begin() + static_cast<std::ptrdiff_t>(i) * 12);
    }
    // The data moved on by the nest: every offset of 'iloc' with it.
    THeifFileLayout layout = OnePicture(honest);
    layout.DataOffsetShift = static_cast<std::uint32_t>(nest.size());
    TBytes shifted = WriteHeifFile(layout);
    const std::size_t at = BigEndian32(shifted, 0);
    // Read before the insertion and grown by the nest, so that the outer 'meta' still ends where
    // its content does.
    const std::uint64_t meta = BigEndian32(shifted, at) + nest.size();
    // Put 12 bytes in, past the outer box's size, type, version and flags, which makes the nest
    // its first child. The size field at `at` does not move and can be patched afterwards.
    shifted.insert(shifted.begin() + static_cast<std::ptrdiff_t>(at + 12), nest.begin(), nest.end());
    for (int i = 0; i < 4; ++i) shifted[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(meta >> (24 - 8 * i));
    out.push_back({"meta_nested_100000_deep", shifted});
  }
  // Takes half the picture data's length off the end of the file, while the sizes and offsets
  // written in it still speak of the whole.
  out.push_back({"cut_mdat", TBytes(plain.begin(), plain.end() - static_cast<std::ptrdiff_t>(honest.Data.size() / 2))});
  {
    THeifFileLayout layout = OnePicture(honest);
    THeifItemLayout exif;
    exif.Id = 2;
    exif.Type = "Exif";
    // An offset close to the top of 32 bits: adding 16 or more to it in 32-bit arithmetic wraps
    // round to a small number, which would seem to lie inside the item.
    exif.Data = ExifData(0xFFFFFFF0);
    layout.Items.push_back(exif);
    layout.References.push_back({"cdsc", 2, {1}});
    out.push_back({"lying_exif", WriteHeifFile(layout)});
  }
  return out;
}
