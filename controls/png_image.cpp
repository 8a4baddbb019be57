/*
 * Reads, holds, edits and writes PNG pictures as a list of chunk objects owned by the picture. A
 * load parses the chunks in file order, but the image data stays compressed in a shared data
 * object until rows, alpha or extra data are first asked for. Colours lie in bottom-up rows, as
 * blue, green, red or as palette indices, while alpha lies apart in top-down rows. Pixel memory is
 * either the header's own or belongs to the shared object, and asking for a drawing context makes
 * it private first. What is drawn there lands in a separate bitmap and is copied back into the
 * rows when they are next requested. Saving writes untouched image data as it was read and encodes
 * everything else anew.
 */
#include "controls/png_image.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "controls/png_crc.h"
#include "controls/png_shared.h"
#include "foundation/log.h"
#include "platform/base/streams.h"
#include "platform/gfx/blit.h"

namespace {

// Atomic, so that setting it while another thread loads or decodes is no data race.
std::atomic<bool> g_strict{false};

constexpr std::uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
// The PNG limit for a chunk length. It also serves as the upper bound of a usable gAMA value.
constexpr std::uint32_t kMaxChunkLength = 0x7FFFFFFF;
// zTXt texts are inflated up to this size.
constexpr std::size_t kMaxTextSize = 1 << 20;

// PNG stores integers with the highest byte first: 00 00 01 02 gives 258. The caller must have
// four readable bytes at p.
std::uint32_t BE32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
void PutBE32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 24));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

// Loops because a stream may deliver less than was asked for. On failure the bytes already read
// stay consumed, so a caller that wants to go on must restore the position itself. A size of 0
// succeeds without touching the stream.
bool ReadExact(TStream& stream, void* buffer, std::size_t size) {
  auto* p = static_cast<std::uint8_t*>(buffer);
  while (size > 0) {
    // Read takes a signed 32-bit count, so larger requests are split into parts of at most 1 << 30
    // bytes.
    const std::int32_t part = static_cast<std::int32_t>(std::min<std::size_t>(size, 1 << 30));
    const std::int32_t got = stream.Read(p, part);
    if (got <= 0) return false;
    p += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

// Gives 0, never a negative number, when the position is at or past the end. Lengths from the file
// are compared with this before memory is reserved for them.
std::int64_t Remaining(TStream& stream) {
  const std::int64_t size = stream.GetSize();
  const std::int64_t pos = stream.GetPosition();
  return size > pos ? size - pos : 0;
}

// Bytes from 0x80 up become two UTF-8 bytes: 0xE9 turns into 0xC3 0xA9. The result is at most
// twice as long as the input.
std::string Latin1ToUtf8(std::span<const std::uint8_t> bytes) {
  std::string out;
  for (std::uint8_t b : bytes) {
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
    } else {
      out.push_back(static_cast<char>(0xC0 | (b >> 6)));
      out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
  }
  return out;
}

// Reverses Latin1ToUtf8 and puts a question mark in place of what Latin-1 cannot hold.
std::vector<std::uint8_t> Utf8ToLatin1(const std::string& text) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<std::uint8_t>(text[i]);
    if (c < 0x80) {
      out.push_back(c);
      ++i;
    } else if ((c & 0xE0) == 0xC0 && i + 1 < text.size()) {
      // Joins the five low bits of the lead byte with six of the next: 0xC3 0xA9 gives 0xE9. Code
      // points from 256 up do not fit into one byte.
      const unsigned cp = ((c & 0x1Fu) << 6) | (static_cast<std::uint8_t>(text[i + 1]) & 0x3Fu);
      out.push_back(cp < 256 ? static_cast<std::uint8_t>(cp) : '?');
      i += 2;
    } else {
      // One question mark stands for a whole longer sequence, so its continuation bytes (binary
      // 10xxxxxx) are skipped along with the lead byte.
      out.push_back('?');
      ++i;
      while (i < text.size() && (static_cast<std::uint8_t>(text[i]) & 0xC0) == 0x80) ++i;
    }
  }
  return out;
}

// A name not listed here gives a plain TChunk, which keeps its bytes uninterpreted and writes them
// back. The load loop recognises unknown chunks by exactly that type, so a newly supported chunk
// needs an entry here.
std::unique_ptr<TChunk> MakeChunk(TPngImage* owner, const std::string& name) {
  if (name == "IEND") return std::make_unique<TChunkIEND>(owner);
  if (name == "IHDR") return std::make_unique<TChunkIHDR>(owner);
  if (name == "IDAT") return std::make_unique<TChunkIDAT>(owner);
  if (name == "PLTE") return std::make_unique<TChunkPLTE>(owner);
  if (name == "gAMA") return std::make_unique<TChunkgAMA>(owner);
  if (name == "tRNS") return std::make_unique<TChunktRNS>(owner);
  if (name == "pHYs") return std::make_unique<TChunkpHYs>(owner);
  if (name == "tIME") return std::make_unique<TChunktIME>(owner);
  if (name == "tEXt") return std::make_unique<TChunktEXt>(owner);
  if (name == "zTXt") return std::make_unique<TChunkzTXt>(owner);
  auto chunk = std::make_unique<TChunk>(owner);
  chunk->SetName(name);
  return chunk;
}

// Palette entries are stored blue, green, red, while TColor has red in its lowest byte: {0x10,
// 0x20, 0x30, 0} becomes 0x102030.
TColor ColorOf(const std::array<std::uint8_t, 4>& entry) {
  return static_cast<TColor>(entry[2] | (entry[1] << 8) | (entry[0] << 16));
}

// Registration with TPicture when the picture code is linked in.
const bool g_registered = [] {
  RegisterPngFormat();
  return true;
}();

}  // namespace

void SetPngStrictChecks(bool strict) { g_strict.store(strict); }
bool PngStrictChecks() { return g_strict.load(); }

// Runs from the static initializer above and may be called again by hand; call_once turns every
// later call into a no-op.
void RegisterPngFormat() {
  static std::once_flag once;
  std::call_once(once, [] {
    TPicture::RegisterFileFormat<TPngImage>("png", "Portable Network Graphics",
                                            [](const std::uint8_t* d, std::size_t n) {
                                              // The length is tested first, so that memcmp does
                                              // not read past a short buffer.
                                              return n >= 8 && std::memcmp(d, kSignature, 8) == 0;
                                            });
  });
}

// TChunk

TChunk::TChunk(TPngImage* owner) : owner_(owner) {}
TChunk::~TChunk() = default;

// Demands exactly the same dynamic type, not just a related one. The overrides that call this
// first rely on it for their static_cast of the source.
void TChunk::Assign(TChunk* source) {
  if (source == nullptr) RaisePngError<EPngError>(png_messages::kCannotAssignChunk);
  const TChunk& from = *source;
  if (typeid(from) != typeid(*this)) RaisePngError<EPngError>(png_messages::kCannotAssignChunk);
  data_ = source->data_;
  name_ = source->name_;
}

// Reads the data and the four CRC bytes behind it. A short stream gives false, and so does a wrong
// CRC unless strict checks turn it into an exception. The loaders return that false to the load
// loop, which drops the chunk and stops.
bool TChunk::ReadDataAndCrc(TStream& stream, const std::string& name, std::uint32_t size) {
  data_.assign(size, 0);
  std::uint8_t crc_bytes[4];
  if ((size > 0 && !ReadExact(stream, data_.data(), size)) || !ReadExact(stream, crc_bytes, 4)) return false;
  // The CRC covers the name and the data but not the length, so it starts with the four name bytes
  // and continues over the data.
  std::uint32_t crc = PngCrc32(0, {reinterpret_cast<const std::uint8_t*>(name.data()), 4});
  crc = PngCrc32(crc, data_);
  if (crc != BE32(crc_bytes)) {
    if (PngStrictChecks()) RaisePngError<EPngInvalidCRC>(png_messages::kInvalidCRC);
    return false;
  }
  return true;
}

bool TChunk::LoadFromStream(TStream& stream, const std::string& name, std::uint32_t size) {
  name_ = name;
  return ReadDataAndCrc(stream, name, size);
}

// Writes length, name, data and CRC. Overrides pass the bytes they have just built, and the length
// always comes from those bytes.
bool TChunk::WriteChunk(TStream& stream, std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> head;
  PutBE32(head, static_cast<std::uint32_t>(data.size()));
  const std::string name = Name();
  head.insert(head.end(), name.begin(), name.begin() + 4);
  // Skips the four length bytes, which are not part of the CRC.
  std::uint32_t crc = PngCrc32(0, std::span<const std::uint8_t>(head).subspan(4));
  crc = PngCrc32(crc, data);
  stream.WriteBuffer(head);
  // A chunk without data is still complete: IEND takes twelve bytes, four each for length, name
  // and CRC.
  if (!data.empty()) stream.WriteBuffer(data);
  std::vector<std::uint8_t> tail;
  PutBE32(tail, crc);
  stream.WriteBuffer(tail);
  return true;
}

bool TChunk::SaveToStream(TStream& stream) { return WriteChunk(stream, data_); }

// TChunkIHDR

TChunkIHDR::TChunkIHDR(TPngImage* owner) : TChunk(owner) {}

TChunkIHDR::~TChunkIHDR() {
  // A destructor must not throw, so a reference count error is only logged here.
  FreeImageData(false);
  // Header and IDAT chunk point at each other. Whichever is destroyed first clears the partner's
  // pointer, so the order of removal does not matter.
  if (idat_ != nullptr) idat_->header_ = nullptr;
}

// Derives the whole memory layout from the header fields but allocates nothing. Existing buffers
// must be released beforehand, because their sizes are no longer known afterwards.
void TChunkIHDR::SetFormat(std::uint32_t width, std::uint32_t height, std::uint8_t bit_depth, std::uint8_t color_type,
                           std::uint8_t interlace) {
  width_ = width;
  height_ = height;
  bit_depth_ = bit_depth;
  color_type_ = color_type;
  interlace_ = interlace;
  const int bit_count = PngDibBitCount(color_type, bit_depth);
  // Without a value from PngDibRowSize the row size becomes 0, and with it the size of the pixel
  // buffer.
  row_size_ = PngDibRowSize(bit_count, width).value_or(0);
  rows_size_ = row_size_ * height;
  alpha_size_ = PngHasAlphaPlane(color_type) ? static_cast<std::size_t>(width) * height : 0;
  has_palette_ = bit_count <= 8;
  // The palette is carried over the reset of the structure, so a resized picture keeps its
  // colours.
  const auto colors = bitmap_info_.colors;
  bitmap_info_ = TPngBitmapInfo{};
  bitmap_info_.colors = colors;
  bitmap_info_.biWidth = static_cast<std::int32_t>(width);
  bitmap_info_.biHeight = static_cast<std::int32_t>(height);
  bitmap_info_.biBitCount = static_cast<std::uint16_t>(bit_count);
  // The field has 32 bits, so a larger size is capped there; rows_size_ keeps the real one.
  bitmap_info_.biSizeImage = static_cast<std::uint32_t>(std::min<std::size_t>(rows_size_, 0xFFFFFFFFu));
  if (has_palette_) {
    // A depth of 4 gives 16 colours, and a depth of 16 counts as 8 and gives 256. Grey with alpha
    // (type 4) has 256 in any case.
    const int depth = bit_depth >= 8 ? 8 : bit_depth;
    bitmap_info_.biClrUsed = color_type == 4 ? 256u : (1u << depth);
  }
}

// The 13 bytes of an IHDR chunk, four each for width and height and one for each of the other five
// fields. They accompany the image data when shared data is looked up, so both uses must build
// them alike.
std::vector<std::uint8_t> TChunkIHDR::FieldBytes() const {
  std::vector<std::uint8_t> out;
  PutBE32(out, width_);
  PutBE32(out, height_);
  out.push_back(bit_depth_);
  out.push_back(color_type_);
  out.push_back(compression_);
  out.push_back(filter_);
  out.push_back(interlace_);
  return out;
}

// Validates everything before any field is changed. The bytes in use are 0 to 3 for the width, 4
// to 7 for the height, 8 depth, 9 colour type, 10 compression, 11 filter and 12 interlace; data
// beyond them is ignored.
bool TChunkIHDR::LoadFromStream(TStream& stream, const std::string& name, std::uint32_t size) {
  name_ = name;
  if (!ReadDataAndCrc(stream, name, size)) return false;
  if (data_.size() < 13) RaisePngError<EPngInvalidIHDR>(png_messages::kInvalidIHDR);
  const std::uint32_t width = BE32(data_.data());
  const std::uint32_t height = BE32(data_.data() + 4);
  if (width > 65535 || height > 65535) RaisePngError<EPNGSizeExceeds>(png_messages::kSizeExceeds);
  if (data_[10] != 0) RaisePngError<EPNGUnknownCompression>(png_messages::kUnknownCompression);
  if (data_[12] > 1) RaisePngError<EPNGUnknownInterlace>(png_messages::kUnknownInterlace);
  if (width == 0 || height == 0 || !PngColorDepthValid(data_[9], data_[8])) {
    RaisePngError<EPngInvalidIHDR>(png_messages::kInvalidIHDR);
  }
  // Both sides may pass the test above and still be too large together. The product is formed in
  // 64 bits because 65535 * 65535 does not fit into 32 signed ones.
  if (static_cast<std::int64_t>(width) * height > kMaxPicturePixels) RaisePngError<EPNGSizeExceeds>(png_messages::kSizeExceeds);
  FreeImageData(true);
  compression_ = data_[10];
  filter_ = data_[11];
  SetFormat(width, height, data_[8], data_[9], data_[12]);
  owner_->interlace_method_ = interlace_;
  return true;
}

// Builds the bytes from the fields, since creating or resizing a picture changes those without
// touching data_.
bool TChunkIHDR::SaveToStream(TStream& stream) {
  std::vector<std::uint8_t> out;
  PutBE32(out, width_);
  PutBE32(out, height_);
  out.push_back(bit_depth_);
  out.push_back(color_type_);
  out.push_back(compression_);
  out.push_back(filter_);
  // Image data encoded anew is never interlaced; data written as it was read keeps its method.
  out.push_back(owner_->saving_raw_ ? interlace_ : 0);
  data_ = out;
  return WriteChunk(stream, out);
}

// Spreads the grey levels evenly over 0 to 255 and passes them through the gamma table. It runs
// when pixels are decoded or created, not when the header is read, because a gAMA chunk follows
// the header.
void TChunkIHDR::PrepareGreyPalette() {
  if (color_type_ != 0 && color_type_ != 4) return;
  const int entries = color_type_ == 4 || bit_depth_ >= 8 ? 256 : (1 << bit_depth_);
  const auto& gamma = owner_->gamma_table_;
  for (int n = 0; n < entries; ++n) {
    // With 16 entries, level 5 becomes 5 * 255 / 15 = 85 before the gamma. There are at least two
    // entries, so the divisor is never 0.
    const std::uint8_t v = gamma[static_cast<std::size_t>(n * 255 / (entries - 1))];
    bitmap_info_.colors[static_cast<std::size_t>(n)] = {v, v, v, 0};
  }
}

// make_unique fills with zeros, so a new picture starts with zero samples and, where it has an
// alpha plane, fully transparent. The extra buffer exists at 16 bits only and has the size of the
// rows.
void TChunkIHDR::AllocateOwnBuffers() {
  own_rows_ = std::make_unique<std::uint8_t[]>(rows_size_);
  rows_ = own_rows_.get();
  if (alpha_size_ > 0) {
    own_alpha_ = std::make_unique<std::uint8_t[]>(alpha_size_);
    alpha_ = own_alpha_.get();
  }
  if (bit_depth_ == 16) {
    own_extra_ = std::make_unique<std::uint8_t[]>(rows_size_);
    extra_ = own_extra_.get();
  }
}

// Drops the canvas context, the bitmap and all pixel memory, and gives up the reference to shared
// data. With may_throw a failed release raises an error; without it the text goes to the log.
void TChunkIHDR::FreeImageData(bool may_throw) {
  // The canvas only borrows the context, so it has to let go before the context is deleted.
  if (owner_ != nullptr && owner_->canvas_.HandleAllocated() && dc_) owner_->canvas_.SetHandle(nullptr);
  if (dc_) {
    // GDI does not delete a bitmap that is still selected, so the earlier object goes back first,
    // then the context and the bitmap are freed.
    if (old_bitmap_ != nullptr) SelectObject(dc_.get(), old_bitmap_);
    old_bitmap_ = nullptr;
    dc_.reset();
  }
  bitmap_.reset();
  pixels_in_memory_ = true;
  pending_alpha_.reset();
  rows_ = alpha_ = extra_ = nullptr;
  own_rows_.reset();
  own_alpha_.reset();
  own_extra_.reset();
  if (shared_ != nullptr) {
    TPngImageData* data = shared_;
    if (!TPngImageDataList::Instance().Release(shared_)) {
      shared_ = nullptr;
      const std::string text = std::string(kPngLibraryVersion) + " " + png_messages::kRefCount;
      if (may_throw) throw EPNGOutMemory(text);
      WriteLog(text);
    }
    (void)data;
  }
}

// Decodes if that is still to be done, then brings in what was drawn on the canvas. While a canvas
// bitmap exists each call converts the whole picture, so loops should fetch the pointer once. The
// result can be null, and it goes stale when the buffers are replaced.
std::uint8_t* TChunkIHDR::Rows() {
  DecodeOnFirstUse();
  SyncFromBitmap();
  return rows_;
}
// Needs no synchronisation with the bitmap, because drawing on the canvas is copied back into the
// colour rows only.
std::uint8_t* TChunkIHDR::Alpha() {
  DecodeOnFirstUse();
  return alpha_;
}
std::uint8_t* TChunkIHDR::Extra() {
  DecodeOnFirstUse();
  return extra_;
}

// Fills the pixel pointers from the shared data. Set rows mean that this has already happened, and
// without shared data there is nothing to decode. Pictures that share the data use the same
// buffers, so only the caller that obtains the stream runs the decoder.
void TChunkIHDR::DecodeOnFirstUse() {
  if (shared_ == nullptr || rows_ != nullptr) return;
  TPngImageData* data = shared_;
  const bool took = data->TakeStream();
  bool decoded = false;
  struct TReturn {
    TPngImageData* data;
    bool took;
    bool* used;
    ~TReturn() {
      // Hands the stream back on every way out, exceptions included, and reports whether the
      // decoder has run on it.
      if (took) data->ReturnStream(*used);
    }
  } give_back{data, took, &decoded};

  rows_ = data->AcquireBuffer(TPngImageData::bufPixels, rows_size_);
  std::uint8_t* shared_alpha = nullptr;
  if (alpha_size_ > 0) {
    shared_alpha = data->AcquireBuffer(TPngImageData::bufAlpha, alpha_size_);
    if (pending_alpha_) {
      // This picture was copied from one with an alpha plane of its own, so it keeps that copy.
      // The decoder below still writes to the shared plane, which others may use.
      own_alpha_ = std::move(pending_alpha_);
      alpha_ = own_alpha_.get();
    } else {
      alpha_ = shared_alpha;
    }
  }
  if (bit_depth_ == 16) extra_ = data->AcquireBuffer(TPngImageData::bufExtra, rows_size_);
  // The palette belongs to this header and not to the shared data, so it is prepared even when the
  // pixels were already decoded.
  PrepareGreyPalette();
  if (!took) return;
  if (rows_ == nullptr || (alpha_size_ > 0 && shared_alpha == nullptr)) return;
  const std::span<const std::uint8_t> kept = data->StreamBytes();
  TPngPixels out{rows_, row_size_, shared_alpha, extra_, owner_->gamma_table_.data()};
  std::string message;
  const TPngDecodeResult result =
      DecodePngImageData(Format(), kept, idat_ != nullptr ? idat_->first_length_ : 0, out, &message);
  // Set before any error is raised, so the stream counts as used. As the rows are set too, a later
  // call neither decodes nor raises again.
  decoded = true;
  // Without strict checks a damaged picture is shown with whatever the decoder managed to write.
  if (result == TPngDecodeResult::Ok || !PngStrictChecks()) return;
  switch (result) {
    case TPngDecodeResult::BadCrc: RaisePngError<EPngInvalidCRC>(png_messages::kInvalidCRC);
    case TPngDecodeResult::MissingIdat:
    case TPngDecodeResult::Truncated: RaisePngError<EPNGMissingMultipleIDAT>(png_messages::kMissingMultipleIDAT);
    case TPngDecodeResult::BadFilter:
      RaisePngError<EPNGZLIBError>(std::string(png_messages::kZLIBError) + "invalid filter type");
    default: RaisePngError<EPNGZLIBError>(std::string(png_messages::kZLIBError) + message);
  }
}

// Copies the format and then takes the cheapest way to the pixels: a further reference to shared
// data, turning the source's own buffers into shared ones, or a plain copy.
void TChunkIHDR::Assign(TChunk* source) {
  auto* from = dynamic_cast<TChunkIHDR*>(source);
  if (from == nullptr) RaisePngError<EPngError>(png_messages::kCannotAssignChunk);
  FreeImageData(true);
  data_ = from->data_;
  compression_ = from->compression_;
  filter_ = from->filter_;
  // SetFormat keeps the colours it finds, so they are in place before it runs; the complete
  // structure is copied afterwards.
  bitmap_info_.colors = from->bitmap_info_.colors;
  SetFormat(from->width_, from->height_, from->bit_depth_, from->color_type_, from->interlace_);
  bitmap_info_ = from->bitmap_info_;
  pixels_in_memory_ = true;

  auto& list = TPngImageDataList::Instance();
  if (from->shared_ != nullptr) {
    // No pixels are copied or decoded here. Each picture gets private memory only when its canvas
    // is used or it is resized.
    list.AddRef(from->shared_);
    shared_ = from->shared_;
    // The source uses shared pixels with an alpha plane of its own. That plane is copied and held
    // back until this picture fetches its buffers in DecodeOnFirstUse.
    if (from->own_alpha_ && from->alpha_ == from->own_alpha_.get()) {
      pending_alpha_ = std::make_unique<std::uint8_t[]>(alpha_size_);
      std::memcpy(pending_alpha_.get(), from->alpha_, alpha_size_);
    }
    return;
  }
  // Drawings on the source's canvas must reach its rows before they are shared or copied.
  from->SyncFromBitmap();
  if (from->rows_ == nullptr) return;
  // A source with a canvas context keeps private rows, because SyncFromBitmap writes into them and
  // would otherwise change every picture that shares them.
  if (!from->dc_) {
    std::vector<std::uint8_t> format = from->FieldBytes();
    const auto* info = reinterpret_cast<const std::uint8_t*>(&from->bitmap_info_);
    // Includes the palette, so that equal indices with different colours can be told apart.
    format.insert(format.end(), info, info + sizeof(TPngBitmapInfo));
    TPngImageDataList::TPixelSource src;
    src.format = std::move(format);
    src.pixels = &from->own_rows_;
    src.pixels_size = from->rows_size_;
    src.alpha = &from->own_alpha_;
    src.alpha_size = from->alpha_size_;
    src.extra = &from->own_extra_;
    src.extra_size = from->rows_size_;
    if (from->own_rows_ && from->rows_ == from->own_rows_.get()) {
      TPngImageData* data = list.AcquireByPixels(src);
      if (data != nullptr) {
        // From here on the source, too, reads from the shared buffers; its pointers are moved over
        // to them.
        from->shared_ = data;
        from->rows_ = data->Buffer(TPngImageData::bufPixels);
        if (from->alpha_size_ > 0) from->alpha_ = data->Buffer(TPngImageData::bufAlpha);
        if (from->bit_depth_ == 16) from->extra_ = data->Buffer(TPngImageData::bufExtra);
        shared_ = data;
        return;
      }
    }
  }
  // No sharing: a copy of its own.
  AllocateOwnBuffers();
  std::memcpy(rows_, from->rows_, rows_size_);
  if (alpha_ && from->alpha_) std::memcpy(alpha_, from->alpha_, alpha_size_);
  if (extra_ && from->extra_) std::memcpy(extra_, from->extra_, rows_size_);
}

// Returns the context for drawing on the picture, creating it on first use. It shows a 32-bit copy
// of the pixels, and SyncFromBitmap carries changes back. The result is null when no bitmap can be
// created.
HDC TChunkIHDR::CanvasDC() {
  DecodeOnFirstUse();
  if (dc_) return dc_.get();
  // Copy on write: private rows, alpha and extra data first.
  if (shared_ != nullptr || rows_ == nullptr) {
    // The new buffers are built in local variables first: the current pointers may lead into the
    // shared data, and a failed allocation leaves the picture as it was.
    auto rows = std::make_unique<std::uint8_t[]>(rows_size_);
    if (rows_ != nullptr) std::memcpy(rows.get(), rows_, rows_size_);
    std::unique_ptr<std::uint8_t[]> alpha, extra;
    if (alpha_size_ > 0) {
      alpha = std::make_unique<std::uint8_t[]>(alpha_size_);
      if (alpha_ != nullptr) std::memcpy(alpha.get(), alpha_, alpha_size_);
    }
    if (bit_depth_ == 16) {
      extra = std::make_unique<std::uint8_t[]>(rows_size_);
      if (extra_ != nullptr) std::memcpy(extra.get(), extra_, rows_size_);
    }
    // Only after the copies are complete, since the release may free the memory they were read
    // from.
    if (shared_ != nullptr) TPngImageDataList::Instance().Release(shared_);
    own_rows_ = std::move(rows);
    own_alpha_ = std::move(alpha);
    own_extra_ = std::move(extra);
    rows_ = own_rows_.get();
    alpha_ = own_alpha_.get();
    extra_ = own_extra_.get();
  }
  void* bits = nullptr;
  bitmap_.reset(CreateBitmap32(static_cast<int>(width_), static_cast<int>(height_), &bits));
  if (!bitmap_) return nullptr;
  TSurfacePtr surface = GetBitmapSurface(bitmap_.get());
  std::vector<std::uint32_t> line(width_);
  for (std::uint32_t y = 0; y < height_; ++y) {
    // Alpha is left out, so the canvas shows the plain, opaque colours. This call reads rows_
    // directly, so it causes no further decoding or synchronisation.
    owner_->SourceRowToBgra(static_cast<int>(y), 0, static_cast<int>(width_), surface->Row(static_cast<int>(y)), false,
                            false, false);
  }
  dc_.reset(CreateCompatibleDC(nullptr));
  old_bitmap_ = SelectObject(dc_.get(), bitmap_.get());
  pixels_in_memory_ = false;
  return dc_.get();
}

// Converts the canvas bitmap back into the stored row format. The top byte of each bitmap pixel is
// ignored, and the alpha plane and the extra data stay as they are.
void TChunkIHDR::SyncFromBitmap() {
  if (!bitmap_ || rows_ == nullptr) return;
  TSurfacePtr surface = GetBitmapSurface(bitmap_.get());
  if (!surface) return;
  const int bit_count = bitmap_info_.biBitCount;
  std::unordered_map<std::uint32_t, std::uint8_t> nearest;
  // At least one entry is considered, so a search always yields a valid index.
  const int entries = has_palette_ ? static_cast<int>(std::max<std::uint32_t>(std::uint32_t{bitmap_info_.biClrUsed}, 1)) : 0;
  // Finds the palette colour with the smallest squared distance and remembers it, since pictures
  // repeat colours. In a palette of black and white, a grey of 100 is 30000 from black and 72075
  // from white and becomes black. On a tie the lower index wins.
  auto index_of = [&](std::uint32_t bgr) -> std::uint8_t {
    const auto it = nearest.find(bgr);
    if (it != nearest.end()) return it->second;
    int best = 0;
    long best_d = std::numeric_limits<long>::max();
    for (int i = 0; i < entries && i < 256; ++i) {
      const auto& c = bitmap_info_.colors[static_cast<std::size_t>(i)];
      const long db = static_cast<long>(c[0]) - static_cast<long>(bgr & 0xFF);
      const long dg = static_cast<long>(c[1]) - static_cast<long>((bgr >> 8) & 0xFF);
      const long dr = static_cast<long>(c[2]) - static_cast<long>((bgr >> 16) & 0xFF);
      const long d = db * db + dg * dg + dr * dr;
      if (d < best_d) {
        best_d = d;
        best = i;
      }
    }
    nearest.emplace(bgr, static_cast<std::uint8_t>(best));
    return static_cast<std::uint8_t>(best);
  };
  for (std::uint32_t y = 0; y < height_; ++y) {
    const std::uint32_t* src = surface->Row(static_cast<int>(y));
    std::uint8_t* row = rows_ + static_cast<std::size_t>(height_ - 1 - y) * row_size_;
    for (std::uint32_t x = 0; x < width_; ++x) {
      const std::uint32_t bgr = src[x] & 0xFFFFFF;
      if (bit_count == 24) {
        row[3 * x] = static_cast<std::uint8_t>(bgr);
        row[3 * x + 1] = static_cast<std::uint8_t>(bgr >> 8);
        row[3 * x + 2] = static_cast<std::uint8_t>(bgr >> 16);
      } else {
        const std::uint8_t v = index_of(bgr);
        if (bit_count == 8) {
          row[x] = v;
        } else if (bit_count == 4) {
          // An even x uses the high half of the byte, an odd x the low half: x = 5 is the low half
          // of byte 2. The other half is preserved.
          const int shift = (x & 1) ? 0 : 4;
          row[x >> 1] = static_cast<std::uint8_t>((row[x >> 1] & ~(0xF << shift)) | ((v & 0xF) << shift));
        } else {
          // The leftmost pixel is the highest bit: x = 10 is mask 0x20 in byte 1.
          const std::uint8_t mask = static_cast<std::uint8_t>(0x80 >> (x & 7));
          row[x >> 3] = static_cast<std::uint8_t>(v ? row[x >> 3] | mask : row[x >> 3] & ~mask);
        }
      }
    }
  }
}

// TChunkIDAT

TChunkIDAT::~TChunkIDAT() {
  if (header_ != nullptr) header_->idat_ = nullptr;
}

// Copies no pixels; those come with the header's Assign. TPngImage::Assign links the two copied
// chunks once both exist.
void TChunkIDAT::Assign(TChunk* source) {
  auto* from = dynamic_cast<TChunkIDAT*>(source);
  if (from == nullptr) RaisePngError<EPngError>(png_messages::kCannotAssignChunk);
  data_ = from->data_;
  first_length_ = from->first_length_;
}

// Gathers the image data without decoding it and hands it to the header as shared data. A first
// chunk of 100 bytes followed by one of 50 gives a run of 104 + 62 = 166 bytes, because the length
// and name of the first chunk have already been read.
bool TChunkIDAT::LoadFromStream(TStream& stream, const std::string& name, std::uint32_t size) {
  name_ = name;
  // The run: this chunk's data and CRC, then every IDAT chunk that directly follows (length,
  // name, data, CRC), kept as it is; the CRCs are tested when the data is decoded.
  std::vector<std::uint8_t> run(static_cast<std::size_t>(size) + 4);
  if (!ReadExact(stream, run.data(), run.size())) return false;
  for (;;) {
    std::uint8_t head[8];
    // Remembered so that a chunk which does not continue the run can be handed back unread to the
    // load loop.
    const std::int64_t at = stream.GetPosition();
    if (!ReadExact(stream, head, 8)) {
      stream.SetPosition(at);
      break;
    }
    const std::uint32_t length = BE32(head);
    // The length is checked before the run grows, so a wrong value in the file cannot cause a huge
    // allocation.
    if (std::memcmp(head + 4, "IDAT", 4) != 0 || length > kMaxChunkLength ||
        static_cast<std::int64_t>(length) + 4 > Remaining(stream)) {
      stream.SetPosition(at);
      break;
    }
    const std::size_t start = run.size();
    run.resize(start + 8 + length + 4);
    std::memcpy(run.data() + start, head, 8);
    if (!ReadExact(stream, run.data() + start + 8, length + 4)) return false;
  }
  // The length of the first chunk is missing from the run, yet both the decoder and an unchanged
  // save need it.
  first_length_ = size;
  TChunkIHDR* header = owner_->Header();
  if (header != nullptr) {
    if (header->shared_ != nullptr) TPngImageDataList::Instance().Release(header->shared_);
    header->own_rows_.reset();
    header->own_alpha_.reset();
    header->own_extra_.reset();
    // Null rows together with shared data are the sign for DecodeOnFirstUse that decoding is still
    // due.
    header->rows_ = header->alpha_ = header->extra_ = nullptr;
    // Uses the header fields, so the IHDR chunk must have been read completely; the load loop
    // insists on it coming first.
    header->shared_ = TPngImageDataList::Instance().AcquireByStream(header->FieldBytes(), std::move(run));
    header->idat_ = this;
    header_ = header;
  }
  return true;
}

// Writes either the kept run as it is or newly encoded pixels. The choice is made once in
// TPngImage::SaveToStream, so that the header chunk states the matching interlace method.
bool TChunkIDAT::SaveToStream(TStream& stream) {
  TChunkIHDR* header = owner_->Header();
  if (header == nullptr) return WriteChunk(stream, data_);
  if (owner_->saving_raw_ && header->shared_ != nullptr) {
    // As read: the first chunk's length and name, then the kept run (CRCs included).
    std::vector<std::uint8_t> head;
    PutBE32(head, first_length_);
    head.insert(head.end(), {'I', 'D', 'A', 'T'});
    stream.WriteBuffer(head);
    stream.WriteBuffer(header->shared_->StreamBytes());
    return true;
  }
  std::uint8_t* rows = header->Rows();
  std::unique_ptr<std::uint8_t[]> blank;
  if (rows == nullptr) {
    // A picture without pixel memory is saved as zeros, so the file still contains valid image
    // data.
    blank = std::make_unique<std::uint8_t[]>(header->rows_size_);
    rows = blank.get();
  }
  TPngFormat format = header->Format();
  // Must agree with the 0 that TChunkIHDR::SaveToStream writes when the data is encoded anew.
  format.interlace = 0;
  const TPngPixels in{rows, header->row_size_, header->Alpha(), header->Extra(), owner_->inverse_gamma_.data()};
  const std::vector<std::uint8_t> encoded = EncodePngImageData(format, in, owner_->filters_, owner_->compression_level_);
  const std::size_t max_size = owner_->max_idat_size_;
  std::size_t pos = 0;
  // Splits the data into chunks of at most max_idat_size_ bytes, which must be above 0 for the
  // loop to advance. With 8192, 20000 bytes become 8192, 8192 and 3616. Testing at the end
  // guarantees at least one IDAT chunk.
  do {
    const std::size_t part = std::min(max_size, encoded.size() - pos);
    WriteChunk(stream, std::span<const std::uint8_t>(encoded).subspan(pos, part));
    pos += part;
  } while (pos < encoded.size());
  return true;
}

// TChunkPLTE

void TChunkPLTE::Assign(TChunk* source) {
  TChunk::Assign(source);
  count_ = static_cast<TChunkPLTE*>(source)->count_;
}

bool TChunkPLTE::LoadFromStream(TStream& stream, const std::string& name, std::uint32_t size) {
  name_ = name;
  if (!ReadDataAndCrc(stream, name, size)) return false;
  // Three bytes make an entry. An incomplete last one is ignored and anything past 256 entries is
  // cut off.
  count_ = static_cast<int>(std::min<std::size_t>(data_.size() / 3, 256));
  TChunkIHDR* header = owner_->Header();
  // Only palette pictures take their colours from here. For other types the PNG palette is just a
  // suggestion and stays in data_.
  if (header != nullptr && header->color_type_ == 3) {
    const auto& g = owner_->gamma_table_;
    for (int i = 0; i < count_; ++i) {
      const std::uint8_t* c = data_.data() + 3 * i;
      // The file has red, green, blue and the header's table blue, green, red. The gamma is
      // applied now, so a gAMA chunk has to come before the palette.
      header->bitmap_info_.colors[static_cast<std::size_t>(i)] = {g[c[2]], g[c[1]], g[c[0]], 0};
    }
  }
  return true;
}

// Reverses the load: the header's colours go back through the inverse gamma and into the file's
// byte order, so changes made to the table are saved.
bool TChunkPLTE::SaveToStream(TStream& stream) {
  TChunkIHDR* header = owner_->Header();
  if (header == nullptr) return WriteChunk(stream, data_);
  const auto& inv = owner_->inverse_gamma_;
  std::vector<std::uint8_t> out;
  for (int i = 0; i < count_; ++i) {
    const auto& c = header->bitmap_info_.colors[static_cast<std::size_t>(i)];
    out.push_back(inv[c[2]]);
    out.push_back(inv[c[1]]);
    out.push_back(inv[c[0]]);
  }
  data_ = out;
  return WriteChunk(stream, out);
}

// Returns the colour after gamma correction. An index outside the palette or a picture without a
// header raises an error.
TColor TChunkPLTE::Item(int index) const {
  TChunkIHDR* header = owner_->Header();
  if (index < 0 || index >= count_ || header == nullptr) RaisePngError<EPngError>(png_messages::kNoSuchPalette);
  return ColorOf(header->bitmap_info_.colors[static_cast<std::size_t>(index)]);
}

// TChunkgAMA

void TChunkgAMA::Assign(TChunk* source) {
  TChunk::Assign(source);
  gamma_ = static_cast<TChunkgAMA*>(source)->gamma_;
}

// Builds the gamma tables at once, because the palette and the image data that follow are
// converted with them.
bool TChunkgAMA::LoadFromStream(TStream& stream, const std::string& name, std::uint32_t size) {
  name_ = name;
  if (!ReadDataAndCrc(stream, name, size)) return false;
  if (data_.size() >= 4) {
    gamma_ = BE32(data_.data());
    // A gamma of 0 (or one read as negative) means nothing; the table stays as it is.
    if (gamma_ > 0 && gamma_ <= kMaxChunkLength) owner_->BuildGamma(gamma_);
  }
  return true;
}

bool TChunkgAMA::SaveToStream(TStream& stream) {
  std::vector<std::uint8_t> out;
  PutBE32(out, gamma_);
  data_ = out;
  return WriteChunk(stream, out);
}

// TChunktRNS

void TChunktRNS::Assign(TChunk* source) {
  TChunk::Assign(source);
  auto* from = static_cast<TChunktRNS*>(source);
  bit_transparency_ = from->bit_transparency_;
  palette_alpha_ = from->palette_alpha_;
  palette_count_ = from->palette_count_;
}

// Decides whether the transparency can be drawn as one transparent colour. Outside palette
// pictures a tRNS chunk names a single colour, so the answer is yes.
void TChunktRNS::UpdateBitTransparency() {
  TChunkIHDR* header = owner_->Header();
  if (header == nullptr) return;
  if (header->color_type_ != 3) {
    bit_transparency_ = true;
    return;
  }
  int not_opaque = 0;
  bool all_clear = true;
  for (int i = 0; i < 256; ++i) {
    if (palette_alpha_[static_cast<std::size_t>(i)] != 255) {
      // Alphas of 255, 0, 255 give a transparent colour. Two zeros, or a single 128, need
      // per-pixel alpha, and a fully opaque table also ends up as false.
      ++not_opaque;
      all_clear = all_clear && palette_alpha_[static_cast<std::size_t>(i)] == 0;
    }
  }
  // One fully transparent entry is a transparent colour; anything else is per-pixel alpha.
  bit_transparency_ = not_opaque == 1 && all_clear;
}

bool TChunktRNS::LoadFromStream(TStream& stream, const std::string& name, std::uint32_t size) {
  name_ = name;
  if (!ReadDataAndCrc(stream, name, size)) return false;
  // A tRNS chunk may be shorter than the palette; the entries it does not mention are opaque.
  palette_alpha_.fill(255);
  TChunkIHDR* header = owner_->Header();
  if (header != nullptr && header->color_type_ == 3) {
    palette_count_ = static_cast<int>(std::min<std::size_t>(data_.size(), 256));
    std::copy_n(data_.begin(), palette_count_, palette_alpha_.begin());
  }
  UpdateBitTransparency();
  return true;
}

// Writes the table up to the last entry that is not opaque, but no shorter than it was read. With
// three entries read and entry 5 made transparent, six are written.
bool TChunktRNS::SaveToStream(TStream& stream) {
  TChunkIHDR* header = owner_->Header();
  if (header != nullptr && header->color_type_ == 3) {
    int count = 0;
    for (int i = 0; i < 256; ++i) {
      if (palette_alpha_[static_cast<std::size_t>(i)] != 255) count = i + 1;
    }
    count = std::max(count, palette_count_);
    data_.assign(palette_alpha_.begin(), palette_alpha_.begin() + count);
  }
  return WriteChunk(stream, data_);
}

// Gives the colour as it appears in the converted pixels, after gamma, since SourceRowToBgra
// compares it with those. Missing or short data gives 0, the same value as black.
TColor TChunktRNS::TransparentColor() const {
  TChunkIHDR* header = owner_->Header();
  if (header == nullptr) return 0;
  const auto& g = owner_->gamma_table_;
  switch (header->color_type_) {
    case 0:
      if (data_.size() >= 2) {
        const std::uint16_t sample = static_cast<std::uint16_t>((data_[0] << 8) | data_[1]);
        const int depth = header->bit_depth_;
        // Scales the sample to 0 to 255: at depth 4, a 5 becomes 5 * 255 / 15 = 85. At 16 bits the
        // high byte is taken.
        const std::size_t level = depth == 16  ? (sample >> 8)
                                  : depth == 8 ? (sample & 0xFF)
                                               : (sample & ((1 << depth) - 1)) * 255 / ((1 << depth) - 1);
        const std::uint8_t v = g[level];
        return static_cast<TColor>(v | (v << 8) | (v << 16));
      }
      return 0;
    case 2:
      if (data_.size() >= 6) {
        // Each sample takes two bytes with the high one first. A 16-bit picture uses the high
        // bytes, an 8-bit one the low bytes.
        const bool wide = header->bit_depth_ == 16;
        const std::uint8_t r = wide ? data_[0] : data_[1];
        const std::uint8_t gr = wide ? data_[2] : data_[3];
        const std::uint8_t b = wide ? data_[4] : data_[5];
        return static_cast<TColor>(g[r] | (g[gr] << 8) | (g[b] << 16));
      }
      return 0;
    case 3:
      for (int i = 0; i < 256; ++i) {
        // The palette has already been through the gamma table, so it is not applied again here.
        if (palette_alpha_[static_cast<std::size_t>(i)] == 0) return ColorOf(header->bitmap_info_.colors[static_cast<std::size_t>(i)]);
      }
      return 0;
    default: return 0;
  }
}

// Stores the colour in the form the colour type needs. Grey pictures use its red part as the
// level; types with an alpha plane keep their data unchanged.
void TChunktRNS::SetTransparentColor(TColor color) {
  TChunkIHDR* header = owner_->Header();
  if (header == nullptr) return;
  const std::uint8_t r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
  switch (header->color_type_) {
    case 0: data_ = {0, r}; break;
    case 2: data_ = {0, r, 0, g, 0, b}; break;
    case 3:
      for (int i = 0; i < 256; ++i) {
        const auto& c = header->bitmap_info_.colors[static_cast<std::size_t>(i)];
        // Every entry with this colour becomes transparent and all others opaque. If the colour
        // occurs twice in the palette, UpdateBitTransparency reports per-pixel alpha instead of a
        // transparent colour.
        palette_alpha_[static_cast<std::size_t>(i)] = (c[2] == r && c[1] == g && c[0] == b) ? 0 : 255;
      }
      palette_count_ = static_cast<int>(std::min<std::uint32_t>(std::uint32_t{header->bitmap_info_.biClrUsed}, 256));
      break;
    default: break;
  }
  UpdateBitTransparency();
}

// TChunkpHYs, TChunktIME

void TChunkpHYs::Assign(TChunk* source) {
  TChunk::Assign(source);
  auto* from = static_cast<TChunkpHYs*>(source);
  PPUnitX = from->PPUnitX;
  PPUnitY = from->PPUnitY;
  UnitType = from->UnitType;
}

bool TChunkpHYs::LoadFromStream(TStream& stream, const std::string& name, std::uint32_t size) {
  name_ = name;
  if (!ReadDataAndCrc(stream, name, size)) return false;
  // A chunk that is too short leaves the fields as they were and does not end the load.
  if (data_.size() >= 9) {
    PPUnitX = BE32(data_.data());
    PPUnitY = BE32(data_.data() + 4);
    UnitType = data_[8];
  }
  return true;
}

bool TChunkpHYs::SaveToStream(TStream& stream) {
  std::vector<std::uint8_t> out;
  PutBE32(out, PPUnitX);
  PutBE32(out, PPUnitY);
  out.push_back(UnitType);
  data_ = out;
  return WriteChunk(stream, out);
}

void TChunktIME::Assign(TChunk* source) {
  TChunk::Assign(source);
  auto* from = static_cast<TChunktIME*>(source);
  Year = from->Year;
  Month = from->Month;
  Day = from->Day;
  Hour = from->Hour;
  Minute = from->Minute;
  Second = from->Second;
}

// Expects seven bytes, the year taking the first two with the high byte first. Shorter data leaves
// the fields unchanged, and the chunk is kept.
bool TChunktIME::LoadFromStream(TStream& stream, const std::string& name, std::uint32_t size) {
  name_ = name;
  if (!ReadDataAndCrc(stream, name, size)) return false;
  if (data_.size() >= 7) {
    Year = static_cast<std::uint16_t>((data_[0] << 8) | data_[1]);
    Month = data_[2];
    Day = data_[3];
    Hour = data_[4];
    Minute = data_[5];
    Second = data_[6];
  }
  return true;
}

bool TChunktIME::SaveToStream(TStream& stream) {
  data_ = {static_cast<std::uint8_t>(Year >> 8), static_cast<std::uint8_t>(Year), Month, Day, Hour, Minute, Second};
  return WriteChunk(stream, data_);
}

// Text chunks

void TChunktEXt::Assign(TChunk* source) {
  TChunk::Assign(source);
  auto* from = static_cast<TChunktEXt*>(source);
  Keyword = from->Keyword;
  Text = from->Text;
}

bool TChunktEXt::LoadFromStream(TStream& stream, const std::string& name, std::uint32_t size) {
  name_ = name;
  if (!ReadDataAndCrc(stream, name, size)) return false;
  // The first zero byte separates keyword and text. If there is none, everything is keyword and
  // the text is empty.
  const auto zero = std::find(data_.begin(), data_.end(), 0);
  Keyword = Latin1ToUtf8({data_.data(), static_cast<std::size_t>(zero - data_.begin())});
  Text = zero == data_.end() ? std::string() : Latin1ToUtf8({&*zero + 1, static_cast<std::size_t>(data_.end() - zero - 1)});
  return true;
}

// Rebuilds the data from the two strings, which are UTF-8 in memory and Latin-1 in the file.
// Characters outside Latin-1 are saved as question marks.
bool TChunktEXt::SaveToStream(TStream& stream) {
  data_ = Utf8ToLatin1(Keyword);
  data_.push_back(0);
  const auto text = Utf8ToLatin1(Text);
  data_.insert(data_.end(), text.begin(), text.end());
  return WriteChunk(stream, data_);
}

// Differs from tEXt in that the text is compressed. Compressed data that is broken or incomplete
// does not end the load; the text then holds what could be inflated.
bool TChunkzTXt::LoadFromStream(TStream& stream, const std::string& name, std::uint32_t size) {
  name_ = name;
  if (!ReadDataAndCrc(stream, name, size)) return false;
  const auto zero = std::find(data_.begin(), data_.end(), 0);
  Keyword = Latin1ToUtf8({data_.data(), static_cast<std::size_t>(zero - data_.begin())});
  Text.clear();
  // At least the separator and the method byte must be there before the pointer may move past
  // both.
  if (zero == data_.end() || data_.end() - zero < 2) return true;
  // After the keyword: the compression method (0) and the zlib stream.
  const std::uint8_t* in = &*zero + 2;
  const std::size_t in_size = static_cast<std::size_t>(data_.end() - zero - 2);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return true;
  z.next_in = const_cast<Bytef*>(in);
  z.avail_in = static_cast<uInt>(in_size);
  std::vector<std::uint8_t> out;
  std::uint8_t buffer[4096];
  int rc = Z_OK;
  // Ends at the end of the zlib stream, on an error or at the size limit. The limit keeps a small
  // chunk from expanding into unbounded memory.
  while (rc == Z_OK && out.size() < kMaxTextSize) {
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    rc = inflate(&z, Z_NO_FLUSH);
    out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
    if (rc == Z_BUF_ERROR) break;
  }
  inflateEnd(&z);
  // The last buffer may have gone past the limit. The cut is made in Latin-1 bytes, so the UTF-8
  // text can still be up to twice as long.
  if (out.size() > kMaxTextSize) out.resize(kMaxTextSize);
  Text = Latin1ToUtf8(out);
  return true;
}

bool TChunkzTXt::SaveToStream(TStream& stream) {
  data_ = Utf8ToLatin1(Keyword);
  data_.push_back(0);
  // The first zero byte ends the keyword; this second one is the compression method.
  data_.push_back(0);
  const auto text = Utf8ToLatin1(Text);
  // compressBound gives the worst case for the buffer; compress then sets size to the length
  // really used, and only that much is written.
  uLongf size = compressBound(static_cast<uLong>(text.size()));
  std::vector<std::uint8_t> packed(size);
  compress(packed.data(), &size, text.data(), static_cast<uLong>(text.size()));
  data_.insert(data_.end(), packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(size));
  return WriteChunk(stream, data_);
}

// TPNGList

int TPNGList::IndexOfName(const std::string& name) const {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i]->Name() == name) return static_cast<int>(i);
  }
  return -1;
}

// Inserts a chunk at a place the PNG order allows and returns it; the list keeps ownership. The
// load and the copy of a picture use Append instead, which preserves the order they meet.
TChunk* TPNGList::Add(std::unique_ptr<TChunk> chunk) {
  const std::string name = chunk->Name();
  const bool critical = name == "IHDR" || name == "IDAT" || name == "PLTE" || name == "IEND";
  // While a picture is being created its critical chunks must be accepted. Afterwards they are
  // refused, as is a second chunk of the kinds that may occur only once.
  if (!owner_->being_created_) {
    if (critical) RaisePngError<EPngError>(png_messages::kExistentCritical);
    if ((name == "gAMA" || name == "tRNS" || name == "pHYs") && IndexOfName(name) >= 0) {
      RaisePngError<EPngError>(png_messages::kExistentCritical);
    }
    if (IndexOfName("IHDR") < 0 || IndexOfName("IEND") < 0) RaisePngError<EPngError>(png_messages::kInvalidImage);
  }
  std::size_t at = items_.size();
  const int header = IndexOfName("IHDR");
  const int end = IndexOfName("IEND");
  if (name == "IHDR") {
    at = 0;
  } else if (name == "IEND") {
    at = items_.size();
  } else if (name == "gAMA" || name == "pHYs" || name == "PLTE") {
    // Directly behind the header, so a gAMA chunk added later still precedes the palette that is
    // converted with it.
    at = header >= 0 ? static_cast<std::size_t>(header) + 1 : 0;
  } else if (name == "tRNS") {
    // The transparency refers to palette entries and must be known before the image data: in IHDR,
    // IDAT, IEND it goes in front of IDAT.
    const int plte = IndexOfName("PLTE");
    const int idat = IndexOfName("IDAT");
    if (plte >= 0) at = static_cast<std::size_t>(plte) + 1;
    else if (idat >= 0) at = static_cast<std::size_t>(idat);
    else at = header >= 0 ? static_cast<std::size_t>(header) + 1 : 0;
  } else {
    // Other chunks, IDAT and texts among them, go directly before IEND.
    at = end >= 0 ? static_cast<std::size_t>(end) : items_.size();
  }
  TChunk* result = chunk.get();
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), std::move(chunk));
  return result;
}

// Destroys the chunk as well, since the list owns it. A pointer that is not in the list has no
// effect.
void TPNGList::RemoveChunk(TChunk* chunk) {
  for (auto it = items_.begin(); it != items_.end(); ++it) {
    if (it->get() == chunk) {
      items_.erase(it);
      return;
    }
  }
}

void TPNGList::Clear() {
  // IDAT before IHDR, so that neither points at a freed partner.
  while (!items_.empty()) items_.pop_back();
}

// TPngImageCanvas

void TPngImageCanvas::CreateHandle() {
  // Called when the canvas first needs a context. The context stays the property of the header,
  // which takes it away from the canvas again in FreeImageData.
  TChunkIHDR* header = image_->Header();
  if (header == nullptr) RaisePngError<EPNGHeaderNotPresent>(png_messages::kHeaderNotPresent);
  SetHandle(header->CanvasDC());
}

// TPngImage

TPngImage::TPngImage() : canvas_(this), chunks_(this) { ResetGamma(); }

// The chunks are cleared by hand while the other members still exist, because the header's
// destructor looks at the canvas of its owner.
TPngImage::~TPngImage() {
  canvas_.SetHandle(nullptr);
  chunks_.Clear();
}

void TPngImage::ResetGamma() {
  for (int i = 0; i < 256; ++i) {
    gamma_table_[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    inverse_gamma_[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  }
}

// Computes the table for a display gamma of 2.2; the file holds the gamma times 100000. A value of
// 45455 gives nearly the identity, while 100000 gives the exponent 0.4545 and turns 128 into 186.
// The value must not be 0, which the gAMA chunk checks.
void TPngImage::BuildGamma(std::uint32_t gamma) {
  const double exponent = 1.0 / (gamma / 100000.0 * 2.2);
  for (int i = 0; i < 256; ++i) {
    const double v = std::lround(255.0 * std::pow(i / 255.0, exponent));
    const auto value = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
    gamma_table_[static_cast<std::size_t>(i)] = value;
    // When several inputs fall on one value, the highest of them wins. Values that are never
    // reached keep the entry they had.
    inverse_gamma_[value] = static_cast<std::uint8_t>(i);
  }
}

// Returns the picture to its empty state. The gamma is reset as well, so that it does not colour
// the next picture loaded into this object.
void TPngImage::Clear() {
  canvas_.SetHandle(nullptr);
  picture_scale_ = 1;
  chunks_.Clear();
  ResetGamma();
}

TChunkIHDR* TPngImage::Header() const { return chunks_.FirstChunkOfClass<TChunkIHDR>(); }

bool TPngImage::GetEmpty() const { return Header() == nullptr; }
int TPngImage::PixelWidth() const {
  TChunkIHDR* h = Header();
  return h ? static_cast<int>(h->Width()) : 0;
}
int TPngImage::PixelHeight() const {
  TChunkIHDR* h = Header();
  return h ? static_cast<int>(h->Height()) : 0;
}
// Logical size: a picture 200 pixels wide at scale 2 is 100 wide.
int TPngImage::GetWidth() const { return PixelWidth() / picture_scale_; }
int TPngImage::GetHeight() const { return PixelHeight() / picture_scale_; }

// Accepts only a scale that divides both sides evenly. A picture 201 pixels wide refuses 2 and
// stays unchanged.
bool TPngImage::SetPictureScale(int scale) {
  if (scale < 1 || scale > TSurface::kMaxScale || PixelWidth() % scale != 0 || PixelHeight() % scale != 0) return false;
  picture_scale_ = scale;
  Changed(this);
  return true;
}
void TPngImage::SetWidth(int width) { SetSize(width, Height()); }
void TPngImage::SetHeight(int height) { SetSize(Width(), height); }
// New area becomes opaque where there is an alpha plane. ResizeImage sets the scale back to 1, so
// the new size is in pixels.
void TPngImage::SetSize(int width, int height) {
  if (width == Width() && height == Height()) return;
  ResizeImage(width, height, 255);
}

// An alpha plane takes precedence over a tRNS chunk. Only for palette pictures does the content of
// that chunk decide between one transparent colour and per-pixel alpha.
TPngTransparencyKind TPngImage::TransparencyKind() const {
  TChunkIHDR* h = Header();
  if (h == nullptr) return ptmNone;
  if (PngHasAlphaPlane(h->ColorType())) return ptmPartial;
  const TChunktRNS* trns = chunks_.FirstChunkOfClass<TChunktRNS>();
  if (trns == nullptr) return ptmNone;
  if (h->ColorType() != 3) return ptmBit;
  return trns->BitTransparency() ? ptmBit : ptmPartial;
}

TColor TPngImage::TransparentKeyColor() const {
  const TChunktRNS* trns = chunks_.FirstChunkOfClass<TChunktRNS>();
  return trns ? trns->TransparentColor() : 0;
}

// Builds a complete set of chunks with zeroed pixels. The arguments are checked before Clear, so a
// refused call leaves the old picture intact.
void TPngImage::CreateEmptyImage(int color_type, int bit_depth, int width, int height) {
  if (!PngColorDepthValid(color_type, bit_depth) || !PictureSizeAllowed(width, height)) {
    RaisePngError<EPNGInvalidSpec>(png_messages::kInvalidSpec);
  }
  // The row code knows 1, 4, 8 and 24 bits per pixel, so a new 2-bit picture is created with 4
  // bits.
  if (bit_depth == 2) bit_depth = 4;
  Clear();
  // Lets the list accept critical chunks. The guard takes the permission back on every way out,
  // also after an exception.
  being_created_ = true;
  struct TDone {
    bool& flag;
    ~TDone() { flag = false; }
  } done{being_created_};
  // IEND can come first because the list sorts: IHDR goes to the front and the later chunks in
  // between.
  chunks_.AddChunk<TChunkIEND>();
  TChunkIHDR* header = chunks_.AddChunk<TChunkIHDR>();
  header->SetFormat(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                    static_cast<std::uint8_t>(bit_depth), static_cast<std::uint8_t>(color_type), 0);
  interlace_method_ = 0;
  if (color_type == 3) {
    TChunkPLTE* plte = chunks_.AddChunk<TChunkPLTE>();
    plte->count_ = 1 << std::min(bit_depth, 8);
  }
  TChunkIDAT* idat = chunks_.AddChunk<TChunkIDAT>();
  header->idat_ = idat;
  idat->header_ = header;
  header->AllocateOwnBuffers();
  header->PrepareGreyPalette();
  Changed(this);
}

void TPngImage::LoadFromBytes(std::span<const std::uint8_t> bytes) {
  TMemoryStream stream;
  if (!bytes.empty()) stream.WriteBuffer(bytes);
  // Writing has moved the position to the end; reading must start at the beginning.
  stream.SetPosition(0);
  LoadFromStream(stream);
}

// Replaces the picture. An invalid signature or header and unknown critical chunks raise errors,
// while a truncated or damaged chunk normally just ends the load and keeps the chunks before it.
// The old picture is gone in either case.
void TPngImage::LoadFromStream(TStream& stream) {
  Clear();
  std::uint8_t signature[8];
  if (!ReadExact(stream, signature, 8) || std::memcmp(signature, kSignature, 8) != 0) {
    RaisePngError<EPNGInvalidFileHeader>(png_messages::kInvalidFileHeader);
  }
  bool first = true;
  bool have_idat = false;
  for (;;) {
    std::uint8_t head[8];
    if (!ReadExact(stream, head, 8)) break;
    const std::uint32_t length = BE32(head);
    const std::string name(reinterpret_cast<const char*>(head + 4), 4);
    if (first && name != "IHDR") RaisePngError<EPNGIHDRNotFirst>(png_messages::kIHDRNotFirst);
    first = false;
    // A length beyond what the stream holds ends the load with what was read.
    if (length > kMaxChunkLength || static_cast<std::int64_t>(length) + 4 > Remaining(stream)) break;
    // Skips the data and the four CRC bytes. Image data that continues after other chunks is
    // passed over, since TChunkIDAT has already collected the contiguous run.
    if (name == "cHRM" || (name == "IDAT" && have_idat)) {
      stream.Seek(static_cast<std::int64_t>(length) + 4, soCurrent);
      continue;
    }
    std::unique_ptr<TChunk> chunk = MakeChunk(this, name);
    const TChunk& made = *chunk;
    // In PNG a capital first letter marks a chunk that a reader must understand. Unknown chunks
    // with a small letter are kept as raw data.
    if (typeid(made) == typeid(TChunk) && std::isupper(static_cast<unsigned char>(name[0]))) {
      RaisePngError<EPNGUnknownCriticalChunk>(png_messages::kUnknownCriticalChunk);
    }
    TChunk* raw = chunk.get();
    // The header must be in the list while later chunks read (they look at it).
    chunks_.Append(std::move(chunk));
    bool ok = false;
    try {
      ok = raw->LoadFromStream(stream, name, length);
    } catch (...) {
      // A half-read chunk must not stay in the list, where a later save or lookup would find it.
      chunks_.RemoveChunk(raw);
      throw;
    }
    if (!ok) {
      chunks_.RemoveChunk(raw);
      break;
    }
    if (name == "IDAT") have_idat = true;
    if (name == "IEND") break;
  }
  Changed(this);
}

void TPngImage::SaveToStream(TStream& stream) {
  TChunkIHDR* header = Header();
  if (header == nullptr) RaisePngError<EPNGHeaderNotPresent>(png_messages::kHeaderNotPresent);
  // Image data never decoded is written as it was read.
  saving_raw_ = header->shared_ != nullptr && header->rows_ == nullptr && !header->pending_alpha_ &&
                header->shared_->HasStream() && header->idat_ != nullptr;
  struct TReset {
    bool& flag;
    ~TReset() { flag = false; }
  } reset{saving_raw_};
  stream.WriteBuffer(kSignature, 8);
  // List order is file order, so the order kept by TPNGList directly determines whether the file
  // is valid.
  for (int i = 0; i < chunks_.Count(); ++i) chunks_.Item(i)->SaveToStream(stream);
}

// Null empties the picture, and another PNG is copied chunk by chunk, usually without copying its
// pixels. A bitmap is converted; everything else is left to the base class.
void TPngImage::Assign(TPersistent* source) {
  if (source == nullptr) {
    Clear();
    Changed(this);
    return;
  }
  if (auto* png = dynamic_cast<TPngImage*>(source)) {
    if (png == this) return;
    Clear();
    filters_ = png->filters_;
    compression_level_ = png->compression_level_;
    max_idat_size_ = png->max_idat_size_;
    interlace_method_ = png->interlace_method_;
    // The copied chunks take over converted values and do not build the table again, yet decoding
    // shared data later still needs it.
    gamma_table_ = png->gamma_table_;
    being_created_ = true;
    struct TDone {
      bool& flag;
      ~TDone() { flag = false; }
    } done{being_created_};
    for (int i = 0; i < png->chunks_.Count(); ++i) {
      TChunk* from = png->chunks_.Item(i);
      std::unique_ptr<TChunk> copy = MakeChunk(this, from->Name());
      TChunk* raw = copy.get();
      chunks_.Append(std::move(copy));
      raw->Assign(from);
    }
    inverse_gamma_ = png->inverse_gamma_;
    picture_scale_ = png->picture_scale_;
    // The links between header and image data are not part of the chunks' Assign and are set here
    // to the new pair, which an unchanged save requires.
    TChunkIHDR* header = Header();
    TChunkIDAT* idat = chunks_.FirstChunkOfClass<TChunkIDAT>();
    if (header != nullptr && idat != nullptr) {
      header->idat_ = idat;
      idat->header_ = header;
    }
    Changed(this);
    return;
  }
  if (auto* bitmap = dynamic_cast<TBitmap*>(source)) {
    AssignBitmap(*bitmap, bitmap->Transparent(), bitmap->Transparent() ? bitmap->TransparentColor() : clNone);
    return;
  }
  TGraphic::Assign(source);
}

void TPngImage::AssignBitmap(TBitmap& bitmap, bool transparent, TColor transparent_color) {
  Clear();
  if (bitmap.Empty()) {
    Changed(this);
    return;
  }
  // Only a 32-bit bitmap whose alpha counts becomes a picture with an alpha plane; all others
  // become 24-bit colour.
  const bool with_alpha = bitmap.PixelFormat() == pf32bit && bitmap.AlphaFormat() != afIgnored;
  // A scaled bitmap becomes a scaled picture with all of its pixels.
  const int width = bitmap.PixelWidth();
  const int height = bitmap.PixelHeight();
  CreateEmptyImage(with_alpha ? 6 : 2, 8, width, height);
  TChunkIHDR* header = Header();
  for (int y = 0; y < height; ++y) {
    const std::uint32_t* src = bitmap.ScanLine(y);
    // Colour rows run from the bottom up and alpha rows from the top down, so the two offsets
    // differ.
    std::uint8_t* row = header->rows_ + static_cast<std::size_t>(height - 1 - y) * header->row_size_;
    std::uint8_t* alpha = header->alpha_ ? header->alpha_ + static_cast<std::size_t>(y) * width : nullptr;
    for (int x = 0; x < width; ++x) {
      std::uint32_t p = src[x];
      const std::uint32_t a = p >> 24;
      std::uint32_t b = p & 0xFF, g = (p >> 8) & 0xFF, r = (p >> 16) & 0xFF;
      // Takes the multiplied alpha out of the colours again, as PNG stores them unmultiplied: a 64
      // at alpha 128 becomes (64 * 255 + 64) / 128 = 128. At 0 there is nothing to divide by and
      // at 255 nothing changes.
      if (with_alpha && a > 0 && a < 255) {
        b = std::min<std::uint32_t>(255, (b * 255 + a / 2) / a);
        g = std::min<std::uint32_t>(255, (g * 255 + a / 2) / a);
        r = std::min<std::uint32_t>(255, (r * 255 + a / 2) / a);
      }
      row[3 * x] = static_cast<std::uint8_t>(b);
      row[3 * x + 1] = static_cast<std::uint8_t>(g);
      row[3 * x + 2] = static_cast<std::uint8_t>(r);
      if (alpha) alpha[x] = static_cast<std::uint8_t>(a);
    }
  }
  if (transparent && !with_alpha) {
    being_created_ = true;
    TChunktRNS* trns = chunks_.AddChunk<TChunktRNS>();
    being_created_ = false;
    trns->SetTransparentColor(ColorToRGB(transparent_color));
  }
  // Has to come after CreateEmptyImage, which clears the picture and sets the scale to 1.
  if (bitmap.Scale() > 1) SetPictureScale(bitmap.Scale());
  Changed(this);
}

// Per-pixel alpha is carried over by drawing into a 32-bit bitmap; other pictures are copied row
// by row and pass on their transparent colour.
void TPngImage::AssignTo(TPersistent* dest) {
  if (auto* png = dynamic_cast<TPngImage*>(dest)) {
    png->Assign(this);
    return;
  }
  auto* bitmap = dynamic_cast<TBitmap*>(dest);
  if (bitmap == nullptr) {
    TGraphic::AssignTo(dest);
    return;
  }
  TChunkIHDR* header = Header();
  if (header == nullptr) {
    bitmap->SetSize(0, 0);
    return;
  }
  const int width = Width();
  const int height = Height();
  // A scaled picture becomes a bitmap of the same scale, with all of its pixels.
  if (TransparencyKind() == ptmPartial) {
    bitmap->SetPixelFormat(pf32bit);
    bitmap->SetAlphaFormat(afDefined);
    bitmap->SetSize(0, 0);
    // The scale is set while the bitmap is empty. The size that follows is logical, so together
    // they give the picture's full number of pixels.
    bitmap->SetScale(picture_scale_);
    bitmap->SetSize(width, height);
    DrawRegion(bitmap->Canvas()->Handle(), 0, 0, width, height, 0, 0, width, height, 255);
    return;
  }
  const int depth = header->BitDepth();
  TPixelFormat format = pf24bit;
  if (depth == 1) format = pf1bit;
  else if (depth == 2 || depth == 4) format = pf4bit;
  else if (header->ColorType() == 3) format = pf8bit;
  bitmap->SetAlphaFormat(afIgnored);
  bitmap->SetPixelFormat(format);
  bitmap->SetSize(0, 0);
  bitmap->SetScale(picture_scale_);
  bitmap->SetSize(width, height);
  // SourceRowToBgra reads the rows as they are, so decoding and taking over canvas drawings have
  // to be triggered here.
  header->Rows();
  for (int y = 0; y < PixelHeight(); ++y) SourceRowToBgra(y, 0, PixelWidth(), bitmap->ScanLine(y), false, false, false);
  if (TransparencyKind() == ptmBit) {
    bitmap->SetTransparentColor(TransparentKeyColor());
    bitmap->SetTransparent(true);
  }
}

// Takes logical coordinates and returns the top left pixel of that place: x = 3 at scale 2 reads
// pixel 6. A point outside gives 0, which cannot be told from black.
TColor TPngImage::PixelAt(int x, int y) {
  TChunkIHDR* h = Header();
  if (h == nullptr || x < 0 || y < 0 || x >= Width() || y >= Height()) return 0;
  const std::uint8_t* rows = h->Rows();
  if (rows == nullptr) return 0;
  x *= picture_scale_;
  y *= picture_scale_;
  const std::uint8_t* row = rows + static_cast<std::size_t>(PixelHeight() - 1 - y) * h->RowSize();
  switch (h->BitmapInfo().biBitCount) {
    case 24: return static_cast<TColor>(row[3 * x + 2] | (row[3 * x + 1] << 8) | (row[3 * x] << 16));
    default: {
      if (h->ColorType() == 4) return static_cast<TColor>(row[x] | (row[x] << 8) | (row[x] << 16));
      std::uint8_t index;
      const int bits = h->BitmapInfo().biBitCount;
      if (bits == 1) index = (row[x >> 3] >> (7 - (x & 7))) & 1;
      else if (bits == 4) index = (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
      else index = row[x];
      return ColorOf(h->BitmapInfo().colors[index]);
    }
  }
}

// Changes the canvas size without stretching: the common top left part is kept, and new area gets
// zero samples and alpha_fill. A size with a zero side empties the picture.
void TPngImage::ResizeImage(int width, int height, BYTE alpha_fill) {
  if (width < 0 || height < 0) RaisePngError<EPNGInvalidNewSize>(png_messages::kInvalidNewSize);
  picture_scale_ = 1;
  TChunkIHDR* h = Header();
  if (h == nullptr) RaisePngError<EPNGHeaderNotPresent>(png_messages::kHeaderNotPresent);
  if (width == 0 || height == 0) {
    Clear();
    Changed(this);
    return;
  }
  if (!PictureSizeAllowed(width, height)) RaisePngError<EPNGInvalidNewSize>(png_messages::kInvalidNewSize);
  // Makes sure that the old pointers taken below lead to decoded pixels which include drawings on
  // the canvas.
  h->Rows();
  const bool had_dc = static_cast<bool>(h->dc_);
  const std::uint32_t old_w = h->width_, old_h = h->height_;
  const std::size_t old_row_size = h->row_size_;
  const std::uint8_t* old_rows = h->rows_;
  const std::uint8_t* old_alpha = h->alpha_;
  const std::uint8_t* old_extra = h->extra_;
  // The old buffers stay alive until the copy is done.
  auto keep_rows = std::move(h->own_rows_);
  auto keep_alpha = std::move(h->own_alpha_);
  auto keep_extra = std::move(h->own_extra_);
  // Taken out of the header so that FreeImageData does not release the shared pixels while they
  // are still needed as the source of the copy.
  TPngImageData* keep_shared = std::exchange(h->shared_, nullptr);
  h->rows_ = h->alpha_ = h->extra_ = nullptr;
  h->FreeImageData(true);
  h->SetFormat(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), h->bit_depth_, h->color_type_,
               h->interlace_);
  h->AllocateOwnBuffers();
  const std::uint32_t common_w = std::min<std::uint32_t>(old_w, static_cast<std::uint32_t>(width));
  const std::uint32_t common_h = std::min<std::uint32_t>(old_h, static_cast<std::uint32_t>(height));
  // Rounds up to whole bytes: five pixels of 4 bits are 20 bits and need 3 bytes. The old row size
  // is the upper limit, so nothing is read past a row.
  const std::size_t common_bytes =
      std::min((static_cast<std::size_t>(common_w) * h->bitmap_info_.biBitCount + 7) / 8, old_row_size);
  for (std::uint32_t y = 0; y < common_h; ++y) {
    // Rows count from the bottom, so the same line has a different offset in the old and the new
    // buffer.
    const std::size_t from = static_cast<std::size_t>(old_h - 1 - y) * old_row_size;
    const std::size_t to = static_cast<std::size_t>(h->height_ - 1 - y) * h->row_size_;
    if (old_rows) std::memcpy(h->rows_ + to, old_rows + from, common_bytes);
    if (old_extra && h->extra_) std::memcpy(h->extra_ + to, old_extra + from, common_bytes);
  }
  if (h->alpha_) {
    std::memset(h->alpha_, alpha_fill, h->alpha_size_);
    for (std::uint32_t y = 0; y < common_h && old_alpha; ++y) {
      std::memcpy(h->alpha_ + static_cast<std::size_t>(y) * width, old_alpha + static_cast<std::size_t>(y) * old_w,
                  common_w);
    }
  }
  if (keep_shared != nullptr) TPngImageDataList::Instance().Release(keep_shared);
  // Gives a picture that had a canvas context a new one in the new size, filled from the copied
  // rows.
  if (had_dc) h->CanvasDC();
  Changed(this);
}

// Converts part of one row to 32-bit pixels for drawing, copying and the canvas. Coordinates are
// the picture's own pixels, and the caller must keep them inside it. It neither decodes nor
// synchronises, so Rows() has to be called first where that may be pending.
void TPngImage::SourceRowToBgra(int y, int x0, int count, std::uint32_t* out, bool premultiply, bool use_alpha,
                                bool key_transparent) {
  TChunkIHDR* h = Header();
  const std::uint8_t* rows = h->rows_;
  if (rows == nullptr) {
    // A picture without pixels appears transparent when alpha is wanted, otherwise black.
    std::fill(out, out + count, use_alpha ? 0u : 0xFF000000u);
    return;
  }
  const std::uint8_t* row = rows + static_cast<std::size_t>(h->height_ - 1 - static_cast<std::uint32_t>(y)) * h->row_size_;
  const std::uint8_t* alpha = h->alpha_ ? h->alpha_ + static_cast<std::size_t>(y) * h->width_ : nullptr;
  const int bits = h->bitmap_info_.biBitCount;
  const TChunktRNS* trns = h->color_type_ == 3 ? chunks_.FirstChunkOfClass<TChunktRNS>() : nullptr;
  const auto& colors = h->bitmap_info_.colors;
  const std::uint32_t key = key_transparent ? static_cast<std::uint32_t>(TransparentKeyColor()) : 0;
  // TColor has red in the low byte and the pixels have blue there, so the two are swapped:
  // 0x0000FF becomes 0xFF0000.
  const std::uint32_t key_bgr = ((key & 0xFF) << 16) | (key & 0xFF00) | ((key >> 16) & 0xFF);
  for (int i = 0; i < count; ++i) {
    const int x = x0 + i;
    std::uint32_t b, g, r, a = 255;
    if (bits == 24) {
      b = row[3 * x];
      g = row[3 * x + 1];
      r = row[3 * x + 2];
    } else {
      std::uint8_t index;
      if (bits == 1) index = (row[x >> 3] >> (7 - (x & 7))) & 1;
      else if (bits == 4) index = (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
      else index = row[x];
      const auto& c = colors[index];
      b = c[0];
      g = c[1];
      r = c[2];
      if (trns != nullptr) a = trns->PaletteAlpha()[index];
    }
    if (alpha) a = alpha[x];
    // Comes before the test of the transparent colour, so that such a pixel ends up with alpha 0
    // even when the picture's own alpha is ignored.
    if (!use_alpha) a = 255;
    const std::uint32_t bgr = (r << 16) | (g << 8) | b;
    if (key_transparent && bgr == key_bgr) a = 0;
    if (premultiply && a != 255) {
      // Rounded multiplication: 200 at alpha 128 gives (25600 + 127) / 255 = 100. The colour
      // comparison above uses the value before this step.
      b = (b * a + 127) / 255;
      g = (g * a + 127) / 255;
      r = (r * a + 127) / 255;
    }
    out[i] = (a << 24) | (r << 16) | (g << 8) | b;
  }
}

// Stretches the whole picture into the rectangle at full opacity; the source size is logical, as
// DrawRegion expects.
void TPngImage::Draw(TCanvas* canvas, const TRect& rect) {
  if (canvas == nullptr || Empty()) return;
  DrawRegion(canvas->Handle(), rect.Left, rect.Top, rect.Width(), rect.Height(), 0, 0, Width(), Height(), 255);
}

void TPngImage::DrawTransparent(TCanvas* canvas, const TRect& rect, BYTE opacity) {
  if (canvas == nullptr || Empty()) return;
  DrawRegion(canvas->Handle(), rect.Left, rect.Top, rect.Width(), rect.Height(), 0, 0, Width(), Height(), opacity);
}
