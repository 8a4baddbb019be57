#include "platform/vcl/hevc_coded_size.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int kSpsNalType = 33;
constexpr std::size_t kMaxSpsBytes = 64 << 10;

// Reads bits of a parameter set, its emulation prevention bytes taken out. Past the end it reads
// zeros and says so (Failed).
class TBitReader {
 public:
  explicit TBitReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint32_t Bits(int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 1 | Bit();
    return value;
  }
  void Skip(int count) {
    for (int i = 0; i < count; ++i) Bit();
  }
  // Exp-Golomb, unsigned: at most 32 leading zeros.
  std::uint64_t Ue() {
    int zeros = 0;
    while (Bit() == 0) {
      if (++zeros > 32 || failed_) {
        failed_ = true;
        return 0;
      }
    }
    return ((std::uint64_t{1} << zeros) - 1) + Bits(zeros);
  }
  bool Failed() const { return failed_; }

 private:
  std::uint32_t Bit() {
    if (at_ >= bytes_.size() * 8) {
      failed_ = true;
      return 0;
    }
    const std::uint32_t bit = bytes_[at_ / 8] >> (7 - at_ % 8) & 1;
    ++at_;
    return bit;
  }
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
  bool failed_ = false;
};

std::uint32_t BigEndian(std::span<const std::uint8_t> b, std::size_t at, int length) {
  std::uint32_t value = 0;
  for (int i = 0; i < length; ++i) value = value << 8 | b[at + static_cast<std::size_t>(i)];
  return value;
}

bool IsSps(std::span<const std::uint8_t> nal) { return !nal.empty() && (nal[0] >> 1 & 0x3F) == kSpsNalType; }

// A parameter set read into `size` where it asks for more; false when it cannot be read.
bool KeepLarger(std::span<const std::uint8_t> nal, THevcCodedSize& size) {
  if (!IsSps(nal)) return true;
  THevcCodedSize found;
  if (!ReadSpsCodedSize(nal, found)) return false;
  const auto bytes = [](const THevcCodedSize& s) { return std::int64_t{s.Width} * s.Height * s.QuarterBytesPerPixel; };
  if (bytes(found) > bytes(size)) size = found;
  return true;
}

}  // namespace

bool ReadSpsCodedSize(std::span<const std::uint8_t> nal, THevcCodedSize& size) {
  if (nal.size() < 3 || !IsSps(nal)) return false;
  // The parameter set without its header and emulation prevention bytes (00 00 03).
  std::vector<std::uint8_t> rbsp;
  const std::span<const std::uint8_t> body = nal.subspan(2, std::min(nal.size() - 2, kMaxSpsBytes));
  rbsp.reserve(body.size());
  int zeros = 0;
  for (const std::uint8_t b : body) {
    if (zeros >= 2 && b == 3) {
      zeros = 0;
      continue;
    }
    zeros = b == 0 ? zeros + 1 : 0;
    rbsp.push_back(b);
  }
  TBitReader bits(rbsp);
  bits.Skip(4);  // sps_video_parameter_set_id
  const int sub_layers = static_cast<int>(bits.Bits(3));
  bits.Skip(1);   // sps_temporal_id_nesting_flag
  bits.Skip(96);  // the general profile, tier and level
  bool profile_present[8] = {}, level_present[8] = {};
  for (int i = 0; i < sub_layers; ++i) {
    profile_present[i] = bits.Bits(1) != 0;
    level_present[i] = bits.Bits(1) != 0;
  }
  if (sub_layers > 0) bits.Skip(2 * (8 - sub_layers));
  for (int i = 0; i < sub_layers; ++i) {
    if (profile_present[i]) bits.Skip(88);
    if (level_present[i]) bits.Skip(8);
  }
  bits.Ue();  // sps_seq_parameter_set_id
  const std::uint64_t chroma = bits.Ue();
  if (chroma == 3) bits.Skip(1);  // separate_colour_plane_flag
  const std::uint64_t width = bits.Ue();
  const std::uint64_t height = bits.Ue();
  if (bits.Bits(1) != 0)  // conformance_window_flag
    for (int i = 0; i < 4; ++i) bits.Ue();
  const std::uint64_t luma_depth = bits.Ue() + 8;
  const std::uint64_t chroma_depth = bits.Ue() + 8;
  if (bits.Failed() || chroma > 3 || width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
    return false;
  // Quarter bytes a pixel: the luma sample (4) and the chroma samples (0, 2, 4 or 8), each of
  // two bytes above 8 bits.
  static constexpr int kChromaQuarters[4] = {0, 2, 4, 8};
  const int sample = std::max(luma_depth, chroma_depth) > 8 ? 2 : 1;
  size.Width = static_cast<int>(width);
  size.Height = static_cast<int>(height);
  size.QuarterBytesPerPixel = (4 + kChromaQuarters[chroma]) * sample;
  return true;
}

bool ReadHvcCCodedSize(std::span<const std::uint8_t> hvcc, THevcCodedSize& size, int& length_bytes) {
  // 21 bytes of profile and format, the length of the data's NAL unit lengths less one, then the
  // number of arrays of NAL units; each array: its type, its count (16 bits) and the units, each
  // after its length (16 bits).
  if (hvcc.size() < 23) return false;
  length_bytes = (hvcc[21] & 3) + 1;
  std::size_t at = 23;
  for (int array = 0, arrays = hvcc[22]; array < arrays; ++array) {
    if (at + 3 > hvcc.size()) return false;
    const std::uint32_t count = BigEndian(hvcc, at + 1, 2);
    at += 3;
    for (std::uint32_t n = 0; n < count; ++n) {
      if (at + 2 > hvcc.size()) return false;
      const std::size_t length = BigEndian(hvcc, at, 2);
      at += 2;
      if (length > hvcc.size() - at || !KeepLarger(hvcc.subspan(at, length), size)) return false;
      at += length;
    }
  }
  return true;
}

bool ReadNalUnitsCodedSize(std::span<const std::uint8_t> data, int length_bytes, THevcCodedSize& size) {
  if (length_bytes < 1 || length_bytes > 4 || length_bytes == 3) return false;
  const std::size_t prefix = static_cast<std::size_t>(length_bytes);
  for (std::size_t at = 0; at + prefix <= data.size();) {
    const std::size_t length = BigEndian(data, at, length_bytes);
    at += prefix;
    // A unit cut by the end of the data is read as far as it goes, as a decoder would.
    const std::span<const std::uint8_t> nal = data.subspan(at, std::min(length, data.size() - at));
    if (!KeepLarger(nal, size)) return false;
    at += nal.size();
  }
  return true;
}
