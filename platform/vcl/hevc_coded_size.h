#pragma once
// The size an HEVC picture is really coded at, read from its sequence parameter set: what a
// decoder allocates for it, whatever the HEIF item around it declares ('ispe'). Outside bytes:
// every read is checked against what is there; nothing is allocated beyond a copy of one
// parameter set (at most 64 KiB).
#include <cstdint>
#include <span>

struct THevcCodedSize {
  int Width = 0;   // pic_width_in_luma_samples
  int Height = 0;  // pic_height_in_luma_samples
  // Bytes a decoded pixel takes in the decoder's planes: 1.5 (4:2:0) to 3 (4:4:4) at 8 bits,
  // twice that above 8 bits; given in quarter bytes (6 to 24).
  int QuarterBytesPerPixel = 6;
};

// The coded size of the largest picture any sequence parameter set of the configuration record
// (an 'hvcC' property's content) describes, kept in `size` where larger than what it holds (0 x 0
// to begin with); false when the record or one of its parameter sets cannot be read (a decoder
// might read it otherwise). `length_bytes` gets the length of the NAL units' lengths in the
// item's data (1, 2 or 4).
bool ReadHvcCCodedSize(std::span<const std::uint8_t> hvcc, THevcCodedSize& size, int& length_bytes);

// The same for coded data (NAL units each after a big-endian length of `length_bytes`, 1 to 4):
// every unit is looked at (a parameter set in the data counts as one in the record).
bool ReadNalUnitsCodedSize(std::span<const std::uint8_t> data, int length_bytes, THevcCodedSize& size);

// One sequence parameter set (a NAL unit with its two-byte header, emulation prevention bytes
// in it): false when it is none, or cannot be read.
bool ReadSpsCodedSize(std::span<const std::uint8_t> nal, THevcCodedSize& size);
