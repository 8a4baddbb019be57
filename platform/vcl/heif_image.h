#pragma once
// HEIC and HEIF pictures (what a phone's camera saves since iOS 11) through libheif: the bytes
// are kept as they were read (and written back unchanged); the picture is decoded when first
// needed, as it is shown (its rotation, mirroring and cropping applied). Asked for a size
// (SetSizeWanted), it gives the file's own thumbnail where one covers three quarters of that size
// or more (enlarging it a little costs far less than decoding a picture of many megapixels), and
// decodes nothing larger.
//
// A file is outside data: before anything is decoded its picture (and the thumbnail chosen) must
// be within kMaxPicturePixels, and every picture item of the file within kMaxHeifSide on each
// side: libheif refuses larger ones, the tiles of a picture and the canvas a tiled picture is put
// together on included (whose size the file may give otherwise than the picture's), so no picture
// allocated is larger than kMaxPicturePixels. Decoding runs on the calling thread alone.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "platform/vcl/decoded_graphic.h"

class TByteAllowance;

class EHEIF : public EInvalidGraphic {
 public:
  using EInvalidGraphic::EInvalidGraphic;
};

// A decode given up because the picture is no longer wanted.
class EHEIFCancelled : public EHEIF {
 public:
  using EHEIF::EHEIF;
};

// A decode given up past the time its picture may take.
class EHEIFPastTime : public EHEIF {
 public:
  using EHEIF::EHEIF;
};

// The most tiles a tiled picture may have: a phone's 48-megapixel photo has 192 of 512 x 512.
inline constexpr std::uint64_t kMaxHeifTiles = 4096;

// The longest side of any picture item a file may declare (the tiles of a picture and its canvas
// included): kMaxHeifSide squared is kMaxPicturePixels. A phone's largest photos (8064 x 6048)
// are within it; a wider panorama is not decoded.
inline constexpr int kMaxHeifSide = 8192;

// Whether the bytes begin as a HEIF file of a brand we decode: an 'ftyp' box whose major brand
// is one of HEVC-coded pictures or of the general HEIF structure ("heic", "heix", "mif1" ...).
bool IsHeifSignature(const std::uint8_t* data, std::size_t size);

// A thumbnail a HEIF file keeps of its picture: its item and size (as shown).
struct THeifThumbnail {
  std::uint32_t Id = 0;
  int Width = 0;
  int Height = 0;
};

// What a HEIF file's structure tells (no pixels): the size of its picture as shown, and its
// thumbnails within kMaxPicturePixels (16 at most).
struct THeifStructure {
  int Width = 0;
  int Height = 0;
  std::vector<THeifThumbnail> Thumbnails;
};

// Reads the structure with every picture item within `max_side` (at most kMaxHeifSide): EHEIF
// when the bytes are no HEIF picture we decode, or its picture is larger than kMaxPicturePixels.
THeifStructure ReadHeifStructure(std::span<const std::uint8_t> bytes, int max_side = kMaxHeifSide);

// The smallest thumbnail of the structure that is smaller than its picture and covers three
// quarters of width x height or more (enlarging it a little costs far less than decoding a
// picture of many megapixels): its index in Thumbnails, -1 for none (or for 0 x 0).
int ChooseHeifThumbnail(const THeifStructure& structure, int width, int height);

class THEIFImage : public TDecodedGraphic {
 public:
  THEIFImage();
  // With a longest side below kMaxHeifSide for every picture item (a fuzz target's quick inputs).
  explicit THEIFImage(int max_side);
  ~THEIFImage() override;
  std::unique_ptr<TGraphic> CreateNew() const override { return std::make_unique<THEIFImage>(); }

  // Reads the file's structure (no pixels yet): EHEIF when it is no HEIF picture we decode, or
  // its picture is larger than kMaxPicturePixels.
  void LoadFromBytes(std::span<const std::uint8_t> bytes);
  // Gives the smallest thumbnail of the file that covers three quarters of width x height from
  // now on, else the picture itself; 0 x 0: the picture itself.
  void SetSizeWanted(int width, int height) override;
  // Decodes now (EHEIF when the data cannot be decoded).
  void DIBNeeded() override;

  // The size of the picture itself, whatever is given.
  int FullWidth() const { return structure_.Width; }
  int FullHeight() const { return structure_.Height; }
  // Whether the file's thumbnail is given in place of the picture.
  bool GivesThumbnail() const { return chosen_ >= 0; }

  // The size of what is given: the chosen thumbnail's, else the picture's.
  bool GetEmpty() const override;
  int GetWidth() const override;
  int GetHeight() const override;
  void SetWidth(int) override;
  void SetHeight(int) override;
  void Assign(TPersistent* source) override;
  void LoadFromStream(TStream& stream) override;
  // Only a picture read from a file can be written (its bytes as they were).
  void SaveToStream(TStream& stream) override;


 private:
  std::vector<std::uint8_t> data_;
  THeifStructure structure_;
  int chosen_ = -1;  // the thumbnail given (index in structure_.Thumbnails), -1: the picture itself
  int max_side_ = kMaxHeifSide;
};

// The size of the picture a HEIF file shows, read from its structure alone (no pixels); false
// when the bytes are no HEIF picture we decode (a file cut before its structure ends included).
bool ReadHeifSize(std::span<const std::uint8_t> bytes, int& width, int& height);

// The picture of a HEIF file as it is shown (pf24bit), or of its thumbnail `thumbnail_id`
// (0: the picture itself); EHEIF when the file is refused or cannot be decoded. `max_side`: the
// longest side of a picture item (at most kMaxHeifSide). `reduction` (1, 2, 4 or 8): the picture
// is given that many times smaller across and down, each pixel the mean of those it stands for
// (the whole picture is decoded all the same; only the bitmap given is smaller).
void DecodeHeif(std::span<const std::uint8_t> bytes, std::uint32_t thumbnail_id, TBitmap& out,
                int max_side = kMaxHeifSide, int reduction = 1);

// What one decode may take, and when it is given up.
struct THeifDecodeLimits {
  int MaxSide = kMaxHeifSide;
  // The memory the decode may take (0: held to kMaxPicturePixels alone): what it really allocates,
  // told before a pixel is decoded by the size each item is coded at (a tiled picture's canvas and
  // every tile of it, its alpha), not by the sizes the file declares. libheif's own limits are set
  // from it.
  std::uint64_t MaxMemoryBytes = 0;
  // Memory shared with other decodes, when given: what the decode takes is held there while it
  // runs, once it fits beside what the others hold (EHEIF when it never can).
  TByteAllowance* Allowance = nullptr;
  // The time the decode may take once it holds its memory (the processor time of the calling
  // thread, which does all of the decode's work): LeastTime, and TimePerMegapixel for each million
  // pixels of the picture decoded (as the file declares it); past it the decode is given up
  // between its tiles, within libheif's decode of a tiled picture through its cancel hook
  // (EHEIFPastTime). Both 0: no bound.
  std::chrono::milliseconds LeastTime{0};
  std::chrono::milliseconds TimePerMegapixel{0};
  // Asked between the tiles and pictures of the decode: true gives it up (EHEIFCancelled).
  std::function<bool()> Cancelled;
};

// The same within `limits`: EHEIF past them, before anything is decoded (or, past its time, when
// that comes); refused as well is an item coded larger than it declares (a picture whose decoded
// size would differ from its declaration).
void DecodeHeif(std::span<const std::uint8_t> bytes, std::uint32_t thumbnail_id, TBitmap& out,
                const THeifDecodeLimits& limits, int reduction = 1);
