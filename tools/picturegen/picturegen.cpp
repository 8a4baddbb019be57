// Writes tiny pictures in the formats the class library reads, small enough to serve as seed
// inputs: 24- and 32-bit BMP files, a JPEG picture in colour and one in grey, GIF files (plain
// and interlaced, with a transparent colour, and the hostile shapes: a screen or a frame larger
// than its codes can paint, clear codes by the thousand), and HEIC files (one plain, one with a thumbnail and
// stored turned, as a phone writes a photo taken upright, one of the shape an iPhone on iOS 18
// writes, built box by box, and the small ones of the hostile shapes a reader must bear); and JPEG pictures of the shapes a
// decoder must bear: progressive, of thousands of scans, cut short, with an Exif thumbnail. The
// crafted grids that are slow for their bytes (MakeCraftedNoiseGrids) go to its folder "crafted".
//   picturegen <output folder>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/files.h"
#include "platform/base/streams.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/jpeg_image.h"
#include "tools/picturegen/gif_shapes.h"
#include "tools/picturegen/heic_writer.h"
#include "tools/picturegen/heif_shapes.h"
#include "tools/picturegen/jpeg_shapes.h"
#include "tools/picturegen/sample_pictures.h"
#include "tools/picturegen/x265_leak.h"

namespace {

// A small bitmap with a colour ramp, so that every channel varies.
void FillRamp(TBitmap& bitmap, int width, int height, bool grey) {
  bitmap.SetSize(width, height);
  for (int y = 0; y < height; ++y) {
    std::uint32_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < width; ++x) {
      const std::uint32_t r = static_cast<std::uint32_t>(x * 255 / (width - 1));
      const std::uint32_t g = static_cast<std::uint32_t>(y * 255 / (height - 1));
      const std::uint32_t b = static_cast<std::uint32_t>((x + y) * 255 / (width + height - 2));
      const std::uint32_t alpha = 255 - g / 2;
      // Pixels are B, G, R, A in memory: 0xAARRGGBB as a 32-bit value.
      row[x] = alpha << 24 | r << 16 | (grey ? r : g) << 8 | (grey ? r : b);
    }
  }
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  WriteFileAtomic(path, std::string(bytes.begin(), bytes.end()));
}

void WriteBmp(const std::string& path, TPixelFormat format) {
  TBitmap bitmap;
  bitmap.SetPixelFormat(format);
  FillRamp(bitmap, 5, 3, false);
  TMemoryStream stream;
  bitmap.SaveToStream(stream);
  WriteBytes(path, std::vector<std::uint8_t>(stream.Bytes().begin(), stream.Bytes().end()));
}

void WriteJpeg(const std::string& path, bool grey) {
  TBitmap bitmap;
  bitmap.SetPixelFormat(pf24bit);
  FillRamp(bitmap, 16, 9, grey);
  WriteBytes(path, EncodeJpeg(bitmap, 50));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: picturegen <output folder>\n");
    return 2;
  }
  try {
    const std::string folder = argv[1];
    ForceDirectories(folder);
    WriteBmp(JoinPath(folder, "ramp24.bmp"), pf24bit);
    WriteBmp(JoinPath(folder, "ramp32.bmp"), pf32bit);
    WriteJpeg(JoinPath(folder, "ramp.jpg"), false);
    WriteJpeg(JoinPath(folder, "grey.jpg"), true);
    WriteBytes(JoinPath(folder, "frame.gif"), MakeSampleGif(false));
    WriteBytes(JoinPath(folder, "interlaced.gif"), MakeSampleGif(true));
    for (const THostileGif& hostile : MakeHostileGifs()) WriteBytes(JoinPath(folder, hostile.Name + ".gif"), hostile.Bytes);
    WriteBytes(JoinPath(folder, "plain.heic"), EncodeHeic(64, 48, QuarterColoursRgb(64, 48)));
    WriteBytes(JoinPath(folder, "turned_thumbnail.heic"),
               EncodeHeic(64, 96, QuarterColoursRgb(64, 96), THeicOptions{32, true}));
    WriteBytes(JoinPath(folder, "ios18_grid.heic"), MakeIos18Heic(160, 120, 64));
    // Tiled pictures decoded tile by tile: turned and mirrored; cut, with an alpha grid; cut,
    // turned and mirrored.
    WriteBytes(JoinPath(folder, "turned_mirrored_grid.heic"), MakeGridHeic({130, 70, 64, 0, 1, 1, false}));
    WriteBytes(JoinPath(folder, "cut_grid_with_alpha.heic"), MakeGridHeic({130, 70, 64, 2, 0, -1, true}));
    WriteBytes(JoinPath(folder, "cut_turned_grid.heic"), MakeGridHeic({130, 70, 64, 2, 1, 1, false}));
    // The crafted grids that cost a decoder the most (a hundred-odd kB each), apart from the seeds.
    ForceDirectories(JoinPath(folder, "crafted"));
    for (const THostileHeic& grid : MakeCraftedNoiseGrids()) WriteBytes(JoinPath(folder, "crafted/" + grid.Name + ".heic"), grid.Bytes);
    // The hostile shapes of a few KiB (the larger ones are as well made by the tests).
    for (const THostileHeic& hostile : MakeHostileHeics())
      if (hostile.Bytes.size() <= (std::size_t{16} << 10)) WriteBytes(JoinPath(folder, hostile.Name + ".heic"), hostile.Bytes);
    const std::string progressive = MakeShapedJpeg(48, 40, 3, true);
    WriteFileAtomic(JoinPath(folder, "progressive.jpg"), progressive);
    WriteFileAtomic(JoinPath(folder, "many_scans.jpg"), MakeManyScanJpeg(64, 48, 400));
    WriteFileAtomic(JoinPath(folder, "cut.jpg"), CutJpeg(progressive, progressive.size() / 2));
    WriteFileAtomic(JoinPath(folder, "exif_thumbnail.jpg"),
                    WithExifThumbnail(MakeShapedJpeg(64, 48, 4, false), MakeShapedJpeg(16, 12, 5, false)));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "picturegen: %s\n", error.what());
    return 1;
  }
  return 0;
}
