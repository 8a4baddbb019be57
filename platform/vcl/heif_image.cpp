#include "platform/vcl/heif_image.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/base/streams.h"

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
struct TOptionsFree {
  void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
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

// The file parsed (its boxes; no pixels), with the limits of outside data. The bytes must
// outlive it: they are read where they lie.
THeifContext Parse(std::span<const std::uint8_t> bytes, int max_side) {
  if (!IsHeifSignature(bytes.data(), bytes.size())) throw EHEIF("HEIF error: not a HEIF picture");
  InitHeif();
  THeifContext context(heif_context_alloc());
  if (!context) throw EHEIF("HEIF error: out of memory");
  // libheif refuses a side of the limit itself: one more lets kMaxHeifSide through.
  heif_context_set_maximum_image_size_limit(context.get(), std::clamp(max_side, 1, kMaxHeifSide) + 1);
  // Tiles are decoded on the calling thread, one after the other.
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

}  // namespace

bool IsHeifSignature(const std::uint8_t* data, std::size_t size) {
  if (data == nullptr || size < 12 || std::memcmp(data + 4, "ftyp", 4) != 0) return false;
  for (const char* brand : {"heic", "heix", "heim", "heis", "hevc", "hevx", "hevm", "hevs", "mif1", "msf1"})
    if (std::memcmp(data + 8, brand, 4) == 0) return true;
  return false;
}

bool ReadHeifSize(std::span<const std::uint8_t> bytes, int& width, int& height) {
  try {
    const THeifContext context = Parse(bytes, kMaxHeifSide);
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
  const THeifContext context = Parse(bytes, max_side);
  const THeifHandle primary = PrimaryImage(context.get());
  structure.Width = heif_image_handle_get_width(primary.get());
  structure.Height = heif_image_handle_get_height(primary.get());
  const int count = heif_image_handle_get_number_of_thumbnails(primary.get());
  if (count <= 0) return structure;
  std::vector<heif_item_id> ids(static_cast<std::size_t>(std::min(count, 16)));
  const int listed =
      heif_image_handle_get_list_of_thumbnail_IDs(primary.get(), ids.data(), static_cast<int>(ids.size()));
  for (int i = 0; i < listed && i < static_cast<int>(ids.size()); ++i) {
    const heif_item_id id = ids[static_cast<std::size_t>(i)];
    heif_image_handle* thumbnail = nullptr;
    if (heif_image_handle_get_thumbnail(primary.get(), id, &thumbnail).code != heif_error_Ok) continue;
    const THeifHandle held(thumbnail);
    const int w = heif_image_handle_get_width(held.get());
    const int h = heif_image_handle_get_height(held.get());
    if (PictureSizeAllowed(w, h)) structure.Thumbnails.push_back({id, w, h});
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
  if (reduction != 1 && reduction != 2 && reduction != 4 && reduction != 8)
    throw EHEIF("HEIF error: a reduction of " + std::to_string(reduction));
  const THeifContext context = Parse(bytes, max_side);
  THeifHandle handle = PrimaryImage(context.get());
  if (thumbnail_id != 0) {
    heif_image_handle* thumbnail = nullptr;
    Check(heif_image_handle_get_thumbnail(handle.get(), thumbnail_id, &thumbnail), "no thumbnail");
    handle.reset(thumbnail);
    CheckSize(handle.get(), "thumbnail");
  }
  const int width = heif_image_handle_get_width(handle.get());
  const int height = heif_image_handle_get_height(handle.get());
  const std::unique_ptr<heif_decoding_options, TOptionsFree> options(heif_decoding_options_alloc());
  if (!options) throw EHEIF("HEIF error: out of memory");
  options->ignore_transformations = 0;
  options->convert_hdr_to_8bit = 1;
  heif_image* decoded = nullptr;
  Check(heif_decode_image(handle.get(), &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGB, options.get()),
        "cannot decode the picture");
  const THeifPixels pixels(decoded);
  // What came out must be the size the file declared, in rows of at least that many pixels.
  int stride = 0;
  const std::uint8_t* plane = heif_image_get_plane_readonly(pixels.get(), heif_channel_interleaved, &stride);
  if (plane == nullptr || heif_image_get_width(pixels.get(), heif_channel_interleaved) != width ||
      heif_image_get_height(pixels.get(), heif_channel_interleaved) != height ||
      heif_image_get_bits_per_pixel_range(pixels.get(), heif_channel_interleaved) != 8 || stride < width * 3)
    throw EHEIF("HEIF error: the decoded picture is not what the file declares");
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

