#pragma once
// TPngImage: the picture class of PNG files, registered with TPicture for "PNG" ("Portable
// Network Graphics"). It holds the picture as the list of its chunks (header first) and keeps
// the decoded pixels laid out like a bottom-up device-independent bitmap: 1, 4 or 8 bits per
// pixel with a colour table (grey, palette, grey with alpha; 2-bit samples widened to 4 bits,
// 16-bit samples keeping their low byte in the extra data) or 24 bits in B, G, R order, with a
// separate alpha plane (top row first) for colour types 4 and 6.
//
// Pixels are decoded when first needed and shared between equal pictures (png_shared.h). A
// picture that was never decoded is written back with its image data byte for byte.
//
// Broken input: a wrong CRC or broken compressed data end the load (or the decoding) quietly
// with what was read, unless SetPngStrictChecks(true). Chunk lengths are checked against the
// stream, and pictures above kMaxPicturePixels are refused before anything is allocated.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "controls/png_codec.h"
#include "controls/png_errors.h"
#include "platform/gfx/dc.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/graphic.h"

class TPngImage;
class TPngImageData;
class TChunkIDAT;

// BITMAPINFOHEADER and 256 colour entries (B, G, R, 0): 1,064 bytes.
#pragma pack(push, 1)
struct TPngBitmapInfo {
  std::uint32_t biSize = 40;
  std::int32_t biWidth = 0;
  std::int32_t biHeight = 0;
  std::uint16_t biPlanes = 1;
  std::uint16_t biBitCount = 0;
  std::uint32_t biCompression = 0;
  std::uint32_t biSizeImage = 0;
  std::int32_t biXPelsPerMeter = 0;
  std::int32_t biYPelsPerMeter = 0;
  std::uint32_t biClrUsed = 0;
  std::uint32_t biClrImportant = 0;
  std::array<std::array<std::uint8_t, 4>, 256> colors{};
};
#pragma pack(pop)
static_assert(sizeof(TPngBitmapInfo) == 1064);

class TChunk : public TObject {
 public:
  explicit TChunk(TPngImage* owner);
  ~TChunk() override;
  TChunk(const TChunk&) = delete;
  TChunk& operator=(const TChunk&) = delete;

  // The four-character name.
  virtual std::string Name() const { return name_; }
  void SetName(const std::string& name) { name_ = name; }
  // Copies a chunk of the same class (EPngError "The chunks must be compatible ..." otherwise).
  virtual void Assign(TChunk* source);
  // Reads `size` data bytes and the CRC; false ends the load (a wrong CRC, or too few bytes).
  virtual bool LoadFromStream(TStream& stream, const std::string& name, std::uint32_t size);
  // Writes length, name, data and CRC.
  virtual bool SaveToStream(TStream& stream);

  TPngImage* Owner() const { return owner_; }
  std::vector<std::uint8_t>& Data() { return data_; }
  const std::vector<std::uint8_t>& Data() const { return data_; }

 protected:
  // Reads the data and checks the CRC (raising EPngInvalidCRC under strict checks).
  bool ReadDataAndCrc(TStream& stream, const std::string& name, std::uint32_t size);
  bool WriteChunk(TStream& stream, std::span<const std::uint8_t> data);
  std::vector<std::uint8_t> data_;
  TPngImage* owner_;
  std::string name_;
};

class TChunkIEND : public TChunk {
 public:
  using TChunk::TChunk;
  std::string Name() const override { return "IEND"; }
};

class TChunkIHDR : public TChunk {
 public:
  explicit TChunkIHDR(TPngImage* owner);
  ~TChunkIHDR() override;
  std::string Name() const override { return "IHDR"; }
  void Assign(TChunk* source) override;
  bool LoadFromStream(TStream& stream, const std::string& name, std::uint32_t size) override;
  bool SaveToStream(TStream& stream) override;

  std::uint32_t Width() const { return width_; }
  std::uint32_t Height() const { return height_; }
  // The bit depth of the file (2-bit pictures keep 2 here; their rows hold 4-bit samples).
  std::uint8_t BitDepth() const { return bit_depth_; }
  std::uint8_t ColorType() const { return color_type_; }
  std::uint8_t CompressionMethod() const { return compression_; }
  std::uint8_t FilterMethod() const { return filter_; }
  std::uint8_t InterlaceMethod() const { return interlace_; }
  bool HasPalette() const { return has_palette_; }
  TPngBitmapInfo& BitmapInfo() { return bitmap_info_; }
  const TPngBitmapInfo& BitmapInfo() const { return bitmap_info_; }
  std::size_t RowSize() const { return row_size_; }
  TPngFormat Format() const { return {width_, height_, bit_depth_, color_type_, interlace_}; }

  // Decodes the pixels when they are not there yet (shared data, first use).
  void DecodeOnFirstUse();
  // The rows (bottom row first), null before decoding or when there is nothing to decode.
  std::uint8_t* Rows();
  std::uint8_t* Alpha();
  std::uint8_t* Extra();
  TPngImageData* SharedData() const { return shared_; }
  bool PixelsInMemory() const { return pixels_in_memory_; }
  // The picture's own device context, once its canvas was used (null before).
  HDC ImageDC() const { return dc_.get(); }
  HBITMAP ImageHandle() const { return bitmap_.get(); }

 private:
  friend class TPngImage;
  friend class TChunkIDAT;
  friend class TChunkPLTE;
  friend class TChunktRNS;
  friend class TPngImageCanvas;
  // Sets the fields and the bitmap information (no rows yet).
  void SetFormat(std::uint32_t width, std::uint32_t height, std::uint8_t bit_depth, std::uint8_t color_type,
                 std::uint8_t interlace);
  // Builds the grey colour table through the picture's gamma table.
  void PrepareGreyPalette();
  // Own zero-filled rows, alpha and extra data.
  void AllocateOwnBuffers();
  // Frees the image data (shared data given back). may_throw: a count already at 0 raises
  // EPNGOutMemory; from destructors it is only logged.
  void FreeImageData(bool may_throw);
  // The canvas asks for a context: a private bitmap holding the rows (copy on write).
  HDC CanvasDC();
  // Brings drawing done through the canvas back into the rows.
  void SyncFromBitmap();
  // Header fields of the cache key: the 13 IHDR bytes.
  std::vector<std::uint8_t> FieldBytes() const;

  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  std::uint8_t bit_depth_ = 0;
  std::uint8_t color_type_ = 0;
  std::uint8_t compression_ = 0;
  std::uint8_t filter_ = 0;
  std::uint8_t interlace_ = 0;
  bool has_palette_ = false;
  TPngBitmapInfo bitmap_info_;
  std::size_t row_size_ = 0;
  std::size_t rows_size_ = 0;
  std::size_t alpha_size_ = 0;
  std::uint8_t* rows_ = nullptr;
  std::uint8_t* alpha_ = nullptr;
  std::uint8_t* extra_ = nullptr;
  std::unique_ptr<std::uint8_t[]> own_rows_;
  std::unique_ptr<std::uint8_t[]> own_alpha_;
  std::unique_ptr<std::uint8_t[]> own_extra_;
  std::unique_ptr<std::uint8_t[]> pending_alpha_;
  TPngImageData* shared_ = nullptr;
  bool pixels_in_memory_ = true;
  TGdiHandle<HBITMAP> bitmap_;
  TDCHandle dc_;
  HGDIOBJ old_bitmap_ = nullptr;
  TChunkIDAT* idat_ = nullptr;
};

class TChunkIDAT : public TChunk {
 public:
  using TChunk::TChunk;
  ~TChunkIDAT() override;
  std::string Name() const override { return "IDAT"; }
  void Assign(TChunk* source) override;
  // Keeps the compressed run of this and the IDAT chunks that directly follow (shared data).
  bool LoadFromStream(TStream& stream, const std::string& name, std::uint32_t size) override;
  // The kept bytes as they were read, or the pixels encoded anew.
  bool SaveToStream(TStream& stream) override;
  std::uint32_t FirstLength() const { return first_length_; }

 private:
  friend class TChunkIHDR;
  friend class TPngImage;
  std::uint32_t first_length_ = 0;
  TChunkIHDR* header_ = nullptr;
};

class TChunkPLTE : public TChunk {
 public:
  using TChunk::TChunk;
  std::string Name() const override { return "PLTE"; }
  void Assign(TChunk* source) override;
  bool LoadFromStream(TStream& stream, const std::string& name, std::uint32_t size) override;
  bool SaveToStream(TStream& stream) override;
  int Count() const { return count_; }
  // The colour of entry i (as in the colour table); EPngError "There is no such palette entry."
  TColor Item(int index) const;

 private:
  friend class TPngImage;
  int count_ = 0;
};

class TChunkgAMA : public TChunk {
 public:
  using TChunk::TChunk;
  std::string Name() const override { return "gAMA"; }
  void Assign(TChunk* source) override;
  bool LoadFromStream(TStream& stream, const std::string& name, std::uint32_t size) override;
  bool SaveToStream(TStream& stream) override;
  // Gamma x 100000.
  std::uint32_t Gamma() const { return gamma_; }
  void SetGamma(std::uint32_t gamma) { gamma_ = gamma; }

 private:
  std::uint32_t gamma_ = 1;
};

class TChunktRNS : public TChunk {
 public:
  using TChunk::TChunk;
  std::string Name() const override { return "tRNS"; }
  void Assign(TChunk* source) override;
  bool LoadFromStream(TStream& stream, const std::string& name, std::uint32_t size) override;
  bool SaveToStream(TStream& stream) override;
  bool BitTransparency() const { return bit_transparency_; }
  std::array<std::uint8_t, 256>& PaletteAlpha() { return palette_alpha_; }
  const std::array<std::uint8_t, 256>& PaletteAlpha() const { return palette_alpha_; }
  // The transparent colour of grey and RGB pictures as a colour value (through the picture's tables).
  TColor TransparentColor() const;
  void SetTransparentColor(TColor color);

 private:
  friend class TPngImage;
  void UpdateBitTransparency();
  bool bit_transparency_ = false;
  std::array<std::uint8_t, 256> palette_alpha_{};
  int palette_count_ = 0;  // entries given in the file (palette pictures)
};

class TChunkpHYs : public TChunk {
 public:
  using TChunk::TChunk;
  std::string Name() const override { return "pHYs"; }
  void Assign(TChunk* source) override;
  bool LoadFromStream(TStream& stream, const std::string& name, std::uint32_t size) override;
  bool SaveToStream(TStream& stream) override;
  std::uint32_t PPUnitX = 0;
  std::uint32_t PPUnitY = 0;
  std::uint8_t UnitType = 0;
};

class TChunktIME : public TChunk {
 public:
  using TChunk::TChunk;
  std::string Name() const override { return "tIME"; }
  void Assign(TChunk* source) override;
  bool LoadFromStream(TStream& stream, const std::string& name, std::uint32_t size) override;
  bool SaveToStream(TStream& stream) override;
  std::uint16_t Year = 0;
  std::uint8_t Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
};

class TChunktEXt : public TChunk {
 public:
  using TChunk::TChunk;
  std::string Name() const override { return "tEXt"; }
  void Assign(TChunk* source) override;
  bool LoadFromStream(TStream& stream, const std::string& name, std::uint32_t size) override;
  bool SaveToStream(TStream& stream) override;
  // UTF-8 inside; Latin-1 in the file.
  std::string Keyword;
  std::string Text;
};

class TChunkzTXt : public TChunktEXt {
 public:
  using TChunktEXt::TChunktEXt;
  std::string Name() const override { return "zTXt"; }
  bool LoadFromStream(TStream& stream, const std::string& name, std::uint32_t size) override;
  bool SaveToStream(TStream& stream) override;
};

// The chunks of a picture in file order, with the chunk rules.
class TPNGList {
 public:
  explicit TPNGList(TPngImage* owner) : owner_(owner) {}
  int Count() const { return static_cast<int>(items_.size()); }
  TChunk* Item(int index) const { return items_.at(static_cast<std::size_t>(index)).get(); }
  // Adds a chunk of that class at its place (IHDR first, IEND last, gAMA, pHYs and PLTE after the
  // header, tRNS after PLTE or before IDAT, others before IEND), under the chunk rules.
  template <class T>
  T* AddChunk() {
    return static_cast<T*>(Add(std::make_unique<T>(owner_)));
  }
  TChunk* Add(std::unique_ptr<TChunk> chunk);
  // The first chunk of that class (exact class), or null.
  template <class T>
  T* FirstChunkOfClass() const {
    for (const auto& c : items_) {
      const TChunk& chunk = *c;
      if (typeid(chunk) == typeid(T)) return static_cast<T*>(c.get());
    }
    return nullptr;
  }
  void RemoveChunk(TChunk* chunk);
  void Clear();
  // Appends as read from a file (no rules).
  void Append(std::unique_ptr<TChunk> chunk) { items_.push_back(std::move(chunk)); }

 private:
  int IndexOfName(const std::string& name) const;
  TPngImage* owner_;
  std::vector<std::unique_ptr<TChunk>> items_;
};

class TPngImageCanvas : public TCanvas {
 public:
  explicit TPngImageCanvas(TPngImage* image) : image_(image) {}

 protected:
  void CreateHandle() override;

 private:
  TPngImage* image_;
};

enum TPngTransparencyKind { ptmNone = 0, ptmBit = 1, ptmPartial = 2 };

class TPngImage : public TGraphic {
 public:
  TPngImage();
  ~TPngImage() override;
  std::unique_ptr<TGraphic> CreateNew() const override { return std::make_unique<TPngImage>(); }

  // An empty picture of that kind with zero-filled pixels. Colour types 0, 2, 3, 4, 6 with the bit
  // depths PNG allows and sizes from 1; EPNGInvalidSpec otherwise. Depth 2 is held as 4.
  void CreateEmptyImage(int color_type, int bit_depth, int width, int height);

  TChunkIHDR* Header() const;
  TPNGList& Chunks() { return chunks_; }
  TCanvas* Canvas() { return &canvas_; }

  std::uint8_t Filters() const { return filters_; }
  void SetFilters(std::uint8_t filters) { filters_ = filters; }
  int CompressionLevel() const { return compression_level_; }
  void SetCompressionLevel(int level) { compression_level_ = static_cast<std::uint8_t>(std::min(std::max(level, 0), 9)); }
  std::uint32_t MaxIdatSize() const { return max_idat_size_; }
  void SetMaxIdatSize(std::uint32_t size) { max_idat_size_ = std::max<std::uint32_t>(size, 65535); }
  std::uint8_t InterlaceMethod() const { return interlace_method_; }
  const std::array<std::uint8_t, 256>& GammaTable() const { return gamma_table_; }
  const std::array<std::uint8_t, 256>& InverseGammaTable() const { return inverse_gamma_; }

  TPngTransparencyKind TransparencyKind() const;
  // The colour of the tRNS chunk (0 without one).
  TColor TransparentKeyColor() const;
  // The colour of one pixel (0 outside the picture or without a header).
  virtual TColor PixelAt(int x, int y);

  // Draws the source rectangle (logical picture pixels, top row 0) into the destination rectangle.
  void DrawRegion(HDC dc, int x, int y, int w, int h, int src_x, int src_y, int src_w, int src_h, BYTE opacity);

  // New size: the common rows stay, new alpha is alpha_fill. EPNGInvalidNewSize for negative
  // sizes; a side of 0 empties the picture.
  void ResizeImage(int width, int height, BYTE alpha_fill);

  // A 32-bit bitmap: colour type 6 with its alpha when alpha_defined, else colour type 2; other
  // bitmaps (with transparent colour when transparent).
  void AssignBitmap(TBitmap& bitmap, bool transparent, TColor transparent_color);

  bool GetEmpty() const override;
  int GetWidth() const override;
  int GetHeight() const override;
  void SetWidth(int width) override;
  void SetHeight(int height) override;
  void SetSize(int width, int height) override;
  bool GetTransparent() const override { return TransparencyKind() != ptmNone; }
  bool GetSupportsPartialTransparency() const override { return TransparencyKind() == ptmPartial; }
  HPALETTE GetPalette() const override { return nullptr; }

  void Assign(TPersistent* source) override;
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;
  void LoadFromBytes(std::span<const std::uint8_t> bytes);

  // Empties the picture (chunks freed, gamma tables back to identity, scale back to 1).
  void Clear();

  // A picture drawn for a scaled screen (an @2x file) holds `scale` pixels across and down for
  // each logical pixel: Width() and Height() answer its logical size, every rectangle given to
  // it is logical, and on a context of the same scale its pixels land one for one. 1 to 4 (and
  // only when the pixel size divides by it); resizing makes the picture one of scale 1 again.
  int PictureScale() const override { return picture_scale_; }
  bool SetPictureScale(int scale);
  // The size in the picture's own pixels.
  int PixelWidth() const;
  int PixelHeight() const;

 protected:
  void AssignTo(TPersistent* dest) override;
  void Draw(TCanvas* canvas, const TRect& rect) override;
  void DrawTransparent(TCanvas* canvas, const TRect& rect, BYTE opacity) override;

 private:
  friend class TChunkIHDR;
  friend class TChunkIDAT;
  friend class TChunkPLTE;
  friend class TChunkgAMA;
  friend class TChunktRNS;
  friend class TPNGList;
  friend class TPngImageCanvas;
  void BuildGamma(std::uint32_t gamma);
  void ResetGamma();
  // The source pixel as un-premultiplied B, G, R and its alpha (with_alpha: from the plane or
  // the palette alpha, else 255).
  void SourceRowToBgra(int y, int x0, int count, std::uint32_t* out, bool premultiply, bool use_alpha,
                       bool key_transparent);

  std::array<std::uint8_t, 256> inverse_gamma_{};
  TPngImageCanvas canvas_;
  std::uint8_t filters_ = PngFilterBit(pfSub);
  std::uint8_t compression_level_ = 1;
  std::uint32_t max_idat_size_ = 65535;
  std::uint8_t interlace_method_ = 0;
  TPNGList chunks_;
  bool being_created_ = false;
  std::array<std::uint8_t, 256> gamma_table_{};
  // Set while SaveToStream writes a picture whose image data is written as it was read.
  bool saving_raw_ = false;
  int picture_scale_ = 1;
};

// The bit depth of a 2-bit picture whose image data was read but never decoded is still 2; it
// is written as 2 (the kept data holds 2-bit samples), and as packed 2-bit samples when encoded.

// Makes sure "PNG" is registered with TPicture (done when the picture code is linked).
void RegisterPngFormat();
