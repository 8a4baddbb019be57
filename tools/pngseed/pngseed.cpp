// Writes tiny PNG pictures of several kinds with the skinned controls' own encoder, small enough
// to serve as seed inputs: grey 2-bit, palette 1-bit with a transparent entry, RGB 16-bit, grey
// with alpha and gamma and a text chunk, and RGBA with every filter but Sub.
//   pngseed <output folder>
#include <cstdio>
#include <string>

#include "controls/png_image.h"
#include "platform/base/files.h"
#include "platform/base/streams.h"

namespace {

// Every byte of the rows and of the alpha plane gets a value of a small ramp.
void Ramp(TPngImage& png) {
  TChunkIHDR* h = png.Header();
  std::uint8_t* rows = h->Rows();
  const std::size_t size = h->RowSize() * h->Height();
  for (std::size_t i = 0; i < size; ++i) rows[i] = static_cast<std::uint8_t>(i * 37 + 11);
  if (std::uint8_t* alpha = h->Alpha()) {
    for (std::size_t i = 0; i < std::size_t{h->Width()} * h->Height(); ++i) alpha[i] = static_cast<std::uint8_t>(i * 53);
  }
}

void Write(TPngImage& png, const std::string& path) {
  TMemoryStream stream;
  png.SaveToStream(stream);
  WriteFileAtomic(path, std::string(reinterpret_cast<const char*>(stream.Memory()),
                                    static_cast<std::size_t>(stream.GetSize())));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pngseed <output folder>\n");
    return 2;
  }
  const std::string folder = JoinPath(argv[1], "");
  ForceDirectories(folder);
  {
    TPngImage png;
    png.CreateEmptyImage(0, 4, 3, 5);
    Ramp(png);
    Write(png, folder + "grey4.png");
  }
  {
    TPngImage png;
    png.CreateEmptyImage(3, 1, 9, 4);
    Ramp(png);
    png.Header()->BitmapInfo().colors[1] = {0, 0, 255, 0};
    png.Chunks().AddChunk<TChunktRNS>()->SetTransparentColor(static_cast<TColor>(0x0000FF));
    Write(png, folder + "palette1.png");
  }
  {
    TPngImage png;
    png.CreateEmptyImage(2, 16, 4, 3);
    Ramp(png);
    png.SetFilters(0x1F);
    Write(png, folder + "rgb16.png");
  }
  {
    TPngImage png;
    png.CreateEmptyImage(4, 8, 5, 5);
    Ramp(png);
    png.Chunks().AddChunk<TChunkgAMA>()->SetGamma(45455);
    auto* text = png.Chunks().AddChunk<TChunktEXt>();
    text->Keyword = "Title";
    text->Text = "seed";
    png.SetFilters(PngFilterBit(pfPaeth));
    Write(png, folder + "greyalpha.png");
  }
  {
    TPngImage png;
    png.CreateEmptyImage(6, 8, 40, 40);
    Ramp(png);
    png.SetFilters(PngFilterBit(pfAverage) | PngFilterBit(pfUp));
    png.SetCompressionLevel(0);
    Write(png, folder + "rgba.png");
  }
  return 0;
}
