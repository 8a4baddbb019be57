#include "tools/movclip/mov_clip.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

namespace {

void PutU16(std::string& out, std::uint16_t value) {
  out += static_cast<char>(value >> 8);
  out += static_cast<char>(value);
}

void PutU32(std::string& out, std::uint32_t value) {
  PutU16(out, static_cast<std::uint16_t>(value >> 16));
  PutU16(out, static_cast<std::uint16_t>(value));
}

void PutZeros(std::string& out, std::size_t count) {
  out.append(count, '\0');
}

// A box: 32-bit size, four-letter type, payload.
std::string Box(std::string_view type, std::string_view payload) {
  std::string out;
  PutU32(out, static_cast<std::uint32_t>(8 + payload.size()));
  out += type;
  out += payload;
  return out;
}

// A full box: version 0 and no flags, then the payload.
std::string FullBox(std::string_view type, std::string_view payload, std::uint32_t flags = 0) {
  std::string out;
  PutU32(out, flags);
  out += payload;
  return Box(type, out);
}

constexpr std::int32_t kUnity = 0x00010000;
constexpr std::int32_t kUnityMatrix[9] = {kUnity, 0, 0, 0, kUnity, 0, 0, 0, 0x40000000};

void PutMatrix(std::string& out, const std::int32_t matrix[9]) {
  for (int i = 0; i < 9; ++i) PutU32(out, static_cast<std::uint32_t>(matrix[i]));
}

constexpr std::uint32_t kTimeScale = 25;

std::string MovieHeader(std::uint32_t duration) {
  std::string p;
  PutZeros(p, 12);  // version, flags, creation and modification times
  PutU32(p, kTimeScale);
  PutU32(p, duration);
  PutU32(p, 0x00010000);  // preferred rate 1.0
  PutU16(p, 0x0100);      // preferred volume 1.0
  PutZeros(p, 10);
  PutMatrix(p, kUnityMatrix);
  PutZeros(p, 24);  // preview, poster, selection and current times
  PutU32(p, 2);     // next track id
  return Box("mvhd", p);
}

std::string TrackHeader(std::uint32_t duration, std::uint16_t width, std::uint16_t height,
                        const std::int32_t matrix[9]) {
  std::string p;
  PutU32(p, 0x0000000F);  // version 0; enabled, in movie, in preview, in poster
  PutZeros(p, 8);
  PutU32(p, 1);  // track id
  PutZeros(p, 4);
  PutU32(p, duration);
  PutZeros(p, 16);  // reserved, layer, alternate group, volume, reserved
  PutMatrix(p, matrix);
  PutU32(p, std::uint32_t{width} << 16);
  PutU32(p, std::uint32_t{height} << 16);
  return Box("tkhd", p);
}

// The visual sample description of 24-bit RGB frames.
std::string RawVideoEntry(std::uint16_t width, std::uint16_t height) {
  std::string entry;
  PutZeros(entry, 6);
  PutU16(entry, 1);     // data reference index
  PutZeros(entry, 16);  // version, revision, vendor, temporal and spatial quality
  PutU16(entry, width);
  PutU16(entry, height);
  PutU32(entry, 72u << 16);
  PutU32(entry, 72u << 16);
  PutU32(entry, 0);  // data size
  PutU16(entry, 1);  // frames per sample
  PutZeros(entry, 32);
  PutU16(entry, 24);      // depth
  PutU16(entry, 0xFFFF);  // no colour table
  return Box("raw ", entry);
}

// The sound sample description (version 0) of mono 16-bit little-endian samples at 8 kHz.
std::string PcmSoundEntry() {
  std::string entry;
  PutZeros(entry, 6);
  PutU16(entry, 1);  // data reference index
  PutZeros(entry, 8);  // version, revision, vendor
  PutU16(entry, 1);    // channels
  PutU16(entry, 16);   // bits a sample
  PutZeros(entry, 4);  // compression id, packet size
  PutU32(entry, 8000u << 16);
  return Box("sowt", entry);
}

// One track's sample tables and what is shown of it.
struct TTrack {
  bool Sound = false;
  std::uint16_t Width = 4, Height = 4;  // stored frames
  std::array<std::int32_t, 9> Matrix = {kUnity, 0, 0, 0, kUnity, 0, 0, 0, 0x40000000};
  std::string SampleEntry;
  std::uint32_t Duration = 0;                                // in kTimeScale units
  std::vector<std::pair<std::uint32_t, std::uint32_t>> Times;  // stts: count, delta
  std::vector<std::pair<std::uint32_t, std::uint32_t>> Chunks;  // stsc: first chunk, samples a chunk
  std::uint32_t SampleSize = 0, SampleCount = 0;                // stsz: one size for all
  std::vector<std::uint32_t> ChunkOffsets;                      // stco
  std::uint32_t Edits = 0;  // edit list entries, each the whole track from its start
  bool Fragmented = false;  // the samples come in movie fragments (mvex, trex)
};

std::string TrackBox(const TTrack& t) {
  std::string mdhd;
  PutZeros(mdhd, 12);
  PutU32(mdhd, kTimeScale);
  PutU32(mdhd, t.Duration);
  PutU16(mdhd, 0);  // language
  PutU16(mdhd, 0);  // quality

  std::string hdlr;
  PutZeros(hdlr, 4);
  hdlr += t.Sound ? "mhlrsoun" : "mhlrvide";
  PutZeros(hdlr, 12);  // manufacturer, flags, flags mask
  PutZeros(hdlr, 1);   // empty name

  std::string media_header;
  if (t.Sound) {
    PutZeros(media_header, 8);  // version, flags, balance, reserved
  } else {
    PutU32(media_header, 1);
    PutZeros(media_header, 8);  // graphics mode, opcolor
  }

  std::string dref;
  PutZeros(dref, 4);
  PutU32(dref, 1);
  std::string self_reference;
  PutU32(self_reference, 1);  // flag: the data is in this file
  dref += Box("alis", self_reference);

  std::string stsd;
  PutU32(stsd, 1);
  stsd += t.SampleEntry;
  std::string stts;
  PutU32(stts, static_cast<std::uint32_t>(t.Times.size()));
  for (const auto& [count, delta] : t.Times) {
    PutU32(stts, count);
    PutU32(stts, delta);
  }
  std::string stsc;
  PutU32(stsc, static_cast<std::uint32_t>(t.Chunks.size()));
  for (const auto& [first, samples] : t.Chunks) {
    PutU32(stsc, first);
    PutU32(stsc, samples);
    PutU32(stsc, 1);
  }
  std::string stsz;
  PutU32(stsz, t.SampleSize);
  PutU32(stsz, t.SampleCount);
  std::string stco;
  PutU32(stco, static_cast<std::uint32_t>(t.ChunkOffsets.size()));
  for (std::uint32_t offset : t.ChunkOffsets) PutU32(stco, offset);

  const std::string stbl = Box("stbl", FullBox("stsd", stsd) + FullBox("stts", stts) + FullBox("stsc", stsc) +
                                           FullBox("stsz", stsz) + FullBox("stco", stco));
  const std::string minf = Box(
      "minf", Box(t.Sound ? "smhd" : "vmhd", media_header) + Box("dinf", FullBox("dref", dref.substr(4))) + stbl);
  const std::string mdia = Box("mdia", Box("mdhd", mdhd) + Box("hdlr", hdlr) + minf);

  std::string edts;
  if (t.Edits > 0) {
    std::string elst;
    PutU32(elst, t.Edits);
    for (std::uint32_t i = 0; i < t.Edits; ++i) {
      PutU32(elst, t.Duration);  // the whole track, in the movie's time scale
      PutU32(elst, 0);           // from the media's start
      PutU32(elst, 0x00010000);  // at rate 1.0
    }
    edts = Box("edts", FullBox("elst", elst));
  }
  return Box("trak", TrackHeader(t.Duration, t.Sound ? 0 : t.Width, t.Sound ? 0 : t.Height, t.Matrix.data()) + edts + mdia);
}

// The movie box of one track; with a fragmented track, the trex that gives its fragments'
// defaults.
std::string MovieBox(const TTrack& track) {
  std::string moov = MovieHeader(track.Duration) + TrackBox(track);
  if (track.Fragmented) {
    std::string trex;
    PutU32(trex, 1);  // track id
    PutU32(trex, 1);  // sample description index
    PutU32(trex, 1);  // default duration
    PutU32(trex, 1);  // default size
    PutU32(trex, 0);  // default flags
    moov += Box("mvex", FullBox("trex", trex));
  }
  return Box("moov", moov);
}

std::string FileType() {
  std::string ftyp;
  ftyp += "qt  ";
  PutU32(ftyp, 0x200);
  ftyp += "qt  ";
  return Box("ftyp", ftyp);
}

// `frames` frames of width x height, 24-bit RGB, rows top-down; each pixel from `colour`(x, y).
template <typename Colour>
std::string RgbFrames(std::uint16_t width, std::uint16_t height, int frames, Colour colour) {
  std::string pixels;
  pixels.reserve(std::size_t(frames) * width * height * 3);
  for (int f = 0; f < frames; ++f) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const TClipRgb rgb = colour(f, x, y);
        pixels += {static_cast<char>(rgb.R), static_cast<char>(rgb.G), static_cast<char>(rgb.B)};
      }
    }
  }
  return pixels;
}

// A movie of the file type, the frames' data, then the movie box: the tables point into the data.
std::string Movie(TTrack track, const std::string& data, std::uint32_t frames) {
  const std::string ftyp = FileType();
  const std::uint32_t data_offset = static_cast<std::uint32_t>(ftyp.size() + 8);
  track.Duration = frames;
  if (track.Times.empty()) track.Times = {{frames, 1}};
  if (track.Chunks.empty()) track.Chunks = {{1, frames}};  // all frames in one chunk
  if (track.SampleCount == 0) track.SampleCount = frames;
  if (track.ChunkOffsets.empty()) track.ChunkOffsets = {data_offset};
  return ftyp + Box("mdat", data) + MovieBox(track);
}

TTrack RawVideoTrack(std::uint16_t width, std::uint16_t height) {
  TTrack track;
  track.Width = width;
  track.Height = height;
  track.SampleEntry = RawVideoEntry(width, height);
  track.SampleSize = std::uint32_t{width} * height * 3;
  return track;
}

// Where a stored pixel (x, y) of a width x height frame is shown under the display matrix: the
// matrix maps a stored point (p, q) to (a p + c q + x, b p + d q + y) (its entries here are 0
// and 1 in either sign); pixels are cells, so a cell's shown position is that of its top-left
// corner, less one along each axis the matrix turns around.
struct TShownPoint {
  int X, Y;
};
TShownPoint ShownPoint(const std::int32_t matrix[9], int width, int height, int x, int y) {
  const int a = matrix[0] / kUnity, b = matrix[1] / kUnity, c = matrix[3] / kUnity, d = matrix[4] / kUnity;
  const int shown_x = a * x + c * y - std::min(a, 0) * (width - 1) - std::min(c, 0) * (height - 1);
  const int shown_y = b * x + d * y - std::min(b, 0) * (width - 1) - std::min(d, 0) * (height - 1);
  return {shown_x, shown_y};
}

TClipRgb QuarterColour(int x, int y, int width, int height) {
  const bool right = x >= width / 2, bottom = y >= height / 2;
  return bottom ? (right ? kClipBottomRight : kClipBottomLeft) : (right ? kClipTopRight : kClipTopLeft);
}

std::string Compress(const std::string& bytes) {
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                static_cast<uLong>(bytes.size()), Z_BEST_COMPRESSION) != Z_OK) {
    throw std::runtime_error("zlib could not compress a movie header");
  }
  out.resize(size);
  return out;
}

}  // namespace

std::string MakeRawQuickTimeClip(std::uint16_t width, std::uint16_t height) { return MakeLyingQuickTimeClip(width, height, 3); }

std::string MakeLyingQuickTimeClip(std::uint16_t width, std::uint16_t height, std::uint32_t claimed_frames) {
  const TClipRgb colours[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  const std::string pixels = RgbFrames(width, height, 3, [&](int f, int, int) { return colours[f]; });
  return Movie(RawVideoTrack(width, height), pixels, claimed_frames);
}

void ClipDisplayMatrix(TClipDisplay display, std::uint16_t width, std::uint16_t height, std::int32_t matrix[9]) {
  // A clockwise turn by t on a screen whose y axis points down maps (p, q) to
  // (p cos t - q sin t, p sin t + q cos t); mirroring then negates the shown x.
  const int turns = ((display.TurnDegrees / 90) % 4 + 4) % 4;
  const int cosine[4] = {1, 0, -1, 0}, sine[4] = {0, 1, 0, -1};
  int a = cosine[turns], b = sine[turns], c = -sine[turns], d = cosine[turns];
  if (display.Mirrored) {
    a = -a;
    c = -c;
  }
  // The translation keeps the shown picture at the origin.
  const std::int32_t x = -(std::min(a, 0) * width + std::min(c, 0) * height);
  const std::int32_t y = -(std::min(b, 0) * width + std::min(d, 0) * height);
  const std::int32_t values[9] = {a * kUnity, b * kUnity, 0, c * kUnity, d * kUnity, 0, x * kUnity, y * kUnity,
                                  0x40000000};
  std::copy(values, values + 9, matrix);
}

std::string MakeDisplayedQuickTimeClip(std::uint16_t width, std::uint16_t height, TClipDisplay display) {
  const bool quarter_turn = display.TurnDegrees % 180 != 0;
  const std::uint16_t stored_width = quarter_turn ? height : width;
  const std::uint16_t stored_height = quarter_turn ? width : height;
  TTrack track = RawVideoTrack(stored_width, stored_height);
  ClipDisplayMatrix(display, stored_width, stored_height, track.Matrix.data());
  const std::string pixels = RgbFrames(stored_width, stored_height, 3, [&](int, int x, int y) {
    const TShownPoint shown = ShownPoint(track.Matrix.data(), stored_width, stored_height, x, y);
    return QuarterColour(shown.X, shown.Y, width, height);
  });
  return Movie(track, pixels, 3);
}

std::string MakeClaimingQuickTimeClip(TClaimingShape shape, std::uint32_t claimed) {
  switch (shape) {
    case TClaimingShape::SampleTable:
      return Movie(RawVideoTrack(4, 4), RgbFrames(45, 1, 1, [](int, int, int) { return TClipRgb{255, 0, 0}; }),
                   claimed);
    case TClaimingShape::CompressedHeader: {
      const std::string movie = MakeClaimingQuickTimeClip(TClaimingShape::SampleTable, claimed);
      const std::size_t moov = movie.find("moov") - 4;
      const std::string header = movie.substr(moov);
      std::string dcom = "zlib";
      std::string cmvd;
      PutU32(cmvd, static_cast<std::uint32_t>(header.size()));
      cmvd += Compress(header);
      return movie.substr(0, moov) + Box("moov", Box("cmov", Box("dcom", dcom) + Box("cmvd", cmvd)));
    }
    case TClaimingShape::FragmentRun: {
      TTrack track = RawVideoTrack(4, 4);
      track.SampleSize = 0;
      track.Fragmented = true;
      track.Times = {};
      track.Chunks = {};
      std::string movie = FileType();
      // The movie box of an empty track, then one fragment whose run claims the samples.
      track.Duration = 0;
      movie += MovieBox(track);
      std::string mfhd;
      PutU32(mfhd, 1);  // sequence number
      std::string tfhd;
      PutU32(tfhd, 1);   // track id
      PutU32(tfhd, 1);   // default duration
      PutU32(tfhd, 48);  // default size: a 4x4 frame
      std::string trun;
      PutU32(trun, claimed);
      PutU32(trun, 0);  // data offset, patched below
      const std::string traf = Box("traf", FullBox("tfhd", tfhd, 0x000018) + FullBox("trun", trun, 0x000001));
      std::string moof = Box("moof", FullBox("mfhd", mfhd) + traf);
      // The data offset counts from the fragment's start to the mdat's payload.
      const std::uint32_t offset = static_cast<std::uint32_t>(moof.size() + 8);
      const std::size_t at = moof.size() - 4;
      moof[at] = static_cast<char>(offset >> 24);
      moof[at + 1] = static_cast<char>(offset >> 16);
      moof[at + 2] = static_cast<char>(offset >> 8);
      moof[at + 3] = static_cast<char>(offset);
      return movie + moof + Box("mdat", RgbFrames(4, 4, 3, [](int f, int, int) { return TClipRgb{255, 0, 0}; }));
    }
    case TClaimingShape::AudioChunks: {
      TTrack track;
      track.Sound = true;
      track.SampleEntry = PcmSoundEntry();
      track.SampleSize = 2;
      track.Times = {{claimed, 1}};  // one tick a sample: read a chunk at a time
      track.Chunks = {{1, claimed}};
      const std::uint32_t data_offset = static_cast<std::uint32_t>(FileType().size() + 8);
      track.ChunkOffsets.assign(20, data_offset);
      track.SampleCount = claimed;
      return Movie(track, std::string(64, '\0'), claimed);
    }
    case TClaimingShape::EditList: {
      constexpr std::uint32_t kFrames = 65536;
      TTrack track = RawVideoTrack(4, 4);
      track.SampleSize = 1;
      track.Edits = claimed;
      return Movie(track, std::string(48, '\0'), kFrames);
    }
  }
  return {};
}
