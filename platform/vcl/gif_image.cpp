/*
 * Turns the bytes of a GIF into a 32-bit bitmap with alpha and keeps those bytes beside it for
 * saving. The decoder runs giflib over a cursor on the caller's bytes, passes over records until
 * the first image, checks that image's size, codes and colour table, and only then sizes the
 * bitmap and paints it row by row. The picture class decodes into a local bitmap and replaces its
 * own state afterwards, so a load that fails in decoding leaves the earlier picture in place.
 * Drawing uses the decoded bitmap, saving the kept bytes.
 */
#include "platform/vcl/gif_image.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "platform/base/streams.h"
#include "platform/vcl/gif_codes.h"

namespace {

// What a frame may ask of the decoder beyond its pixels. A screen up to a megapixel costs
// little whatever the file; a larger one must be one the file's bytes could paint. An encoder
// writes a clear code when its table is full (every 4,000 codes or so), or at most every few
// dozen codes; a thousand clear codes cost the decoder a millisecond.
constexpr std::uint64_t kFreeScreenPixels = std::uint64_t{1} << 20;
constexpr std::uint64_t kFreeClears = 1024;
constexpr std::uint64_t kPixelsPerClear = 32;

// giflib holds this cursor's address as its UserData, so the cursor must outlive the open file.
// `position` stays at or below the size of `bytes`; ReadBytes relies on that when it subtracts
// them.
struct TReadCursor {
  std::span<const std::uint8_t> bytes;
  std::size_t position = 0;
};

// giflib's read callback. Near the end it hands over what is left (10 bytes when 16 are asked and
// 10 remain), and giflib takes the short count as a failed read.
int ReadBytes(GifFileType* gif, GifByteType* buffer, int count) {
  auto* cursor = static_cast<TReadCursor*>(gif->UserData);
  if (count <= 0) return 0;
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), cursor->bytes.size() - cursor->position);
  if (n > 0) std::memcpy(buffer, cursor->bytes.data() + cursor->position, n);
  cursor->position += n;
  return static_cast<int>(n);
}

// Closes the file on every way out of DecodeGif, exceptions included. A deleter has nobody to
// report to, so the closing error is dropped.
struct TGifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};
using TGifPtr = std::unique_ptr<GifFileType, TGifCloser>;

[[noreturn]] void Fail(const std::string& why) { throw EInvalidGraphic("GIF image is not valid: " + why); }

// GifErrorString answers null for a code it does not know, and a std::string cannot be made from
// null, hence the fallback text.
[[noreturn]] void FailGif(int error) {
  const char* text = GifErrorString(error);
  Fail(text != nullptr ? text : "read error");
}

}  // namespace

// Returns from inside the loop at the first image, so later frames are not read. `out` is
// untouched until the checks have passed, but a row that fails afterwards throws with `out` partly
// painted.
bool DecodeGif(std::span<const std::uint8_t> bytes, TBitmap& out) {
  if (bytes.size() < 6 || std::memcmp(bytes.data(), "GIF", 3) != 0) Fail("no GIF signature");
  TReadCursor cursor{bytes, 0};
  int error = 0;
  // Opening already reads the header and the logical screen, which is why SWidth and SHeight are
  // there to use next.
  TGifPtr gif(DGifOpen(&cursor, ReadBytes, &error));
  if (!gif) FailGif(error);
  int screen_width = gif->SWidth;
  int screen_height = gif->SHeight;
  // Kept across records, because the control block comes before the image it applies to. Without
  // one the value matches no pixel index.
  int transparent_index = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) FailGif(gif->Error);
    if (record == TERMINATE_RECORD_TYPE) Fail("no picture in the file");
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* extension = nullptr;
      if (DGifGetExtension(gif.get(), &code, &extension) == GIF_ERROR) FailGif(gif->Error);
      // The first byte of an extension block is its length and the data starts after it; a control
      // block needs four bytes of data.
      if (code == GRAPHICS_EXT_FUNC_CODE && extension != nullptr && extension[0] >= 4) {
        GraphicsControlBlock control;
        if (DGifExtensionToGCB(extension[0], extension + 1, &control) == GIF_OK) {
          transparent_index = control.TransparentColor;
        }
      }
      // The remaining sub-blocks must be read up to the null that ends them, or the next record
      // type would be taken from the middle of this extension.
      while (extension != nullptr) {
        if (DGifGetExtensionNext(gif.get(), &extension) == GIF_ERROR) FailGif(gif->Error);
      }
      continue;
    }
    if (record != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif.get()) == GIF_ERROR) FailGif(gif->Error);
    const GifImageDesc& frame = gif->Image;
    if (!PictureSizeAllowed(frame.Width, frame.Height)) Fail("frame size out of range");
    // A file may declare no logical screen. It then reaches to the frame's far edges: Left 10 and
    // Width 100 make a screen 110 wide.
    if (screen_width <= 0 || screen_height <= 0) {
      screen_width = frame.Left + frame.Width;
      screen_height = frame.Top + frame.Height;
    }
    if (!PictureSizeAllowed(screen_width, screen_height)) Fail("size out of range");
    // Nothing is allocated for the pixels before the frame's codes are known to fill it at a
    // cost its size bears (giflib has just read the minimum code size before the codes).
    const auto frame_pixels = static_cast<std::uint64_t>(frame.Width) * static_cast<std::uint64_t>(frame.Height);
    const auto screen_pixels = static_cast<std::uint64_t>(screen_width) * static_cast<std::uint64_t>(screen_height);
    // A 640 x 480 frame has 307,200 pixels, so it may hold 1,024 + 9,600 = 10,624 clear codes.
    const std::uint64_t most_clears = kFreeClears + frame_pixels / kPixelsPerClear;
    const TGifFrameCodes codes = WalkGifFrameCodes(bytes, cursor.position - 1, frame_pixels, most_clears);
    if (!codes.SizeValid) Fail("code size out of range");
    // Tested before the pixels: a walk stopped for its clear codes has usually counted too few
    // pixels as well, and would be reported for the wrong reason.
    if (codes.Clears > most_clears) Fail("more clear codes than its frame needs");
    if (codes.Pixels < frame_pixels) Fail("its codes cannot fill its frame");
    if (screen_pixels > std::max(kFreeScreenPixels, GifMostPixelsOfBytes(bytes.size())))
      Fail("a screen larger than its file can paint");
    // The frame's own colour table goes before the one shared by the file.
    const ColorMapObject* colors = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
    if (colors == nullptr) Fail("no colour table");
    out.SetPixelFormat(pf32bit);
    out.SetSize(screen_width, screen_height);
    out.SetAlphaFormat(afDefined);
    // A new 32-bit bitmap is clear already: pixels no frame covers stay transparent.
    std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
    // Interlaced frames store rows 0, 8, 16...; 4, 12...; 2, 6...; 1, 3...
    std::vector<int> order;
    // For 10 rows the order is 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9: each row once.
    if (frame.Interlace) {
      for (const auto& [start, step] : {std::pair{0, 8}, std::pair{4, 8}, std::pair{2, 4}, std::pair{1, 2}}) {
        for (int y = start; y < frame.Height; y += step) order.push_back(y);
      }
    } else {
      for (int y = 0; y < frame.Height; ++y) order.push_back(y);
    }
    bool transparent = false;
    for (int row : order) {
      // Rows come from one running code stream, so a row that falls outside the screen must still
      // be decoded before it is skipped.
      if (DGifGetLine(gif.get(), line.data(), frame.Width) == GIF_ERROR) FailGif(gif->Error);
      const int y = frame.Top + row;
      if (y < 0 || y >= screen_height) continue;
      std::uint32_t* target = out.ScanLine(y);
      for (int x = 0; x < frame.Width; ++x) {
        const int sx = frame.Left + x;
        if (sx < 0 || sx >= screen_width) continue;
        const int index = line[static_cast<std::size_t>(x)];
        // Tested before the table's bounds, so a transparent index past the end of the colour
        // table still counts as transparent.
        if (index == transparent_index) {
          transparent = true;
          continue;
        }
        if (index >= colors->ColorCount) continue;
        const GifColorType& c = colors->Colors[index];
        // Opaque alpha on top, then red, green, blue: 0x12, 0x34, 0x56 give 0xFF123456.
        target[sx] = 0xFF000000u | (static_cast<std::uint32_t>(c.Red) << 16) | (static_cast<std::uint32_t>(c.Green) << 8) |
                     c.Blue;
      }
    }
    // Also true when the frame leaves part of the screen bare, as a frame 90 wide does on a screen
    // of 100, since those pixels stay clear.
    return transparent || frame.Left > 0 || frame.Top > 0 || frame.Width < screen_width || frame.Height < screen_height;
  }
}

TGIFImage::TGIFImage() = default;
TGIFImage::~TGIFImage() { OnChange = nullptr; }

// The size belongs to the file's bytes, which are saved unchanged. The inherited SetSize calls
// this and so throws too.
void TGIFImage::SetWidth(int) { throw EInvalidGraphicOperation("Cannot change the size of a GIF image"); }
void TGIFImage::SetHeight(int) { throw EInvalidGraphicOperation("Cannot change the size of a GIF image"); }

// Changed comes last, so a handler sees bytes, bitmap and transparency that belong together.
void TGIFImage::LoadFromBytes(std::span<const std::uint8_t> bytes) {
  TBitmap decoded;
  const bool transparent = DecodeGif(bytes, decoded);
  data_.assign(bytes.begin(), bytes.end());
  bitmap_.Assign(&decoded);
  transparent_ = transparent;
  Changed(this);
}

void TGIFImage::LoadFromStream(TStream& stream) { LoadFromBytes(stream.ReadRemaining(std::size_t{256} << 20)); }

void TGIFImage::SaveToStream(TStream& stream) {
  if (data_.empty()) throw EInvalidGraphicOperation("Cannot save this GIF image");
  stream.WriteBuffer(data_.data(), static_cast<std::int64_t>(data_.size()));
}

// Copies the file's bytes along with the bitmap, so the copy can be saved and needs no second
// decode.
void TGIFImage::Assign(TPersistent* source) {
  if (auto* other = dynamic_cast<TGIFImage*>(source)) {
    if (other == this) return;
    data_ = other->data_;
    bitmap_.Assign(&other->bitmap_);
    transparent_ = other->transparent_;
    Changed(this);
    return;
  }
  TGraphic::Assign(source);
}

// Lets a bitmap be assigned from a GIF: it takes the composed frame, without the file's bytes.
void TGIFImage::AssignTo(TPersistent* dest) {
  if (auto* bitmap = dynamic_cast<TBitmap*>(dest)) {
    bitmap->Assign(&bitmap_);
    return;
  }
  TGraphic::AssignTo(dest);
}

void TGIFImage::Draw(TCanvas* canvas, const TRect& rect) { canvas->StretchDraw(rect, &bitmap_); }

void TGIFImage::DrawTransparent(TCanvas* canvas, const TRect& rect, BYTE opacity) {
  canvas->Draw(rect.Left, rect.Top, &bitmap_, opacity);
}
