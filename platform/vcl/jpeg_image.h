#pragma once
// JPEG pictures over libjpeg-turbo: the compressed bytes are kept as they were read (and written
// back unchanged); the pixels are decoded when first needed, at the Scale asked for. Pictures
// assigned from a bitmap are compressed at CompressionQuality when saved. Headers whose size
// exceeds kMaxPicturePixels are refused before anything is decoded.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "platform/vcl/decoded_graphic.h"

class EJPEG : public EInvalidGraphic {
 public:
  using EInvalidGraphic::EInvalidGraphic;
};

enum TJPEGScale { jsFullSize, jsHalf, jsQuarter, jsEighth };

class TJPEGImage : public TDecodedGraphic {
 public:
  TJPEGImage();
  ~TJPEGImage() override;
  std::unique_ptr<TGraphic> CreateNew() const override { return std::make_unique<TJPEGImage>(); }

  int CompressionQuality() const { return quality_; }
  void SetCompressionQuality(int quality);
  TJPEGScale Scale() const { return scale_; }
  void SetScale(TJPEGScale scale);
  bool Grayscale() const { return grayscale_; }
  // Decodes the pixels now (EJPEG when the data cannot be decoded).
  void DIBNeeded() override;
  // Compresses the pixels now when there are no compressed bytes.
  void JPEGNeeded();
  void Compress() { JPEGNeeded(); }

  bool GetEmpty() const override;
  int GetWidth() const override;
  int GetHeight() const override;
  void SetWidth(int) override;
  void SetHeight(int) override;
  void Assign(TPersistent* source) override;
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;
  // Reads the compressed bytes (checks the header and the size; no pixels yet).
  void LoadFromBytes(std::span<const std::uint8_t> bytes);


 private:
  std::vector<std::uint8_t> data_;
  int width_ = 0;   // of the full-size picture
  int height_ = 0;
  int quality_ = 90;
  TJPEGScale scale_ = jsFullSize;
  bool grayscale_ = false;
};

// The size in a JPEG header; false when the bytes are no JPEG picture we decode.
bool ReadJpegSize(std::span<const std::uint8_t> bytes, int& width, int& height);
// Decodes into a pf24bit bitmap (scale: 1, 2, 4 or 8); EJPEG on failure.
void DecodeJpeg(std::span<const std::uint8_t> bytes, int scale_denominator, TBitmap& out);
// Compresses the bitmap's colours (quality 1..100).
std::vector<std::uint8_t> EncodeJpeg(TBitmap& bitmap, int quality);

// What one decode may cost: a picture that asks more is given up, not decoded. A progressive
// picture is read scan by scan, and each scan passes over every block of the components it
// codes, whatever few bytes it holds: thousands of empty scans cost minutes. Zero is no limit.
struct TJpegLimits {
  int MaxScans = 0;                    // scans read (SOS markers)
  std::uint64_t MaxBlockVisits = 0;    // blocks of 8 x 8 read, all scans together
  std::uint64_t MaxMemoryBytes = 0;    // what the decoder may hold for the whole picture's coefficients
  std::function<bool()> Interrupted;   // asked as the decode goes; true gives up
};

enum class TJpegOutcome {
  Decoded,      // the pixels are there (a picture cut short shows what it holds)
  NotJpeg,      // the bytes are no JPEG picture
  Refused,      // a JPEG the decoder cannot read (damaged, unsupported)
  TooLarge,     // its header asks for more than kMaxPicturePixels
  OverWork,     // past MaxScans or MaxBlockVisits
  OverMemory,   // past MaxMemoryBytes
  Interrupted,  // Interrupted answered true
};

// What a decode did.
struct TJpegWork {
  int Scans = 0;
  std::uint64_t BlockVisits = 0;
};

// Decodes into a pf24bit bitmap at 1/scale_denominator of the size (1, 2, 4 or 8) within the
// limits; `out` is left as it was unless the answer is Decoded.
TJpegOutcome DecodeJpegWithin(std::span<const std::uint8_t> bytes, int scale_denominator, const TJpegLimits& limits,
                              TBitmap& out, TJpegWork* work = nullptr);

// The header of a JPEG picture, read from its first bytes: its size, whether it is progressive,
// and the blocks of 8 x 8 a pass over all of its components reads.
struct TJpegHeader {
  int Width = 0;
  int Height = 0;
  bool Progressive = false;
  std::uint64_t Blocks = 0;
};
enum class TJpegHeaderRead {
  Read,      // the header is whole and describes a picture we decode
  NeedMore,  // `head` ends before the first scan (only when it is not the whole file)
  NotJpeg,
  Refused,   // markers that the decoder refuses
  TooLarge,  // larger than kMaxPicturePixels
};
// Reads the markers up to the first scan. `whole`: `head` is the whole file.
TJpegHeaderRead ReadJpegHeaderOf(std::span<const std::uint8_t> head, bool whole, TJpegHeader& header);
