#pragma once
// Pictures: TGraphic, the base of every picture class (bitmap, JPEG, GIF, and the PNG class of
// the skinned controls), and TPicture, the holder of one graphic that controls publish
// (Picture, Glyph, skin pictures), with the registry of picture file formats.
//
// Picture readers parse outside bytes: they check every length against what is there and
// refuse pictures larger than kMaxPicturePixels before they allocate anything for the pixels.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/vcl/graphics.h"

class TStream;

// The largest picture a reader decodes (width x height); larger headers are refused.
constexpr std::int64_t kMaxPicturePixels = std::int64_t{1} << 26;
constexpr int kMaxPictureSide = 65535;
// True when a width and height read from a file are a picture we decode.
bool PictureSizeAllowed(std::int64_t width, std::int64_t height);
// The time a decode of a picture of `pixels` may take: `least`, and `per_megapixel` more for
// each million pixels (rounded up to a millisecond).
std::chrono::milliseconds PictureDecodeTime(std::chrono::milliseconds least, std::chrono::milliseconds per_megapixel,
                                            std::uint64_t pixels);
// What is said of a decode given up there: "past the time a picture of 12.2 megapixels may take
// (3.9 s)".
std::string PastPictureTimeText(std::uint64_t pixels, std::chrono::milliseconds time);

class EInvalidGraphic : public Exception {
 public:
  using Exception::Exception;
};
class EInvalidGraphicOperation : public Exception {
 public:
  using Exception::Exception;
};

struct HPALETTE__;
using HPALETTE = HPALETTE__*;  // palettes are not used: 32-bit pixels everywhere

class TGraphic : public TPersistent {
 public:
  ~TGraphic() override = default;

  // A new empty graphic of the same class (the class library's virtual constructor).
  virtual std::unique_ptr<TGraphic> CreateNew() const = 0;

  bool Empty() const { return GetEmpty(); }
  int Width() const { return GetWidth(); }
  int Height() const { return GetHeight(); }
  bool Transparent() const { return GetTransparent(); }
  virtual bool GetEmpty() const = 0;
  virtual int GetWidth() const = 0;
  virtual int GetHeight() const = 0;
  virtual void SetWidth(int width) = 0;
  virtual void SetHeight(int height) = 0;
  virtual void SetSize(int width, int height);
  virtual bool GetTransparent() const { return transparent_; }
  virtual void SetTransparent(bool transparent);
  virtual bool GetSupportsPartialTransparency() const { return false; }
  // How many of its own pixels the picture holds across and down for each logical pixel: 2 for
  // a picture made for a screen of scale 2 (its Width() and Height() stay logical).
  virtual int PictureScale() const { return 1; }
  // Asks for a picture of at least width x height where the format can give a smaller one of the
  // same look than the whole (a HEIF file's own thumbnail): Width() and Height() then tell what
  // it gives. 0 x 0 asks for the whole picture again. The default always gives the whole.
  virtual void SetSizeWanted(int width, int height) {}
  bool Modified() const { return modified_; }
  void SetModified(bool modified);

  virtual void LoadFromStream(TStream& stream) = 0;
  virtual void SaveToStream(TStream& stream) = 0;
  void LoadFromFile(const std::string& path);
  void SaveToFile(const std::string& path);
  virtual HPALETTE GetPalette() const { return nullptr; }
  virtual void SetPalette(HPALETTE) {}

  TNotifyEvent OnChange;

 protected:
  friend class TCanvas;
  // Draws the picture into the rectangle of the canvas (stretched when the sizes differ).
  virtual void Draw(TCanvas* canvas, const TRect& rect) = 0;
  // The same with a constant opacity (0..255); the default ignores the opacity.
  virtual void DrawTransparent(TCanvas* canvas, const TRect& rect, BYTE opacity) { Draw(canvas, rect); }
  // The picture changed: Modified, OnChange.
  virtual void Changed(TObject* sender);

 private:
  bool transparent_ = false;
  bool modified_ = false;
};

using TGraphicFactory = std::function<std::unique_ptr<TGraphic>()>;

class TPicture : public TPersistent {
 public:
  TPicture();
  ~TPicture() override;
  TPicture(const TPicture&) = delete;
  TPicture& operator=(const TPicture&) = delete;

  // The graphic held (null: none). SetGraphic keeps a copy of the one given.
  TGraphic* Graphic() const { return graphic_.get(); }
  void SetGraphic(TGraphic* graphic);
  // Takes a graphic over.
  void SetGraphic(std::unique_ptr<TGraphic> graphic);
  // The graphic as a bitmap; a picture holding something else (or nothing) is first given a
  // new empty bitmap.
  class TBitmap* Bitmap();
  int Width() const { return graphic_ ? graphic_->Width() : 0; }
  int Height() const { return graphic_ ? graphic_->Height() : 0; }

  // By the extension of the file (a registered format); EInvalidGraphic "Unknown picture file
  // extension (.xyz)" otherwise.
  void LoadFromFile(const std::string& path);
  void SaveToFile(const std::string& path);
  // By the stream's first bytes (a registered format that recognises them); EInvalidGraphic
  // "Unsupported image format" otherwise.
  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream);

  // A picture or a graphic (copied), or null (cleared).
  void Assign(TPersistent* source) override;

  TNotifyEvent OnChange;

  // Picture formats, by file extension (without the dot, ASCII case ignored).
  struct TFileFormat {
    std::string extension;
    std::string description;
    std::type_index graphic_class;
    TGraphicFactory factory;
    // Whether the bytes at the start of a stream are this format's (empty: never asked).
    std::function<bool(const std::uint8_t* data, std::size_t size)> recognizes;
  };
  static void RegisterFileFormat(const std::string& extension, const std::string& description,
                                 std::type_index graphic_class, TGraphicFactory factory,
                                 std::function<bool(const std::uint8_t*, std::size_t)> recognizes = {});
  template <class T>
  static void RegisterFileFormat(const std::string& extension, const std::string& description,
                                 std::function<bool(const std::uint8_t*, std::size_t)> recognizes = {}) {
    RegisterFileFormat(extension, description, typeid(T), [] { return std::make_unique<T>(); },
                       std::move(recognizes));
  }
  // Forgets every format of that graphic class.
  static void UnregisterGraphicClass(std::type_index graphic_class);
  static std::vector<TFileFormat> FileFormats();

 protected:
  void AssignTo(TPersistent* dest) override;
  virtual void Changed(TObject* sender);

 private:
  void Adopt(std::unique_ptr<TGraphic> graphic);
  std::unique_ptr<TGraphic> graphic_;
};
