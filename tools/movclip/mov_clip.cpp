#include "tools/movclip/mov_clip.h"

#include <string_view>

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

// The unity transformation matrix of movie and track headers.
void PutMatrix(std::string& out) {
  for (std::uint32_t value : {0x00010000u, 0u, 0u, 0u, 0x00010000u, 0u, 0u, 0u, 0x40000000u}) PutU32(out, value);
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
  PutMatrix(p);
  PutZeros(p, 24);  // preview, poster, selection and current times
  PutU32(p, 2);     // next track id
  return Box("mvhd", p);
}

std::string TrackHeader(std::uint32_t duration, std::uint16_t width, std::uint16_t height) {
  std::string p;
  PutU32(p, 0x0000000F);  // version 0; enabled, in movie, in preview, in poster
  PutZeros(p, 8);
  PutU32(p, 1);  // track id
  PutZeros(p, 4);
  PutU32(p, duration);
  PutZeros(p, 16);  // reserved, layer, alternate group, volume, reserved
  PutMatrix(p);
  PutU32(p, std::uint32_t{width} << 16);
  PutU32(p, std::uint32_t{height} << 16);
  return Box("tkhd", p);
}

// `frames` samples as the tables say (the movie may hold fewer).
std::string MediaBox(std::uint32_t frames, std::uint16_t width, std::uint16_t height, std::uint32_t data_offset) {
  std::string mdhd;
  PutZeros(mdhd, 12);
  PutU32(mdhd, kTimeScale);
  PutU32(mdhd, frames);
  PutU16(mdhd, 0);  // language
  PutU16(mdhd, 0);  // quality

  std::string hdlr;
  PutZeros(hdlr, 4);
  hdlr += "mhlrvide";
  PutZeros(hdlr, 12);  // manufacturer, flags, flags mask
  PutZeros(hdlr, 1);   // empty name

  std::string vmhd;
  PutU32(vmhd, 1);
  PutZeros(vmhd, 8);  // graphics mode, opcolor

  std::string dref;
  PutZeros(dref, 4);
  PutU32(dref, 1);
  std::string self_reference;
  PutU32(self_reference, 1);  // flag: the data is in this file
  dref += Box("alis", self_reference);

  std::string entry;  // visual sample description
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
  std::string stsd;
  PutZeros(stsd, 4);
  PutU32(stsd, 1);
  stsd += Box("raw ", entry);

  std::string stts;
  PutZeros(stts, 4);
  PutU32(stts, 1);
  PutU32(stts, frames);
  PutU32(stts, 1);
  std::string stsc;
  PutZeros(stsc, 4);
  PutU32(stsc, 1);
  PutU32(stsc, 1);
  PutU32(stsc, frames);  // all frames in one chunk
  PutU32(stsc, 1);
  std::string stsz;
  PutZeros(stsz, 4);
  PutU32(stsz, std::uint32_t{width} * height * 3);
  PutU32(stsz, frames);
  std::string stco;
  PutZeros(stco, 4);
  PutU32(stco, 1);
  PutU32(stco, data_offset);

  const std::string stbl =
      Box("stbl", Box("stsd", stsd) + Box("stts", stts) + Box("stsc", stsc) + Box("stsz", stsz) + Box("stco", stco));
  const std::string minf = Box("minf", Box("vmhd", vmhd) + Box("dinf", Box("dref", dref)) + stbl);
  return Box("mdia", Box("mdhd", mdhd) + Box("hdlr", hdlr) + minf);
}

}  // namespace

std::string MakeRawQuickTimeClip(std::uint16_t width, std::uint16_t height) { return MakeLyingQuickTimeClip(width, height, 3); }

std::string MakeLyingQuickTimeClip(std::uint16_t width, std::uint16_t height, std::uint32_t claimed_frames) {
  const std::uint8_t colours[][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  const std::uint32_t frames = claimed_frames;
  std::string pixels;
  for (const auto& rgb : colours) {
    for (std::uint32_t i = 0; i < std::uint32_t{width} * height; ++i)
      pixels.append(reinterpret_cast<const char*>(rgb), 3);
  }
  std::string ftyp;
  ftyp += "qt  ";
  PutU32(ftyp, 0x200);
  ftyp += "qt  ";
  std::string out = Box("ftyp", ftyp);
  const std::uint32_t data_offset = static_cast<std::uint32_t>(out.size() + 8);
  out += Box("mdat", pixels);
  out += Box("moov", MovieHeader(frames) + Box("trak", TrackHeader(frames, width, height) +
                                                           MediaBox(frames, width, height, data_offset)));
  return out;
}
