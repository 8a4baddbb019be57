/*
 * Turns a PNG's compressed image data into bitmap rows and back. Decoding pulls:
 * DecodePngImageData asks TInflater for one filtered row at a time, TInflater asks TIdatSource for
 * the next checked chunk when its input runs dry, and the row then passes through Unfilter and
 * TRowWriter into the caller's planes. The first failure ends the decoding and becomes the result.
 * Encoding runs the other way: a row is packed, Choose filters it and deflate adds to the output.
 * Both directions keep the previous unfiltered row, because the filters predict from it.
 */
#include "controls/png_codec.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <utility>

#include "controls/png_crc.h"

bool PngColorDepthValid(int color_type, int bit_depth) {
  switch (color_type) {
    case 0: return bit_depth == 1 || bit_depth == 2 || bit_depth == 4 || bit_depth == 8 || bit_depth == 16;
    case 3: return bit_depth == 1 || bit_depth == 2 || bit_depth == 4 || bit_depth == 8;
    case 2:
    case 4:
    case 6: return bit_depth == 8 || bit_depth == 16;
    default: return false;
  }
}

int PngChannels(int color_type) {
  switch (color_type) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
  }
}

int PngDibBitCount(int color_type, int bit_depth) {
  if (color_type == 2 || color_type == 6) return 24;
  if (color_type == 4) return 8;
  if (bit_depth == 1) return 1;
  if (bit_depth == 2 || bit_depth == 4) return 4;
  return 8;
}

std::optional<std::size_t> PngDibRowSize(int bit_count, std::uint32_t width) {
  // The product is taken in 64 bits so that it cannot wrap. Rows are padded to 4 bytes: 5 pixels
  // of 24 bits are 120 bits, (120 + 31) / 32 = 4 words, 16 bytes.
  const std::uint64_t bits = std::uint64_t{static_cast<std::uint32_t>(bit_count)} * width;
  const std::uint64_t size = (bits + 31) / 32 * 4;
  if (size > (std::uint64_t{1} << 40)) return std::nullopt;
  return static_cast<std::size_t>(size);
}

namespace {

std::uint32_t ReadBE32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

struct TPass {
  int x0, y0, dx, dy;
};
// The order is that of the passes in the stream, so it must not change. The last pass has dx 1 and
// x0 0, which the whole-row copy in TRowWriter relies on.
constexpr std::array<TPass, 7> kAdam7{{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                       {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}};

// Feeds zlib from the IDAT run, chunk by chunk, testing each chunk's CRC before its data is used.
class TIdatSource {
 public:
  TIdatSource(std::span<const std::uint8_t> kept, std::uint32_t first_length) : kept_(kept) {
    if (first_length > kept.size()) {
      status_ = TPngDecodeResult::Truncated;
      return;
    }
    OpenSegment(0, first_length);
  }
  // The next piece of compressed data; empty when the run ends (status() tells why).
  std::span<const std::uint8_t> Next() {
    if (status_ != TPngDecodeResult::Ok) return {};
    // A segment is handed out once; the exchange leaves pending_ empty, so the next call moves on
    // to the following chunk.
    if (!pending_.empty()) return std::exchange(pending_, {});
    // Past the current chunk's CRC: the next chunk must be another IDAT.
    if (pos_ + 8 > kept_.size()) {
      status_ = TPngDecodeResult::MissingIdat;
      return {};
    }
    const std::uint32_t length = ReadBE32(kept_.data() + pos_);
    if (std::memcmp(kept_.data() + pos_ + 4, "IDAT", 4) != 0) {
      status_ = TPngDecodeResult::MissingIdat;
      return {};
    }
    OpenSegment(pos_ + 8, length);
    // A chunk of length 0 leaves pending_ empty, and this call goes on to the chunk after it. If
    // opening failed, it returns empty at the first test.
    return Next();
  }
  TPngDecodeResult status() const { return status_; }

 private:
  // A chunk whose data starts at `start` (its name is the 4 bytes before it).
  void OpenSegment(std::size_t start, std::uint32_t length) {
    // Written as subtractions so that a huge length cannot wrap; both callers make sure that start
    // is within kept_. The 4 bytes are the chunk's CRC.
    if (length > kept_.size() - start || kept_.size() - start - length < 4) {
      status_ = TPngDecodeResult::Truncated;
      return;
    }
    static constexpr std::uint8_t kName[4] = {'I', 'D', 'A', 'T'};
    // The CRC covers name and data. The name comes from a constant because kept_ begins at the
    // first chunk's data, without its name; for later chunks Next has already compared the name.
    std::uint32_t crc = PngCrc32(0, kName);
    crc = PngCrc32(crc, kept_.subspan(start, length));
    if (crc != ReadBE32(kept_.data() + start + length)) {
      status_ = TPngDecodeResult::BadCrc;
      return;
    }
    pending_ = kept_.subspan(start, length);
    pos_ = start + length + 4;
  }

  std::span<const std::uint8_t> kept_;
  std::span<const std::uint8_t> pending_;
  std::size_t pos_ = 0;
  TPngDecodeResult status_ = TPngDecodeResult::Ok;
};

// Inflates on demand from a TIdatSource, which must outlive it. Copying is off because two objects
// would end the same zlib state.
class TInflater {
 public:
  explicit TInflater(TIdatSource& source) : source_(source) {
    std::memset(&z_, 0, sizeof z_);
    ok_ = inflateInit(&z_) == Z_OK;
  }
  ~TInflater() {
    if (ok_) inflateEnd(&z_);
  }
  TInflater(const TInflater&) = delete;
  TInflater& operator=(const TInflater&) = delete;

  // Fills `out` completely; false at the end of the data or on an error (result() tells).
  bool Read(std::uint8_t* out, std::size_t size) {
    if (!ok_ || result_ != TPngDecodeResult::Ok) return false;
    z_.next_out = out;
    z_.avail_out = static_cast<uInt>(size);
    while (z_.avail_out > 0) {
      if (z_.avail_in == 0) {
        if (ended_) {
          result_ = TPngDecodeResult::Truncated;
          return false;
        }
        const std::span<const std::uint8_t> piece = source_.Next();
        if (piece.empty()) {
          result_ = source_.status() == TPngDecodeResult::Ok ? TPngDecodeResult::Truncated : source_.status();
          return false;
        }
        z_.next_in = const_cast<Bytef*>(piece.data());
        z_.avail_in = static_cast<uInt>(piece.size());
      }
      const int rc = inflate(&z_, Z_NO_FLUSH);
      // Input after the stream's end is dropped. If this call just filled the buffer, the read
      // succeeds and the next one reports Truncated through ended_.
      if (rc == Z_STREAM_END) {
        ended_ = true;
        z_.avail_in = 0;
        if (z_.avail_out > 0) {
          result_ = TPngDecodeResult::Truncated;
          return false;
        }
      } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
        result_ = TPngDecodeResult::ZlibError;
        message_ = z_.msg != nullptr ? z_.msg : zError(rc);
        return false;
      } else if (rc == Z_BUF_ERROR && z_.avail_in != 0) {
        // No progress although there is input and room for output. Z_BUF_ERROR with the input used
        // up is no failure: the loop fetches the next piece.
        result_ = TPngDecodeResult::ZlibError;
        message_ = zError(rc);
        return false;
      }
    }
    return true;
  }
  bool ok() const { return ok_; }
  TPngDecodeResult result() const { return result_; }
  const std::string& message() const { return message_; }

 private:
  TIdatSource& source_;
  z_stream z_;
  bool ok_ = false;
  bool ended_ = false;
  TPngDecodeResult result_ = TPngDecodeResult::Ok;
  std::string message_;
};

// Picks the neighbour (a left, b above, c above left) closest to a + b - c. For 100, 120 and 90
// the estimate is 130, the distances are 30, 10 and 40, and 120 wins. Ties go to a, then b; PNG
// fixes this order, so changing it would garble pictures.
inline std::uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a);
  const int pb = std::abs(p - b);
  const int pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  if (pb <= pc) return static_cast<std::uint8_t>(b);
  return static_cast<std::uint8_t>(c);
}

// Undoes one row's filter in place. prev is the unfiltered previous row (zeros for the first).
bool Unfilter(std::uint8_t type, std::uint8_t* row, const std::uint8_t* prev, std::size_t n, std::size_t bpp) {
  switch (type) {
    case 0: return true;
    case 1:
      // Runs upwards because row[i - bpp] must already be unfiltered; the first bpp bytes have no
      // left neighbour and stay as they are.
      for (std::size_t i = bpp; i < n; ++i) row[i] = static_cast<std::uint8_t>(row[i] + row[i - bpp]);
      return true;
    case 2:
      for (std::size_t i = 0; i < n; ++i) row[i] = static_cast<std::uint8_t>(row[i] + prev[i]);
      return true;
    case 3:
      for (std::size_t i = 0; i < bpp && i < n; ++i) row[i] = static_cast<std::uint8_t>(row[i] + (prev[i] >> 1));
      for (std::size_t i = bpp; i < n; ++i) {
        row[i] = static_cast<std::uint8_t>(row[i] + ((row[i - bpp] + prev[i]) >> 1));
      }
      return true;
    case 4:
      // With left and upper left both 0, the Paeth prediction is the byte above.
      for (std::size_t i = 0; i < bpp && i < n; ++i) row[i] = static_cast<std::uint8_t>(row[i] + prev[i]);
      for (std::size_t i = bpp; i < n; ++i) {
        row[i] = static_cast<std::uint8_t>(row[i] + Paeth(row[i - bpp], prev[i], prev[i - bpp]));
      }
      return true;
    default: return false;
  }
}

// The leftmost sample sits in the highest bits: at depth 2, index 5 is in byte 1, shifted right by
// 6 - 2 = 4. The default serves depth 8; Write splits 16-bit samples itself.
inline std::uint8_t Sample(const std::uint8_t* raw, std::size_t index, int depth) {
  switch (depth) {
    case 1: return (raw[index >> 3] >> (7 - (index & 7))) & 1;
    case 2: return (raw[index >> 2] >> (6 - 2 * (index & 3))) & 3;
    case 4: return (raw[index >> 1] >> (4 - 4 * (index & 1))) & 15;
    default: return raw[index];
  }
}

// Changes only the bits of pixel x, since under Adam7 its neighbours in the same byte may come
// from earlier passes. At 4 bits, x = 3 is the low half of byte 1.
inline void PutIndex(std::uint8_t* row, std::uint32_t x, int bit_count, std::uint8_t v) {
  switch (bit_count) {
    case 1: {
      const std::uint8_t mask = static_cast<std::uint8_t>(0x80 >> (x & 7));
      row[x >> 3] = static_cast<std::uint8_t>(v ? row[x >> 3] | mask : row[x >> 3] & ~mask);
      break;
    }
    case 4: {
      const int shift = (x & 1) ? 0 : 4;
      row[x >> 1] = static_cast<std::uint8_t>((row[x >> 1] & ~(0xF << shift)) | ((v & 0xF) << shift));
      break;
    }
    default: row[x] = v;
  }
}

// Lays one unfiltered PNG row (pass row `py` of `pass`) into the bitmap layout.
class TRowWriter {
 public:
  TRowWriter(const TPngFormat& f, const TPngPixels& out) : f_(f), out_(out) {
    bit_count_ = PngDibBitCount(f.color_type, f.bit_depth);
    for (int i = 0; i < 256; ++i) gamma_[i] = out.gamma ? out.gamma[i] : static_cast<std::uint8_t>(i);
    identity_ = true;
    for (int i = 0; i < 256; ++i) identity_ = identity_ && gamma_[i] == i;
  }

  // y is a row of the picture, not of the pass. Sample i lands in column x0 + i * dx: with x0 = 4
  // and dx = 8, samples 0 and 1 go to columns 4 and 12. The extra plane is bottom-up like the
  // rows, while alpha is top-down: at height 3, y = 0 is bitmap row 2 but alpha row 0.
  void Write(const std::uint8_t* raw, std::uint32_t y, std::uint32_t x0, std::uint32_t dx, std::uint32_t count) {
    const std::size_t dib_row = static_cast<std::size_t>(f_.height - 1 - y) * out_.row_size;
    std::uint8_t* row = out_.rows + dib_row;
    std::uint8_t* extra = out_.extra ? out_.extra + dib_row : nullptr;
    std::uint8_t* alpha = out_.alpha ? out_.alpha + static_cast<std::size_t>(y) * f_.width : nullptr;
    const int depth = f_.bit_depth;
    switch (f_.color_type) {
      case 0:
      case 3:
        // These depths are packed alike in PNG and bitmap, and dx = 1 comes only with x0 = 0, so
        // the row is copied whole. 2-bit samples must be widened and 16-bit ones split.
        if (dx == 1 && (depth == 1 || depth == 4 || depth == 8)) {
          std::memcpy(row, raw, (static_cast<std::size_t>(count) * depth + 7) / 8);
          return;
        }
        for (std::uint32_t i = 0; i < count; ++i) {
          const std::uint32_t x = x0 + i * dx;
          if (depth == 16) {
            row[x] = raw[2 * i];
            if (extra) extra[x] = raw[2 * i + 1];
          } else {
            PutIndex(row, x, bit_count_, Sample(raw, i, depth));
          }
        }
        return;
      case 4:
        for (std::uint32_t i = 0; i < count; ++i) {
          const std::uint32_t x = x0 + i * dx;
          if (depth == 16) {
            row[x] = raw[4 * i];
            if (extra) extra[x] = raw[4 * i + 1];
            if (alpha) alpha[x] = raw[4 * i + 2];
          } else {
            row[x] = raw[2 * i];
            if (alpha) alpha[x] = raw[2 * i + 1];
          }
        }
        return;
      case 2:
      case 6: {
        const int channels = f_.color_type == 6 ? 4 : 3;
        if (depth == 8) {
          if (identity_) {
            for (std::uint32_t i = 0; i < count; ++i) {
              const std::uint8_t* s = raw + channels * i;
              std::uint8_t* d = row + 3 * (x0 + i * dx);
              d[0] = s[2];
              d[1] = s[1];
              d[2] = s[0];
            }
          } else {
            for (std::uint32_t i = 0; i < count; ++i) {
              const std::uint8_t* s = raw + channels * i;
              std::uint8_t* d = row + 3 * (x0 + i * dx);
              d[0] = gamma_[s[2]];
              d[1] = gamma_[s[1]];
              d[2] = gamma_[s[0]];
            }
          }
          if (channels == 4 && alpha) {
            for (std::uint32_t i = 0; i < count; ++i) alpha[x0 + i * dx] = raw[4 * i + 3];
          }
        } else {
          for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint8_t* s = raw + 2 * channels * i;
            const std::size_t at = 3 * static_cast<std::size_t>(x0 + i * dx);
            for (int c = 0; c < 3; ++c) {
              // c counts B, G, R: c = 0 reads blue's high byte at s[4] and its low byte at s[5].
              // Gamma is applied to the high byte only, and of the alpha sample only the high
              // byte, s[6], is kept.
              row[at + c] = gamma_[s[2 * (2 - c)]];
              if (extra) extra[at + c] = s[2 * (2 - c) + 1];
            }
            if (channels == 4 && alpha) alpha[x0 + i * dx] = s[6];
          }
        }
        return;
      }
      default: return;
    }
  }

 private:
  const TPngFormat& f_;
  const TPngPixels& out_;
  int bit_count_ = 8;
  std::uint8_t gamma_[256];
  bool identity_ = true;
};

}  // namespace

TPngDecodeResult DecodePngImageData(const TPngFormat& format, std::span<const std::uint8_t> kept,
                                    std::uint32_t first_length, const TPngPixels& out, std::string* zlib_message) {
  if (format.width == 0 || format.height == 0 || out.rows == nullptr ||
      !PngColorDepthValid(format.color_type, format.bit_depth)) {
    return TPngDecodeResult::Truncated;
  }
  TIdatSource source(kept, first_length);
  if (source.status() != TPngDecodeResult::Ok) return source.status();
  TInflater inflater(source);
  if (!inflater.ok()) return TPngDecodeResult::ZlibError;

  const int bits_per_pixel = PngChannels(format.color_type) * format.bit_depth;
  // The filters work on bytes: below 8 bits per pixel the left neighbour is simply the previous
  // byte.
  const std::size_t bpp = std::max(1, bits_per_pixel / 8);
  const std::size_t full_bytes = (static_cast<std::size_t>(format.width) * bits_per_pixel + 7) / 8;
  // Two rows, each led by its filter byte, sized for the full width; no pass has a wider row.
  std::vector<std::uint8_t> buffers(2 * (full_bytes + 1), 0);
  TRowWriter writer(format, out);

  const bool adam7 = format.interlace == 1;
  const int passes = adam7 ? 7 : 1;
  for (int p = 0; p < passes; ++p) {
    const TPass pass = adam7 ? kAdam7[p] : TPass{0, 0, 1, 1};
    // A pass without pixels has no bytes in the stream, not even filter bytes. The test also keeps
    // the unsigned subtractions below from wrapping.
    if (format.width <= static_cast<std::uint32_t>(pass.x0) || format.height <= static_cast<std::uint32_t>(pass.y0)) {
      continue;
    }
    // Rounded up: width 10 with x0 = 2 and dx = 4 gives (10 - 2 + 3) / 4 = 2, the columns 2 and 6.
    const std::uint32_t pw = (format.width - pass.x0 + pass.dx - 1) / pass.dx;
    const std::uint32_t ph = (format.height - pass.y0 + pass.dy - 1) / pass.dy;
    const std::size_t n = (static_cast<std::size_t>(pw) * bits_per_pixel + 7) / 8;
    std::uint8_t* cur = buffers.data();
    std::uint8_t* prev = buffers.data() + full_bytes + 1;
    // Each pass is filtered as a picture of its own, so its first row must see zeros above.
    std::fill(prev, prev + n + 1, 0);
    for (std::uint32_t y = 0; y < ph; ++y) {
      if (!inflater.Read(cur, n + 1)) {
        if (zlib_message != nullptr) *zlib_message = inflater.message();
        return inflater.result();
      }
      if (!Unfilter(cur[0], cur + 1, prev + 1, n, bpp)) return TPngDecodeResult::BadFilter;
      writer.Write(cur + 1, pass.y0 + y * pass.dy, pass.x0, pass.dx, pw);
      std::swap(cur, prev);
    }
  }
  return TPngDecodeResult::Ok;
}

namespace {

// Filters one row with the filters whose bits are set and leaves the winner, led by its filter
// byte, in best. The score counts bytes equal to one of the two before them, a rough measure of
// how well the row will deflate: 5 5 5 7 5 scores 2. Both scratch and best must hold n + 1 bytes.
std::uint8_t Choose(const std::uint8_t* rows, const std::uint8_t* prev, std::size_t n, std::size_t bpp,
                    std::uint8_t filter_set, std::vector<std::uint8_t>& scratch, std::vector<std::uint8_t>& best) {
  int enabled = 0;
  for (int f = 0; f < 5; ++f) enabled += (filter_set >> f) & 1;
  int chosen_score = -1;
  for (int f = 0; f < 5; ++f) {
    if (!((filter_set >> f) & 1)) continue;
    scratch[0] = static_cast<std::uint8_t>(f);
    std::uint8_t* d = scratch.data() + 1;
    for (std::size_t i = 0; i < n; ++i) {
      const int a = i >= bpp ? rows[i - bpp] : 0;
      const int b = prev[i];
      const int c = i >= bpp ? prev[i - bpp] : 0;
      int pred = 0;
      switch (f) {
        case 1: pred = a; break;
        case 2: pred = b; break;
        case 3: pred = (a + b) >> 1; break;
        case 4: pred = Paeth(a, b, c); break;
        default: break;
      }
      d[i] = static_cast<std::uint8_t>(rows[i] - pred);
    }
    if (enabled == 1) {
      best.swap(scratch);
      return static_cast<std::uint8_t>(f);
    }
    int score = 0;
    for (std::size_t j = 2; j < n; ++j) score += (d[j] == d[j - 1] || d[j] == d[j - 2]) ? 1 : 0;
    // Strictly greater, so a tie keeps the lower filter number; starting from -1 lets a score of 0
    // win.
    if (score > chosen_score) {
      chosen_score = score;
      best.assign(scratch.begin(), scratch.begin() + n + 1);
    }
  }
  if (chosen_score < 0) {  // no filter enabled: None
    best.assign(n + 1, 0);
    std::memcpy(best.data() + 1, rows, n);
  }
  return best[0];
}

}  // namespace

std::vector<std::uint8_t> EncodePngImageData(const TPngFormat& format, const TPngPixels& in, std::uint8_t filter_set,
                                             int level) {
  const int depth = format.bit_depth;
  const int channels = PngChannels(format.color_type);
  const int bits_per_pixel = channels * depth;
  const std::size_t bpp = std::max(1, bits_per_pixel / 8);
  const std::size_t n = (static_cast<std::size_t>(format.width) * bits_per_pixel + 7) / 8;
  const int bit_count = PngDibBitCount(format.color_type, depth == 2 ? 4 : depth);
  std::uint8_t gamma[256];
  for (int i = 0; i < 256; ++i) gamma[i] = in.gamma ? in.gamma[i] : static_cast<std::uint8_t>(i);

  z_stream z;
  std::memset(&z, 0, sizeof z);
  deflateInit(&z, std::clamp(level, 0, 9));
  std::vector<std::uint8_t> out;
  std::vector<std::uint8_t> raw(n, 0), prev(n, 0), scratch(n + 1), best(n + 1);
  std::uint8_t chunk[65536];
  // Feeds deflate and collects its output. A full chunk may mean that more is waiting, so it goes
  // on until one comes back partly empty. By then the input is consumed, which matters because
  // best is overwritten for the next row.
  auto pump = [&](const std::uint8_t* data, std::size_t size, int flush) {
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    do {
      z.next_out = chunk;
      z.avail_out = sizeof chunk;
      deflate(&z, flush);
      out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
    } while (z.avail_out == 0 || (flush == Z_FINISH && z.avail_in > 0));
  };
  for (std::uint32_t y = 0; y < format.height; ++y) {
    const std::uint8_t* row = in.rows + static_cast<std::size_t>(format.height - 1 - y) * in.row_size;
    const std::uint8_t* alpha = in.alpha ? in.alpha + static_cast<std::size_t>(y) * format.width : nullptr;
    // After the swap below, raw holds an older row. Samples under 8 bits are ORed in and the low
    // bytes of 16-bit samples are not written, so both need zeros here.
    std::fill(raw.begin(), raw.end(), 0);
    for (std::uint32_t x = 0; x < format.width; ++x) {
      switch (format.color_type) {
        case 0:
        case 3: {
          std::uint8_t v;
          if (bit_count == 1) v = (row[x >> 3] >> (7 - (x & 7))) & 1;
          else if (bit_count == 4) v = (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
          else v = row[x];
          if (depth == 16) {
            raw[2 * x] = v;
          } else if (depth == 8) {
            raw[x] = v;
          } else {
            const std::size_t bit = static_cast<std::size_t>(x) * depth;
            // The first sample goes into the highest bits: at depth 2, x = 5 gives bit 10, so byte
            // 1 and a shift of 8 - 2 - 2 = 4.
            raw[bit >> 3] |= static_cast<std::uint8_t>((v & ((1 << depth) - 1)) << (8 - depth - (bit & 7)));
          }
          break;
        }
        case 4: {
          const int s = depth / 8;
          raw[2 * s * x] = row[x];
          raw[2 * s * x + s] = alpha ? alpha[x] : 255;
          break;
        }
        default: {
          const int s = depth / 8;
          const std::size_t at = static_cast<std::size_t>(channels) * s * x;
          raw[at] = gamma[row[3 * x + 2]];
          raw[at + s] = gamma[row[3 * x + 1]];
          raw[at + 2 * s] = gamma[row[3 * x]];
          if (channels == 4) raw[at + 3 * s] = alpha ? alpha[x] : 255;
          break;
        }
      }
    }
    Choose(raw.data(), prev.data(), n, bpp, filter_set, scratch, best);
    pump(best.data(), n + 1, Z_NO_FLUSH);
    // The filters predict from unfiltered bytes, so raw, not best, becomes the previous row.
    std::swap(raw, prev);
  }
  // Drains what deflate still holds and writes the end of the stream.
  pump(nullptr, 0, Z_FINISH);
  deflateEnd(&z);
  return out;
}
