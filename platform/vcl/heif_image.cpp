#include "platform/vcl/heif_image.h"

#include <libheif/heif.h>
#include <libheif/heif_items.h>
#include <libheif/heif_properties.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "platform/base/byte_allowance.h"
#include "platform/base/streams.h"
#include "platform/vcl/heif_item_properties.h"
#include "platform/vcl/heif_tiles.h"
#include "platform/vcl/hevc_coded_size.h"

namespace {

// The largest file read whole into memory for a picture.
constexpr std::size_t kMaxHeifFileBytes = std::size_t{256} << 20;

// libheif's plugins are registered once, before the first file is read on any thread.
void InitHeif() {
  static const bool ready = [] {
    heif_init(nullptr);
    return true;
  }();
  (void)ready;
}

struct TContextFree {
  void operator()(heif_context* context) const { heif_context_free(context); }
};
struct THandleFree {
  void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct TImageFree {
  void operator()(heif_image* image) const { heif_image_release(image); }
};
using THeifContext = std::unique_ptr<heif_context, TContextFree>;
using THeifHandle = std::unique_ptr<heif_image_handle, THandleFree>;
using THeifPixels = std::unique_ptr<heif_image, TImageFree>;

void Check(const heif_error& error, const char* what) {
  if (error.code != heif_error_Ok)
    throw EHEIF(std::string("HEIF error: ") + what + ": " + (error.message != nullptr ? error.message : "failed"));
}

// A picture item of the file, and whether its size may be decoded.
void CheckSize(const heif_image_handle* handle, const char* what) {
  const int width = heif_image_handle_get_width(handle);
  const int height = heif_image_handle_get_height(handle);
  if (!PictureSizeAllowed(width, height))
    throw EHEIF(std::string("HEIF error: ") + what + " too large (" + std::to_string(width) + " x " +
                std::to_string(height) + ")");
}

// The file parsed (its boxes; no pixels), with the limits of outside data: libheif's own security
// limits held to what a picture may take (its pixels, its tiles, its blocks of data read into
// memory). The bytes must outlive it: they are read where they lie.
THeifContext Parse(std::span<const std::uint8_t> bytes, int max_side, std::uint64_t max_memory) {
  if (!IsHeifSignature(bytes.data(), bytes.size())) throw EHEIF("HEIF error: not a HEIF picture");
  InitHeif();
  THeifContext context(heif_context_alloc());
  if (!context) throw EHEIF("HEIF error: out of memory");
  heif_security_limits limits = *heif_get_global_security_limits();
  // A decoded pixel takes 6 bytes at least on its way to the screen (its planes, then its RGB).
  std::uint64_t pixels = static_cast<std::uint64_t>(kMaxPicturePixels);
  if (max_memory > 0) pixels = std::min(pixels, std::max<std::uint64_t>(max_memory / 6, 1));
  limits.max_image_size_pixels = std::min<std::uint64_t>(limits.max_image_size_pixels, pixels);
  limits.max_number_of_tiles = std::min<std::uint64_t>(limits.max_number_of_tiles, kMaxHeifTiles);
  limits.max_memory_block_size = std::min<std::uint64_t>(limits.max_memory_block_size, kMaxHeifFileBytes);
  Check(heif_context_set_security_limits(context.get(), &limits), "cannot set the limits");
  // libheif refuses a side of the limit itself: one more lets kMaxHeifSide through.
  heif_context_set_maximum_image_size_limit(context.get(), std::clamp(max_side, 1, kMaxHeifSide) + 1);
  // Tiles are decoded on the calling thread, one after the other (the pages decode many pictures
  // at once, one on each thread).
  heif_context_set_max_decoding_threads(context.get(), 0);
  Check(heif_context_read_from_memory_without_copy(context.get(), bytes.data(), bytes.size(), nullptr),
        "cannot read the file");
  return context;
}

THeifHandle PrimaryImage(heif_context* context) {
  heif_image_handle* handle = nullptr;
  Check(heif_context_get_primary_image_handle(context, &handle), "no picture");
  THeifHandle primary(handle);
  CheckSize(primary.get(), "picture");
  return primary;
}

constexpr std::uint32_t kHevcItem = heif_fourcc('h', 'v', 'c', '1');
constexpr std::uint32_t kGridItem = heif_fourcc('g', 'r', 'i', 'd');

struct TItemDataFree {
  const heif_context* Context;
  void operator()(std::uint8_t* data) const { heif_release_item_data(Context, &data); }
};

// A side rounded up to the largest coding block (64): a picture is coded on whole blocks.
std::int64_t CodedSide(std::int64_t side) { return (side + 63) / 64 * 64; }

// What an HEVC-coded item is really coded at, told by the parameter sets of its configuration
// and of its data (a decoder reads both) before a pixel is decoded, and how many bytes its data
// takes; EHEIF when it is coded larger than the `width` x `height` the file declares, or cannot be
// told.
THevcCodedSize CodedItem(heif_context* context, heif_item_id id, const THvcCOfItems& configurations, int width,
                         int height, std::uint64_t& data_bytes) {
  if (heif_item_get_item_type(context, id) != kHevcItem) throw EHEIF("HEIF error: a picture not coded in HEVC");
  const auto found = configurations.find(id);
  if (found == configurations.end()) throw EHEIF("HEIF error: a picture without its coding's configuration");
  THevcCodedSize size;
  int length_bytes = 4;
  for (const std::span<const std::uint8_t> configuration : found->second)
    if (!ReadHvcCCodedSize(configuration, size, length_bytes))
      throw EHEIF("HEIF error: a picture whose coding's configuration cannot be read");
  std::uint8_t* raw = nullptr;
  std::size_t length = 0;
  Check(heif_item_get_item_data(context, id, nullptr, &raw, &length), "cannot read a picture's data");
  const std::unique_ptr<std::uint8_t, TItemDataFree> data(raw, TItemDataFree{context});
  data_bytes = data ? length : 0;
  if (!ReadNalUnitsCodedSize({data.get(), data ? length : 0}, length_bytes, size))
    throw EHEIF("HEIF error: a picture whose coding cannot be read");
  if (size.Width == 0) throw EHEIF("HEIF error: a picture without the size it is coded at");
  if (size.Width > CodedSide(width) || size.Height > CodedSide(height))
    throw EHEIF("HEIF error: the decoded picture is not what the file declares (coded " + std::to_string(size.Width) +
                " x " + std::to_string(size.Height) + ", declared " + std::to_string(width) + " x " +
                std::to_string(height) + ")");
  return size;
}

std::uint64_t Pixels(std::int64_t width, std::int64_t height) {
  return static_cast<std::uint64_t>(std::max<std::int64_t>(width, 0)) *
         static_cast<std::uint64_t>(std::max<std::int64_t>(height, 0));
}

// How a picture is decoded: whole (libheif puts a tiled one together on its canvas), or tile by
// tile into the picture made smaller; and one tile of it alone.
enum class TDecodeWay { Whole, ByTiles, OneTile };

// The bytes decoding the picture of `handle` takes at most, told by what its items are really
// coded at (a tiled picture's canvas and every one of its tiles, its alpha) before a pixel is
// decoded: the decoder's picture of an item and libheif's copy of it, then whole the canvas's
// planes, its RGB and the bitmap made of it at the reduction, or by tiles one tile's planes and
// RGB (and its alpha's) and the smaller picture they are added to (placed by `placement`); and
// the coded data of every item decoded, which libheif keeps with each item until the file is
// closed (a crafted grid whose thousand tiles name the same bytes holds them a thousand times).
// EHEIF when an item is coded larger than it declares, the canvas or a tile is larger than
// kMaxPicturePixels, or the items' data together is more than a file read for a picture may hold.
std::uint64_t DecodeBytes(heif_context* context, const heif_image_handle* handle, const THvcCOfItems& configurations,
                          int reduction, bool with_alpha = true, TDecodeWay way = TDecodeWay::Whole,
                          const THeifPlacement* placement = nullptr) {
  heif_image_tiling tiling{};
  Check(heif_image_handle_get_image_tiling(handle, 0, &tiling), "cannot tell how the picture is laid out");
  const heif_item_id id = heif_image_handle_get_item_id(handle);
  std::uint64_t canvas = std::max(Pixels(tiling.image_width, tiling.image_height),
                                  Pixels(heif_image_handle_get_width(handle), heif_image_handle_get_height(handle)));
  std::uint64_t decoder = 0;     // an item's picture in the decoder and in libheif (at once)
  std::uint64_t largest = 0;     // the pixels of the largest item as coded
  std::uint64_t coded_data = 0;  // the data of the items, each kept by libheif once read
  int quarters = 6;              // quarter bytes of a pixel of the planes
  const auto take = [&](const THevcCodedSize& coded, std::uint64_t data_bytes) {
    coded_data += data_bytes;
    if (coded_data > kMaxHeifFileBytes) throw EHEIF("HEIF error: pictures whose data together is more than a file may hold");
    const std::uint64_t pixels = Pixels(coded.Width, coded.Height);
    if (pixels > static_cast<std::uint64_t>(kMaxPicturePixels)) throw EHEIF("HEIF error: a tile too large");
    largest = std::max(largest, pixels);
    decoder = std::max(decoder, pixels * static_cast<std::uint64_t>(coded.QuarterBytesPerPixel) / 2);
    quarters = std::max(quarters, coded.QuarterBytesPerPixel);
  };
  if (heif_item_get_item_type(context, id) == kGridItem) {
    const std::uint64_t tiles = std::uint64_t{tiling.num_columns} * tiling.num_rows;
    if (tiles == 0 || tiles > kMaxHeifTiles) throw EHEIF("HEIF error: a picture of " + std::to_string(tiles) + " tiles");
    // Every tile the grid names is checked once (a grid may name one tile many times).
    std::set<heif_item_id> checked;
    for (std::uint32_t y = 0; y < tiling.num_rows; ++y) {
      for (std::uint32_t x = 0; x < tiling.num_columns; ++x) {
        heif_item_id tile = 0;
        Check(heif_image_handle_get_grid_image_tile_id(handle, 0, x, y, &tile), "no tile");
        if (!checked.insert(tile).second) continue;
        std::uint64_t data_bytes = 0;
        const THevcCodedSize coded = CodedItem(context, tile, configurations, static_cast<int>(tiling.tile_width),
                                               static_cast<int>(tiling.tile_height), data_bytes);
        take(coded, data_bytes);
      }
    }
  } else {
    // The size declared for the item as coded (its 'ispe', before it is cropped or turned).
    std::uint64_t data_bytes = 0;
    const THevcCodedSize coded = CodedItem(context, id, configurations, heif_image_handle_get_ispe_width(handle),
                                           heif_image_handle_get_ispe_height(handle), data_bytes);
    take(coded, data_bytes);
    canvas = std::max(canvas, Pixels(coded.Width, coded.Height));
  }
  if (canvas > static_cast<std::uint64_t>(kMaxPicturePixels)) throw EHEIF("HEIF error: a canvas too large");
  const std::uint64_t one_tile = largest * static_cast<std::uint64_t>(quarters) / 4 + decoder + largest * 3;
  if (way == TDecodeWay::OneTile) return one_tile + coded_data;
  std::uint64_t alpha = 0;
  if (with_alpha && heif_image_handle_has_alpha_channel(handle)) {
    // The auxiliary pictures decoded with the picture (its alpha) are held to the same rule.
    heif_item_id ids[8] = {};
    const int count = heif_image_handle_get_list_of_auxiliary_image_IDs(handle, 0, ids, 8);
    for (int i = 0; i < count && i < 8; ++i) {
      heif_image_handle* raw = nullptr;
      if (heif_image_handle_get_auxiliary_image_handle(handle, ids[i], &raw).code != heif_error_Ok) continue;
      const THeifHandle auxiliary(raw);
      alpha = std::max(alpha, DecodeBytes(context, auxiliary.get(), configurations, 1, false,
                                          way == TDecodeWay::ByTiles ? TDecodeWay::OneTile : TDecodeWay::Whole));
    }
  }
  if (way == TDecodeWay::ByTiles && placement != nullptr)
    return one_tile + coded_data + alpha + THeifReducedPicture::BytesFor(*placement, reduction);
  const std::uint64_t r = static_cast<std::uint64_t>(reduction);
  const std::uint64_t made = placement != nullptr ? THeifReducedPicture::BytesFor(*placement, reduction) : canvas / (r * r) * 4;
  return canvas * static_cast<std::uint64_t>(quarters) / 4 + decoder + canvas * 3 + made + coded_data + alpha;
}

// The tiles of a grid item as libheif decodes them one by one: HEVC pictures without turns,
// mirrors or crops of their own (libheif decodes a tile alone as it is coded). Its layout in
// `tiling`; false when it is no such grid.
bool PlainGrid(heif_context* context, const heif_image_handle* handle, heif_image_tiling& tiling) {
  if (heif_item_get_item_type(context, heif_image_handle_get_item_id(handle)) != kGridItem) return false;
  if (heif_image_handle_get_image_tiling(handle, 0, &tiling).code != heif_error_Ok) return false;
  const std::uint64_t tiles = std::uint64_t{tiling.num_columns} * tiling.num_rows;
  if (tiles == 0 || tiles > kMaxHeifTiles) return false;
  std::set<heif_item_id> checked;
  for (std::uint32_t y = 0; y < tiling.num_rows; ++y) {
    for (std::uint32_t x = 0; x < tiling.num_columns; ++x) {
      heif_item_id tile = 0;
      if (heif_image_handle_get_grid_image_tile_id(handle, 0, x, y, &tile).code != heif_error_Ok) return false;
      if (!checked.insert(tile).second) continue;
      if (heif_item_get_item_type(context, tile) != kHevcItem ||
          heif_item_get_transformation_properties(context, tile, nullptr, 0) != 0)
        return false;
    }
  }
  return true;
}

// Whether the picture of `handle` is decoded tile by tile, and where its tiles' pixels land: a
// plain grid whose turns, mirrors and crops the placement follows, and whose alpha (libheif
// decodes the alpha's tile of the same place with each tile) is a plain grid laid out as it. Else
// it is decoded whole.
bool DecodedByTiles(heif_context* context, const heif_image_handle* handle, THeifPlacement& placement) {
  heif_image_tiling tiling{};
  if (!PlainGrid(context, handle, tiling)) return false;
  if (heif_image_handle_has_alpha_channel(handle)) {
    // The alpha pictures: the auxiliary ones less those that are not alpha (depth and gain maps).
    heif_item_id ids[8] = {}, others[8] = {};
    const int count = heif_image_handle_get_list_of_auxiliary_image_IDs(handle, 0, ids, 8);
    const int other_count =
        heif_image_handle_get_list_of_auxiliary_image_IDs(handle, LIBHEIF_AUX_IMAGE_FILTER_OMIT_ALPHA, others, 8);
    if (heif_image_handle_get_number_of_auxiliary_images(handle, 0) > 8 || count < 1 || other_count < 0) return false;
    for (int i = 0; i < count; ++i) {
      if (std::find(others, others + other_count, ids[i]) != others + other_count) continue;
      heif_image_handle* raw = nullptr;
      if (heif_image_handle_get_auxiliary_image_handle(handle, ids[i], &raw).code != heif_error_Ok) return false;
      const THeifHandle auxiliary(raw);
      heif_image_tiling layout{};
      if (!PlainGrid(context, auxiliary.get(), layout) || layout.num_columns != tiling.num_columns ||
          layout.num_rows != tiling.num_rows || layout.tile_width != tiling.tile_width ||
          layout.tile_height != tiling.tile_height)
        return false;
    }
  }
  return ReadHeifPlacement(context, handle, placement);
}

}  // namespace

bool IsHeifSignature(const std::uint8_t* data, std::size_t size) {
  if (data == nullptr || size < 12 || std::memcmp(data + 4, "ftyp", 4) != 0) return false;
  for (const char* brand : {"heic", "heix", "heim", "heis", "hevc", "hevx", "hevm", "hevs", "mif1", "msf1"})
    if (std::memcmp(data + 8, brand, 4) == 0) return true;
  return false;
}

bool ReadHeifSize(std::span<const std::uint8_t> bytes, int& width, int& height) {
  try {
    const THeifContext context = Parse(bytes, kMaxHeifSide, 0);
    const THeifHandle primary = PrimaryImage(context.get());
    width = heif_image_handle_get_width(primary.get());
    height = heif_image_handle_get_height(primary.get());
    return true;
  } catch (const EHEIF&) {
    return false;
  }
}

THeifStructure ReadHeifStructure(std::span<const std::uint8_t> bytes, int max_side) {
  THeifStructure structure;
  const THeifContext context = Parse(bytes, max_side, 0);
  const THeifHandle primary = PrimaryImage(context.get());
  structure.Width = heif_image_handle_get_width(primary.get());
  structure.Height = heif_image_handle_get_height(primary.get());
  const int count = heif_image_handle_get_number_of_thumbnails(primary.get());
  if (count <= 0) return structure;
  std::vector<heif_item_id> ids(static_cast<std::size_t>(std::min(count, 16)));
  THvcCOfItems configurations;
  const int listed =
      heif_image_handle_get_list_of_thumbnail_IDs(primary.get(), ids.data(), static_cast<int>(ids.size()));
  for (int i = 0; i < listed && i < static_cast<int>(ids.size()); ++i) {
    const heif_item_id id = ids[static_cast<std::size_t>(i)];
    heif_image_handle* thumbnail = nullptr;
    if (heif_image_handle_get_thumbnail(primary.get(), id, &thumbnail).code != heif_error_Ok) continue;
    const THeifHandle held(thumbnail);
    const int w = heif_image_handle_get_width(held.get());
    const int h = heif_image_handle_get_height(held.get());
    if (!PictureSizeAllowed(w, h)) continue;
    // A thumbnail coded larger than it declares is not one (the picture is decoded instead).
    if (configurations.empty()) ReadHvcCOfItems(bytes, configurations);
    try {
      DecodeBytes(context.get(), held.get(), configurations, 1);
    } catch (const EHEIF&) {
      continue;
    }
    structure.Thumbnails.push_back({id, w, h});
  }
  return structure;
}

int ChooseHeifThumbnail(const THeifStructure& structure, int width, int height) {
  if (width <= 0 || height <= 0) return -1;
  int chosen = -1;
  for (std::size_t i = 0; i < structure.Thumbnails.size(); ++i) {
    const THeifThumbnail& t = structure.Thumbnails[i];
    // Smaller than the picture itself, and large enough for what is asked: a thumbnail of three
    // quarters of it is enlarged rather than a picture of many megapixels decoded (a second).
    if (std::int64_t{t.Width} * 4 < std::int64_t{width} * 3 || std::int64_t{t.Height} * 4 < std::int64_t{height} * 3 ||
        t.Width >= structure.Width || t.Height >= structure.Height)
      continue;
    if (chosen < 0 || t.Width < structure.Thumbnails[static_cast<std::size_t>(chosen)].Width)
      chosen = static_cast<int>(i);
  }
  return chosen;
}

void DecodeHeif(std::span<const std::uint8_t> bytes, std::uint32_t thumbnail_id, TBitmap& out, int max_side,
                int reduction) {
  THeifDecodeLimits limits;
  limits.MaxSide = max_side;
  DecodeHeif(bytes, thumbnail_id, out, limits, reduction);
}

void DecodeHeif(std::span<const std::uint8_t> bytes, std::uint32_t thumbnail_id, TBitmap& out,
                const THeifDecodeLimits& limits, int reduction) {
  if (reduction != 1 && reduction != 2 && reduction != 4 && reduction != 8)
    throw EHEIF("HEIF error: a reduction of " + std::to_string(reduction));
  const THeifContext context = Parse(bytes, limits.MaxSide, limits.MaxMemoryBytes);
  THeifHandle handle = PrimaryImage(context.get());
  if (thumbnail_id != 0) {
    heif_image_handle* thumbnail = nullptr;
    Check(heif_image_handle_get_thumbnail(handle.get(), thumbnail_id, &thumbnail), "no thumbnail");
    handle.reset(thumbnail);
    CheckSize(handle.get(), "thumbnail");
  }
  const int width = heif_image_handle_get_width(handle.get());
  const int height = heif_image_handle_get_height(handle.get());
  // What the decode takes, told by what the items are really coded at, before a pixel is decoded.
  THvcCOfItems configurations;
  if (!ReadHvcCOfItems(bytes, configurations)) throw EHEIF("HEIF error: the properties of the pictures cannot be read");
  // Placed by the file's steps in their order: tile by tile, else as a whole decode of the canvas
  // (libheif places it only where a step cannot be followed).
  THeifPlacement placement(width, height);
  const bool by_tiles = DecodedByTiles(context.get(), handle.get(), placement);
  const bool placed = by_tiles || ReadHeifPlacement(context.get(), handle.get(), placement);
  const std::uint64_t needed = DecodeBytes(context.get(), handle.get(), configurations, reduction, true,
                                           by_tiles ? TDecodeWay::ByTiles : TDecodeWay::Whole, placed ? &placement : nullptr);
  if (limits.MaxMemoryBytes > 0 && needed > limits.MaxMemoryBytes)
    throw EHEIF("HEIF error: past the memory a picture may take (" + std::to_string(needed >> 20) + " MB)");
  // Memory shared with other decodes is held while this one runs, once it fits beside theirs.
  TAllowanceHold hold;
  if (limits.Allowance != nullptr) {
    switch (hold.Take(*limits.Allowance, needed, limits.Cancelled)) {
      case TByteAllowance::TTake::Taken: break;
      case TByteAllowance::TTake::Stopped: throw EHEIFCancelled("HEIF error: no longer wanted");
      case TByteAllowance::TTake::TooLarge:
        throw EHEIF("HEIF error: past the memory the pictures decoded together may take (" +
                    std::to_string(needed >> 20) + " MB)");
    }
  }
  // The decode's time begins now, and is set by the size of the picture it decodes.
  const THeifStop stop(limits, Pixels(width, height));
  // A tiled picture is decoded one tile after the other into the picture made smaller: no canvas
  // of the whole picture is held.
  if (by_tiles) {
    DecodeHeifGridByTiles(handle.get(), placement, stop, reduction, out);
    return;
  }
  // Asked between the tiles and pictures of the decode: the picture no longer wanted, or past
  // its time, stops it.
  const THeifDecodingOptions options = MakeHeifDecodingOptions(stop, placed);
  heif_image* decoded = nullptr;
  const heif_error error =
      heif_decode_image(handle.get(), &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGB, options.get());
  const THeifPixels pixels(decoded);
  CheckHeifDecoded(error, stop, "cannot decode the picture");
  int stride = 0;
  if (placed) {
    // The canvas as it is coded, its kept part placed into the picture made smaller.
    const std::uint8_t* canvas =
        DecodedHeifPlane(pixels.get(), placement.CanvasWidth(), placement.CanvasHeight(), "picture", stride);
    const auto row_bytes = static_cast<std::size_t>(stride);
    THeifReducedPicture picture(placement, reduction, out);
    picture.Add(canvas + row_bytes * static_cast<std::size_t>(placement.KeptTop()) +
                    static_cast<std::size_t>(placement.KeptLeft()) * 3,
                row_bytes, placement.KeptLeft(), placement.KeptTop(), placement.KeptRight() - placement.KeptLeft(),
                placement.KeptBottom() - placement.KeptTop());
    picture.Finish();
    return;
  }
  const std::uint8_t* plane = DecodedHeifPlane(pixels.get(), width, height, "picture", stride);
  const auto row_of = [plane, stride](int y) {
    return plane + static_cast<std::size_t>(stride) * static_cast<std::size_t>(y);
  };
  out.SetPixelFormat(pf24bit);
  if (reduction == 1) {
    out.SetSize(width, height);
    for (int y = 0; y < height; ++y) {
      std::uint32_t* row = out.ScanLine(y);
      const std::uint8_t* source = row_of(y);
      for (int x = 0; x < width; ++x, source += 3)
        row[x] = 0xFF000000u | (std::uint32_t{source[0]} << 16) | (std::uint32_t{source[1]} << 8) | source[2];
    }
    return;
  }
  // Each pixel given is the mean of the block of reduction x reduction it stands for (cut at the
  // right and bottom edges).
  const int out_width = (width + reduction - 1) / reduction;
  const int out_height = (height + reduction - 1) / reduction;
  out.SetSize(out_width, out_height);
  std::vector<std::uint32_t> sums(static_cast<std::size_t>(out_width) * 3);
  for (int oy = 0; oy < out_height; ++oy) {
    std::fill(sums.begin(), sums.end(), 0u);
    const int y_end = std::min(height, (oy + 1) * reduction);
    const int rows = y_end - oy * reduction;
    for (int y = oy * reduction; y < y_end; ++y) {
      const std::uint8_t* source = row_of(y);
      for (int x = 0; x < width; ++x, source += 3) {
        std::uint32_t* sum = &sums[static_cast<std::size_t>(x / reduction) * 3];
        sum[0] += source[0];
        sum[1] += source[1];
        sum[2] += source[2];
      }
    }
    std::uint32_t* row = out.ScanLine(oy);
    for (int ox = 0; ox < out_width; ++ox) {
      const int columns = std::min(width, (ox + 1) * reduction) - ox * reduction;
      const std::uint32_t count = static_cast<std::uint32_t>(rows * columns);
      const std::uint32_t* sum = &sums[static_cast<std::size_t>(ox) * 3];
      row[ox] = 0xFF000000u | ((sum[0] / count) << 16) | ((sum[1] / count) << 8) | (sum[2] / count);
    }
  }
}

// THEIFImage

THEIFImage::THEIFImage() = default;
THEIFImage::THEIFImage(int max_side) : max_side_(std::clamp(max_side, 1, kMaxHeifSide)) {}
THEIFImage::~THEIFImage() { OnChange = nullptr; }

void THEIFImage::LoadFromBytes(std::span<const std::uint8_t> bytes) {
  THeifStructure structure = ReadHeifStructure(bytes, max_side_);
  data_.assign(bytes.begin(), bytes.end());
  structure_ = std::move(structure);
  chosen_ = -1;
  bitmap_.reset();
  Changed(this);
}

void THEIFImage::SetSizeWanted(int width, int height) {
  const int chosen = ChooseHeifThumbnail(structure_, width, height);
  if (chosen == chosen_) return;
  chosen_ = chosen;
  bitmap_.reset();
}

bool THEIFImage::GetEmpty() const { return data_.empty() && (!bitmap_ || bitmap_->Empty()); }

int THEIFImage::GetWidth() const {
  if (bitmap_) return bitmap_->Width();
  return chosen_ >= 0 ? structure_.Thumbnails[static_cast<std::size_t>(chosen_)].Width : structure_.Width;
}

int THEIFImage::GetHeight() const {
  if (bitmap_) return bitmap_->Height();
  return chosen_ >= 0 ? structure_.Thumbnails[static_cast<std::size_t>(chosen_)].Height : structure_.Height;
}

void THEIFImage::SetWidth(int) { throw EInvalidGraphicOperation("Cannot change the size of a HEIF image"); }
void THEIFImage::SetHeight(int) { throw EInvalidGraphicOperation("Cannot change the size of a HEIF image"); }

void THEIFImage::LoadFromStream(TStream& stream) { LoadFromBytes(stream.ReadRemaining(kMaxHeifFileBytes)); }

void THEIFImage::SaveToStream(TStream& stream) {
  if (data_.empty()) throw EInvalidGraphicOperation("Cannot save this HEIF image");
  stream.WriteBuffer(data_.data(), static_cast<std::int64_t>(data_.size()));
}

void THEIFImage::DIBNeeded() {
  if (bitmap_ || data_.empty()) return;
  auto bitmap = std::make_unique<TBitmap>();
  DecodeHeif(data_, chosen_ >= 0 ? structure_.Thumbnails[static_cast<std::size_t>(chosen_)].Id : 0, *bitmap,
             max_side_);
  bitmap_ = std::move(bitmap);
}

void THEIFImage::Assign(TPersistent* source) {
  if (source == this) return;
  if (auto* other = dynamic_cast<THEIFImage*>(source)) {
    data_ = other->data_;
    structure_ = other->structure_;
    chosen_ = other->chosen_;
    max_side_ = other->max_side_;
    bitmap_.reset();
    Changed(this);
    return;
  }
  TGraphic::Assign(source);
}

