/*
 * Holds what all pictures share: limits on size and decoding time, change notices, loading and
 * saving, and a registry that leads from a file extension or a stream's first bytes to a factory.
 * TPicture picks a factory there, lets the new graphic load itself and only then adopts it, so a
 * failed load keeps the former graphic. Adopting ties the graphic's OnChange to the picture, so a
 * notice passes from graphic to picture to the picture's own handler. The registry is one list
 * behind a mutex, and lookups work on a copy of it.
 */
#include "platform/vcl/graphic.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/base/files.h"
#include "platform/base/streams.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/gif_image.h"
#include "platform/vcl/heif_image.h"
#include "platform/vcl/jpeg_image.h"

// The sides are bounded before they are multiplied, so the product cannot overflow. 8192 x 8192 is
// exactly the limit of 2^26 pixels and passes; 8193 x 8192 does not.
bool PictureSizeAllowed(std::int64_t width, std::int64_t height) {
  return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
         width * height <= kMaxPicturePixels;
}

// With `least` 1,000 ms and 200 ms per megapixel, 12,200,000 pixels give 1,000 + 2,440 = 3,440 ms.
// Negative times count as zero, and pixels are capped at 2^40 so that the product fits 64 bits for
// rates below 2^24.
std::chrono::milliseconds PictureDecodeTime(std::chrono::milliseconds least, std::chrono::milliseconds per_megapixel,
                                            std::uint64_t pixels) {
  const auto rate = static_cast<std::uint64_t>(std::max<std::int64_t>(per_megapixel.count(), 0));
  const std::uint64_t more = (std::min<std::uint64_t>(pixels, std::uint64_t{1} << 40) * rate + 999999) / 1000000;
  return std::max(least, std::chrono::milliseconds(0)) + std::chrono::milliseconds(static_cast<std::int64_t>(more));
}

std::string PastPictureTimeText(std::uint64_t pixels, std::chrono::milliseconds time) {
  // Cuts to one decimal without rounding: 12,280,000 over 1,000,000 gives "12.2".
  const auto tenths = [](std::uint64_t n, std::uint64_t unit) {
    return std::to_string(n / unit) + "." + std::to_string(n % unit * 10 / unit);
  };
  return "past the time a picture of " + tenths(pixels, 1000000) + " megapixels may take (" +
         tenths(static_cast<std::uint64_t>(std::max<std::int64_t>(time.count(), 0)), 1000) + " s)";
}

// TGraphic

void TGraphic::SetSize(int width, int height) {
  SetWidth(width);
  SetHeight(height);
}

void TGraphic::SetTransparent(bool transparent) {
  if (transparent == transparent_) return;
  transparent_ = transparent;
  Changed(this);
}

// Setting the flag counts as a change and calls OnChange; clearing it is silent.
void TGraphic::SetModified(bool modified) {
  if (modified) {
    Changed(this);
  } else {
    modified_ = false;
  }
}

// The flag is set before the handler runs, so the handler already sees Modified() true. It is
// given this graphic, whatever `sender` was.
void TGraphic::Changed(TObject* sender) {
  modified_ = true;
  if (OnChange) OnChange(this);
}

void TGraphic::LoadFromFile(const std::string& path) {
  TFileStream stream(path, TFileStream::fmOpenRead);
  LoadFromStream(stream);
}

void TGraphic::SaveToFile(const std::string& path) {
  // Written whole or not at all: a picture is small, and is made in memory first.
  TMemoryStream stream;
  // A graphic that cannot be saved, such as a GIF that was never loaded, throws here, before
  // anything is done to `path`.
  SaveToStream(stream);
  WriteFileAtomic(path, stream.Data());
}

// The format registry.

namespace {

// A static inside a function is made on first use, so formats can be registered from other files'
// static initialisers in whatever order those run.
std::mutex& FormatsLock() {
  static std::mutex lock;
  return lock;
}

// Answers the live list, so callers must hold FormatsLock while they use it. The first call fills
// in the built-in formats; their order matters, because LoadFromStream takes the first that
// recognises the bytes.
std::vector<TPicture::TFileFormat>& Formats() {
  static std::vector<TPicture::TFileFormat> formats = [] {
    std::vector<TPicture::TFileFormat> f;
    auto bmp = [](const std::uint8_t* d, std::size_t n) { return n >= 2 && d[0] == 'B' && d[1] == 'M'; };
    f.push_back({"bmp", "Bitmaps", typeid(TBitmap), [] { return std::make_unique<TBitmap>(); }, bmp});
    auto jpeg = [](const std::uint8_t* d, std::size_t n) { return n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF; };
    for (const char* ext : {"jpg", "jpeg", "jpe", "jfif"}) {
      f.push_back({ext, "JPEG Image File", typeid(TJPEGImage), [] { return std::make_unique<TJPEGImage>(); }, jpeg});
    }
    // Comparing four bytes lets both GIF87a and GIF89a through. The length is tested first, as in
    // the other recognisers here, so a short head is not read past its end.
    auto gif = [](const std::uint8_t* d, std::size_t n) { return n >= 6 && std::memcmp(d, "GIF8", 4) == 0; };
    f.push_back({"gif", "GIF Image", typeid(TGIFImage), [] { return std::make_unique<TGIFImage>(); }, gif});
    for (const char* ext : {"heic", "heif"})
      f.push_back({ext, "HEIF Image", typeid(THEIFImage), [] { return std::make_unique<THEIFImage>(); }, IsHeifSignature});
    return f;
  }();
  return formats;
}

}  // namespace

// An extension has one entry: registering ".PNG" replaces "png". The new entry goes to the end, so
// its recogniser is asked after those already listed.
void TPicture::RegisterFileFormat(const std::string& extension, const std::string& description,
                                  std::type_index graphic_class, TGraphicFactory factory,
                                  std::function<bool(const std::uint8_t*, std::size_t)> recognizes) {
  std::lock_guard guard(FormatsLock());
  auto& formats = Formats();
  std::string ext = extension;
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  std::erase_if(formats, [&](const TFileFormat& f) { return SameText(f.extension, ext); });
  formats.push_back({ext, description, graphic_class, std::move(factory), std::move(recognizes)});
}

// One class may own several entries: TJPEGImage takes all four of its extensions with it. Graphics
// already made are not affected.
void TPicture::UnregisterGraphicClass(std::type_index graphic_class) {
  std::lock_guard guard(FormatsLock());
  std::erase_if(Formats(), [&](const TFileFormat& f) { return f.graphic_class == graphic_class; });
}

// A copy, so callers can walk it and run factories without the lock; a factory that registers a
// format would otherwise block on a mutex its own thread holds.
std::vector<TPicture::TFileFormat> TPicture::FileFormats() {
  std::lock_guard guard(FormatsLock());
  return Formats();
}

// TPicture

TPicture::TPicture() = default;

// The graphic is destroyed after this body and its handler points back here, so the picture's
// handler is dropped first.
TPicture::~TPicture() { OnChange = nullptr; }

void TPicture::Changed(TObject* sender) {
  if (OnChange) OnChange(this);
}

// Destroys the former graphic, so pointers got earlier from Graphic() or Bitmap() are no longer
// valid. Sends no notice itself; callers call Changed afterwards.
void TPicture::Adopt(std::unique_ptr<TGraphic> graphic) {
  graphic_ = std::move(graphic);
  if (graphic_) graphic_->OnChange = [this](TObject* sender) { Changed(sender); };
}

// The copy is complete before the old graphic goes, so the picture's own graphic may be passed in.
// It is not yet tied to the picture while it is filled, so Assign's notice is not passed on. Null
// clears the picture.
void TPicture::SetGraphic(TGraphic* graphic) {
  std::unique_ptr<TGraphic> copy;
  if (graphic != nullptr) {
    copy = graphic->CreateNew();
    copy->Assign(graphic);
  }
  Adopt(std::move(copy));
  Changed(this);
}

void TPicture::SetGraphic(std::unique_ptr<TGraphic> graphic) {
  Adopt(std::move(graphic));
  Changed(this);
}

// Asking is not harmless: a picture holding a GIF or JPEG loses it for an empty bitmap, and
// OnChange is called.
TBitmap* TPicture::Bitmap() {
  auto* bitmap = dynamic_cast<TBitmap*>(graphic_.get());
  if (bitmap == nullptr) {
    auto fresh = std::make_unique<TBitmap>();
    bitmap = fresh.get();
    Adopt(std::move(fresh));
    Changed(this);
  }
  return bitmap;
}

void TPicture::LoadFromFile(const std::string& path) {
  std::string ext = ExtractFileExt(path);
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  TGraphicFactory factory;
  for (const TFileFormat& f : FileFormats()) {
    if (SameText(f.extension, ext)) factory = f.factory;
  }
  if (!factory) throw EInvalidGraphic("Unknown picture file extension (." + ext + ")");
  std::unique_ptr<TGraphic> graphic = factory();
  graphic->LoadFromFile(path);
  Adopt(std::move(graphic));
  Changed(this);
}

void TPicture::SaveToFile(const std::string& path) {
  if (graphic_) graphic_->SaveToFile(path);
}

void TPicture::LoadFromStream(TStream& stream) {
  const std::int64_t start = stream.GetPosition();
  std::uint8_t head[16] = {};
  const std::int64_t got = stream.Read(head, sizeof head);
  // The graphic's reader needs the header too, so the stream must be able to go back to where it
  // started, which need not be 0.
  stream.SetPosition(start);
  TGraphicFactory factory;
  for (const TFileFormat& f : FileFormats()) {
    // The recogniser is told how many bytes were really read, so the zeros that pad a short head
    // are not taken for data. A failed read counts as none.
    if (f.recognizes && f.recognizes(head, static_cast<std::size_t>(std::max<std::int64_t>(got, 0)))) {
      factory = f.factory;
      break;
    }
  }
  if (!factory) throw EInvalidGraphic("Unsupported image format");
  std::unique_ptr<TGraphic> graphic = factory();
  graphic->LoadFromStream(stream);
  Adopt(std::move(graphic));
  Changed(this);
}

void TPicture::SaveToStream(TStream& stream) {
  if (graphic_) graphic_->SaveToStream(stream);
}

// A source picture that holds nothing clears this one as well, and a picture assigned to itself is
// left alone without a notice.
void TPicture::Assign(TPersistent* source) {
  if (source == nullptr) {
    Adopt(nullptr);
    Changed(this);
  } else if (auto* picture = dynamic_cast<TPicture*>(source)) {
    if (picture != this) SetGraphic(picture->graphic_.get());
  } else if (auto* graphic = dynamic_cast<TGraphic*>(source)) {
    SetGraphic(graphic);
  } else {
    TPersistent::Assign(source);
  }
}

// Lets a graphic be assigned from a picture by passing on the graphic held; with none held, the
// base class decides.
void TPicture::AssignTo(TPersistent* dest) {
  if (auto* graphic = dynamic_cast<TGraphic*>(dest); graphic != nullptr && graphic_) {
    graphic->Assign(graphic_.get());
    return;
  }
  TPersistent::AssignTo(dest);
}
