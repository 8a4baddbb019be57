// JPEG through libjpeg(-turbo). libjpeg reports fatal errors by calling error_exit, which must
// not return; it jumps back (longjmp) into the function that started the work. Those functions
// create no C++ objects with destructors after their setjmp, so the jump skips nothing.
#include "platform/vcl/jpeg_image.h"

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/base/streams.h"

namespace {

struct TJpegError {
  // Has to stay first: ErrorExit turns the address of this member back into the whole TJpegError.
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// The message is formatted before the jump because the landing code destroys the libjpeg object.
// The jump is valid only while the function that called setjmp is still running.
[[noreturn]] void ErrorExit(j_common_ptr info) {
  auto* error = reinterpret_cast<TJpegError*>(info->err);
  (*info->err->format_message)(info, error->message);
  std::longjmp(error->jump, 1);
}

void QuietMessage(j_common_ptr) {}

// The error manager of one run: fatal errors jump back with their message, warnings are quiet.
jpeg_error_mgr* JumpingErrors(TJpegError& error) {
  // Fills in the whole table of handlers, so the two replacements have to come after it.
  jpeg_std_error(&error.pub);
  error.pub.error_exit = ErrorExit;
  error.pub.output_message = QuietMessage;
  error.message[0] = '\0';
  return &error.pub;
}

// Lives in the caller of DecodeInto, outside the reach of the jump, so its vector is destroyed
// normally even when libjpeg gives up halfway.
struct TDecoded {
  std::vector<std::uint8_t> pixels;  // BGRA or CMYK rows, 4 bytes a pixel
  unsigned width = 0;
  unsigned height = 0;
  bool cmyk = false;
  bool inverted_cmyk = false;
  bool grayscale = false;
  bool progressive = false;
  // Filled in by header-only runs; a full decode leaves it 0.
  std::uint64_t blocks = 0;  // of a pass over all components
  TJpegOutcome outcome = TJpegOutcome::Decoded;
  TJpegWork work;
  char error[JMSG_LENGTH_MAX] = {};
};

// Watches a decode held to limits: libjpeg calls the monitor as it reads the rows of each scan
// (and, of a picture of one scan, as it hands out rows); past a limit it jumps out as an error
// does.
struct TProgressWatch {
  jpeg_progress_mgr pub;  // first: libjpeg hands back its address
  const TJpegLimits* limits = nullptr;
  TJpegError* error = nullptr;
  TJpegWork work;
  // The scan and row counted last. The monitor can be called several times for one row, and these
  // keep that row from being added twice.
  int last_scan = 0;
  JDIMENSION last_row = 0;
  unsigned calls = 0;
  TJpegOutcome stop = TJpegOutcome::Decoded;
};

// The blocks one row of the scan being read passes over: the row of each of its components.
std::uint64_t ScanRowBlocks(j_decompress_ptr info) {
  std::uint64_t blocks = 0;
  // With a 640 pixel wide picture at 4:2:0, a row of an interleaved scan has 80 x 2 luma blocks
  // and 40 x 1 for each of two chroma components: 240 in all. A scan of luma alone counts 160.
  for (int i = 0; i < info->comps_in_scan && i < MAX_COMPS_IN_SCAN; ++i) {
    const jpeg_component_info* component = info->cur_comp_info[i];
    if (component != nullptr)
      blocks += static_cast<std::uint64_t>(component->width_in_blocks) * static_cast<std::uint64_t>(component->v_samp_factor);
  }
  return blocks;
}

// Adds up the work as the input advances and compares it with the limits. The count goes up when a
// row is first seen, so a scan costs its blocks even if it holds hardly any data.
void WatchProgress(j_common_ptr common) {
  auto* watch = reinterpret_cast<TProgressWatch*>(common->progress);
  auto* info = reinterpret_cast<j_decompress_ptr>(common);
  const int scan = info->input_scan_number;
  if (scan > 0 && (scan != watch->last_scan || info->input_iMCU_row != watch->last_row)) {
    watch->work.BlockVisits += ScanRowBlocks(info);
    watch->last_scan = scan;
    watch->last_row = info->input_iMCU_row;
  }
  watch->work.Scans = scan;
  const TJpegLimits& limits = *watch->limits;
  if ((limits.MaxScans > 0 && scan > limits.MaxScans) ||
      (limits.MaxBlockVisits > 0 && watch->work.BlockVisits > limits.MaxBlockVisits)) {
    watch->stop = TJpegOutcome::OverWork;
  } else if (limits.Interrupted && ++watch->calls % 16 == 0 && limits.Interrupted()) {
    // The callback is asked on every 16th call that is within the other limits, which keeps its
    // cost low; a request to stop therefore takes effect with a small delay.
    watch->stop = TJpegOutcome::Interrupted;
  }
  // Lands in DecodeInto's setjmp branch, which tells this stop from a libjpeg error by `stop`
  // being something other than Decoded.
  if (watch->stop != TJpegOutcome::Decoded) std::longjmp(watch->error->jump, 1);
}

// Needs a header that has been read, as the component sizes come from it. For 640 x 480 at 4:2:0
// that is 80 x 60 + 2 x 40 x 30 = 6000 blocks.
std::uint64_t PassBlocks(j_decompress_ptr info) {
  std::uint64_t blocks = 0;
  for (int i = 0; i < info->num_components; ++i) {
    const jpeg_component_info& component = info->comp_info[i];
    blocks += static_cast<std::uint64_t>(component.width_in_blocks) * component.height_in_blocks;
  }
  return blocks;
}

// Decodes into `out` (made by the caller). False with out.error and out.outcome set on failure.
// With `limits` the decode is watched and held to them.
bool DecodeInto(const std::uint8_t* data, std::size_t size, int denominator, TDecoded* out, bool header_only,
                const TJpegLimits* limits = nullptr) {
  jpeg_decompress_struct info;
  TJpegError error;
  TProgressWatch watch;
  // `err` has to be set before jpeg_create_decompress, which may already report an error through
  // it. The zeroed struct lets the failure branch call jpeg_destroy_decompress even when creation
  // did not finish.
  std::memset(&info, 0, sizeof info);
  info.err = JumpingErrors(error);
  if (setjmp(error.jump) != 0) {
    // Work done up to the stop is handed out too, so a caller can see what a refused picture cost.
    out->work = watch.work;
    if (watch.stop != TJpegOutcome::Decoded) {
      out->outcome = watch.stop;
      std::snprintf(out->error, sizeof out->error, "%s",
                    watch.stop == TJpegOutcome::Interrupted ? "interrupted" : "past the work a picture may take");
    } else {
      // JERR_NO_BACKING_STORE comes up when the memory cap would push coefficients out to storage
      // that is not there, so it counts as a memory limit and not as damage.
      const int code = error.pub.msg_code;
      out->outcome = code == JERR_NO_BACKING_STORE || code == JERR_OUT_OF_MEMORY ? TJpegOutcome::OverMemory
                                                                                  : TJpegOutcome::Refused;
      std::snprintf(out->error, sizeof out->error, "%s", error.message);
    }
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  // Set after creation because jpeg_create_decompress clears the struct, keeping little more than
  // `err`; a cap or monitor put in earlier would be lost.
  if (limits != nullptr) {
    // The field is a long, so a larger cap is cut to LONG_MAX instead of turning negative in the
    // cast.
    if (limits->MaxMemoryBytes > 0)
      info.mem->max_memory_to_use = static_cast<long>(std::min<std::uint64_t>(limits->MaxMemoryBytes, LONG_MAX));
    watch.pub.progress_monitor = WatchProgress;
    watch.limits = limits;
    watch.error = &error;
    info.progress = &watch.pub;
  }
  // libjpeg reads straight from `data` without a copy, so the bytes have to stay in place until
  // the object is destroyed.
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  out->width = info.image_width;
  out->height = info.image_height;
  out->grayscale = info.jpeg_color_space == JCS_GRAYSCALE;
  out->progressive = info.progressive_mode;
  // Checked before jpeg_start_decompress, which allocates working memory according to the
  // picture's size.
  if (!PictureSizeAllowed(info.image_width, info.image_height)) {
    jpeg_destroy_decompress(&info);
    out->outcome = TJpegOutcome::TooLarge;
    std::snprintf(out->error, sizeof out->error, "picture too large (%u x %u)", info.image_width, info.image_height);
    return false;
  }
  if (header_only) {
    jpeg_calc_output_dimensions(&info);
    out->blocks = PassBlocks(&info);
    jpeg_destroy_decompress(&info);
    return true;
  }
  // libjpeg does not turn CMYK or YCCK into RGB, so both come out as CMYK and ToBitmap converts
  // them. Everything else is asked for as BGRX. Either way a pixel takes 4 bytes, which the stride
  // below relies on.
  out->cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  out->inverted_cmyk = out->cmyk && info.saw_Adobe_marker;
  info.out_color_space = out->cmyk ? JCS_CMYK : JCS_EXT_BGRX;
  info.scale_num = 1;
  info.scale_denom = static_cast<unsigned>(denominator);
  jpeg_start_decompress(&info);
  // From here on the size is that of the scaled output, rounded up: a width of 1001 at a
  // denominator of 4 gives 251.
  out->width = info.output_width;
  out->height = info.output_height;
  if (info.output_components != 4) {
    jpeg_destroy_decompress(&info);
    out->outcome = TJpegOutcome::Refused;
    std::snprintf(out->error, sizeof out->error, "unexpected colour layout");
    return false;
  }
  const std::size_t stride = static_cast<std::size_t>(info.output_width) * 4;
  bool allocated = true;
  // A failed allocation is caught here so that the decompressor is destroyed before returning; an
  // exception leaving this function would leak it.
  try {
    out->pixels.resize(stride * info.output_height);
  } catch (...) {
    allocated = false;
  }
  if (!allocated) {
    jpeg_destroy_decompress(&info);
    out->outcome = TJpegOutcome::OverMemory;
    std::snprintf(out->error, sizeof out->error, "out of memory");
    return false;
  }
  // jpeg_read_scanlines advances output_scanline itself. The memory source supplies an end marker
  // when the data runs out, so a picture cut short still fills its rows.
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out->pixels.data() + stride * info.output_scanline;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  out->work = watch.work;
  return true;
}

struct TEncoded {
  // Starts null so that jpeg_mem_dest allocates the buffer with malloc; hence EncodeJpeg releases
  // it with free and not delete.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  char error[JMSG_LENGTH_MAX] = {};
};

// Expects tightly packed rows of width x 4 bytes; the fourth byte of a pixel is ignored.
bool EncodeInto(const std::uint8_t* bgrx, int width, int height, int quality, TEncoded* out) {
  jpeg_compress_struct info;
  TJpegError error;
  std::memset(&info, 0, sizeof info);
  info.err = JumpingErrors(error);
  if (setjmp(error.jump) != 0) {
    jpeg_destroy_compress(&info);
    std::snprintf(out->error, sizeof out->error, "%s", error.message);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &out->buffer, &out->size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 4;
  info.in_color_space = JCS_EXT_BGRX;
  // The defaults depend on in_color_space, so that is set first. They also choose a quality of
  // their own, so jpeg_set_quality has to follow; its TRUE keeps the quantization tables within
  // the baseline range.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  while (info.next_scanline < info.image_height) {
    // The const_cast is there for the library's parameter type; the compressor only reads the
    // rows.
    JSAMPROW row = const_cast<std::uint8_t*>(bgrx) + stride * info.next_scanline;
    jpeg_write_scanlines(&info, &row, 1);
  }
  // Flushes the last bytes; `buffer` and `size` describe the finished picture only after this.
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

int Denominator(TJPEGScale scale) {
  switch (scale) {
    case jsHalf: return 2;
    case jsQuarter: return 4;
    case jsEighth: return 8;
    default: return 1;
  }
}

}  // namespace

// Runs libjpeg over the header only. `width` and `height` are left alone when the answer is false.
bool ReadJpegSize(std::span<const std::uint8_t> bytes, int& width, int& height) {
  if (bytes.size() < 3 || bytes[0] != 0xFF || bytes[1] != 0xD8) return false;
  TDecoded decoded;
  if (!DecodeInto(bytes.data(), bytes.size(), 1, &decoded, true)) return false;
  width = static_cast<int>(decoded.width);
  height = static_cast<int>(decoded.height);
  return true;
}

namespace {

// The decoded pixels as a pf24bit bitmap (CMYK turned into RGB).
void ToBitmap(const TDecoded& decoded, TBitmap& out) {
  out.SetPixelFormat(pf24bit);
  out.SetSize(static_cast<int>(decoded.width), static_cast<int>(decoded.height));
  const std::size_t stride = static_cast<std::size_t>(decoded.width) * 4;
  for (unsigned y = 0; y < decoded.height; ++y) {
    std::uint32_t* row = out.ScanLine(static_cast<int>(y));
    const std::uint8_t* src = decoded.pixels.data() + stride * y;
    for (unsigned x = 0; x < decoded.width; ++x) {
      const std::uint8_t* p = src + static_cast<std::size_t>(x) * 4;
      std::uint32_t b = p[0];
      std::uint32_t g = p[1];
      std::uint32_t r = p[2];
      if (decoded.cmyk) {
        // libjpeg hands CMYK out as stored; Adobe files store it inverted.
        std::uint32_t c = p[0], m = p[1], yy = p[2], k = p[3];
        // After this step 255 means no ink in either case. With c = 200 and k = 128, red is 200 *
        // 128 / 255 = 100; a file stored the other way holds 55 and 127 for the same colour.
        if (!decoded.inverted_cmyk) {
          c = 255 - c;
          m = 255 - m;
          yy = 255 - yy;
          k = 255 - k;
        }
        r = c * k / 255;
        g = m * k / 255;
        b = yy * k / 255;
      }
      // Alpha is set to opaque here, as the fourth source byte is padding or the K of CMYK.
      row[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
    }
  }
}

bool StartsAsJpeg(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8;
}

// A source of the first bytes of a file that suspends the decoder where they end, so that a
// header longer than them is told from a damaged one.
struct TPrefixSource {
  jpeg_source_mgr pub;  // first: libjpeg hands back its address
};

void PrefixInit(j_decompress_ptr) {}
// FALSE makes jpeg_read_header return JPEG_SUSPENDED instead of raising an error when the bytes
// run out.
boolean PrefixFill(j_decompress_ptr) { return FALSE; }
// A skip past the end just empties the buffer; the next read then asks PrefixFill and suspends.
// Counts of zero or less are dropped first, since a negative one would become huge as a size_t.
void PrefixSkip(j_decompress_ptr info, long count) {
  jpeg_source_mgr& source = *info->src;
  if (count <= 0) return;
  const auto skip = std::min(static_cast<std::size_t>(count), source.bytes_in_buffer);
  source.next_input_byte += skip;
  source.bytes_in_buffer -= skip;
}
void PrefixTerm(j_decompress_ptr) {}

}  // namespace

// Decodes without limits or a monitor. `out` is written only after the whole decode succeeded, so
// it keeps its old picture when this throws.
void DecodeJpeg(std::span<const std::uint8_t> bytes, int scale_denominator, TBitmap& out) {
  if (!StartsAsJpeg(bytes)) throw EJPEG("JPEG error #53: not a JPEG picture");
  TDecoded decoded;
  if (!DecodeInto(bytes.data(), bytes.size(), scale_denominator, &decoded, false)) {
    throw EJPEG(std::string("JPEG error: ") + decoded.error);
  }
  ToBitmap(decoded, out);
}

TJpegOutcome DecodeJpegWithin(std::span<const std::uint8_t> bytes, int scale_denominator, const TJpegLimits& limits,
                              TBitmap& out, TJpegWork* work) {
  if (!StartsAsJpeg(bytes)) return TJpegOutcome::NotJpeg;
  TDecoded decoded;
  const bool ok = DecodeInto(bytes.data(), bytes.size(), scale_denominator, &decoded, false, &limits);
  // Copied before the result is looked at, so the cost is reported for decodes given up as well.
  // When the bytes are not a JPEG, `work` is not touched.
  if (work != nullptr) *work = decoded.work;
  if (!ok) return decoded.outcome;
  ToBitmap(decoded, out);
  return TJpegOutcome::Decoded;
}

TJpegHeaderRead ReadJpegHeaderOf(std::span<const std::uint8_t> head, bool whole, TJpegHeader& header) {
  // Fewer than 3 bytes of an unfinished file are not judged, whatever they hold; the caller is
  // asked for more.
  if (!StartsAsJpeg(head)) return head.size() < 3 && !whole ? TJpegHeaderRead::NeedMore : TJpegHeaderRead::NotJpeg;
  jpeg_decompress_struct info;
  TJpegError error;
  TPrefixSource source;
  std::memset(&info, 0, sizeof info);
  std::memset(&source, 0, sizeof source);
  info.err = JumpingErrors(error);
  if (setjmp(error.jump) != 0) {
    jpeg_destroy_decompress(&info);
    return TJpegHeaderRead::Refused;
  }
  jpeg_create_decompress(&info);
  source.pub.init_source = PrefixInit;
  source.pub.fill_input_buffer = PrefixFill;
  source.pub.skip_input_data = PrefixSkip;
  source.pub.resync_to_restart = jpeg_resync_to_restart;
  source.pub.term_source = PrefixTerm;
  source.pub.next_input_byte = head.data();
  source.pub.bytes_in_buffer = head.size();
  info.src = &source.pub;
  const int read = jpeg_read_header(&info, TRUE);
  TJpegHeaderRead answer = TJpegHeaderRead::Refused;
  if (read == JPEG_SUSPENDED) {
    // Running out of bytes is only a reason to ask for more while the file has more; in a whole
    // file it means that the header is cut off.
    answer = whole ? TJpegHeaderRead::Refused : TJpegHeaderRead::NeedMore;
  } else if (read == JPEG_HEADER_OK) {
    if (!PictureSizeAllowed(info.image_width, info.image_height)) {
      answer = TJpegHeaderRead::TooLarge;
    } else {
      jpeg_calc_output_dimensions(&info);
      // `header` is filled in only on the way to Read; with other answers it keeps what the caller
      // had in it.
      header.Width = static_cast<int>(info.image_width);
      header.Height = static_cast<int>(info.image_height);
      header.Progressive = info.progressive_mode;
      header.Blocks = PassBlocks(&info);
      answer = TJpegHeaderRead::Read;
    }
  }
  jpeg_destroy_decompress(&info);
  return answer;
}

std::vector<std::uint8_t> EncodeJpeg(TBitmap& bitmap, int quality) {
  const int w = bitmap.Width();
  const int h = bitmap.Height();
  if (w <= 0 || h <= 0) throw EJPEG("JPEG error: an empty picture cannot be compressed");
  std::vector<std::uint8_t> bgrx(static_cast<std::size_t>(w) * h * 4);
  // Copies row by row through ScanLine, so the result is top-down and packed whatever the bitmap's
  // own layout.
  for (int y = 0; y < h; ++y) std::memcpy(bgrx.data() + static_cast<std::size_t>(y) * w * 4, bitmap.ScanLine(y), static_cast<std::size_t>(w) * 4);
  TEncoded encoded;
  const bool ok = EncodeInto(bgrx.data(), w, h, std::clamp(quality, 1, 100), &encoded);
  std::vector<std::uint8_t> result;
  if (ok && encoded.buffer != nullptr) result.assign(encoded.buffer, encoded.buffer + encoded.size);
  std::free(encoded.buffer);
  if (!ok) throw EJPEG(std::string("JPEG error: ") + encoded.error);
  return result;
}

// TJPEGImage

TJPEGImage::TJPEGImage() = default;
// The handler is dropped before the members and the base class go, so nothing that runs during the
// teardown can call it.
TJPEGImage::~TJPEGImage() { OnChange = nullptr; }

// Affects the next compression only; compressed bytes already held are not made again.
void TJPEGImage::SetCompressionQuality(int quality) { quality_ = std::clamp(quality, 1, 100); }

void TJPEGImage::SetScale(TJPEGScale scale) {
  if (scale == scale_) return;
  scale_ = scale;
  // Pixels are dropped only when the compressed bytes can bring them back. For an assigned bitmap
  // not yet compressed they are the sole copy.
  if (!data_.empty()) bitmap_.reset();
  Changed(this);
}

bool TJPEGImage::GetEmpty() const { return data_.empty() && (!bitmap_ || bitmap_->Empty()); }

// Gives the size at the current scale without decoding, rounded up as the decoder does: 1001 at
// jsQuarter is (1001 + 3) / 4 = 251. Once pixels exist, their own size counts.
int TJPEGImage::GetWidth() const {
  if (bitmap_) return bitmap_->Width();
  const int d = Denominator(scale_);
  return (width_ + d - 1) / d;
}

int TJPEGImage::GetHeight() const {
  if (bitmap_) return bitmap_->Height();
  const int d = Denominator(scale_);
  return (height_ + d - 1) / d;
}

void TJPEGImage::SetWidth(int) { throw EInvalidGraphicOperation("Cannot change the size of a JPEG image"); }
void TJPEGImage::SetHeight(int) { throw EInvalidGraphicOperation("Cannot change the size of a JPEG image"); }

// The header is checked before any member changes, so a refused picture leaves the old one in
// place. Scale and quality carry over to the new picture.
void TJPEGImage::LoadFromBytes(std::span<const std::uint8_t> bytes) {
  int w = 0;
  int h = 0;
  if (!ReadJpegSize(bytes, w, h)) {
    // ReadJpegSize answers only true or false, so the header is read once more to get the error
    // text.
    TDecoded probe;
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && !DecodeInto(bytes.data(), bytes.size(), 1, &probe, true)) {
      throw EJPEG(std::string("JPEG error: ") + probe.error);
    }
    throw EJPEG("JPEG error #53: not a JPEG picture");
  }
  data_.assign(bytes.begin(), bytes.end());
  width_ = w;
  height_ = h;
  bitmap_.reset();
  TDecoded header;
  DecodeInto(bytes.data(), bytes.size(), 1, &header, true);
  grayscale_ = header.grayscale;
  Changed(this);
}

void TJPEGImage::LoadFromStream(TStream& stream) {
  LoadFromBytes(stream.ReadRemaining(std::size_t{512} << 20));
}

// Pixels without compressed bytes are compressed first; an empty image writes nothing.
void TJPEGImage::SaveToStream(TStream& stream) {
  JPEGNeeded();
  if (!data_.empty()) stream.WriteBuffer(data_.data(), static_cast<std::int64_t>(data_.size()));
}

void TJPEGImage::DIBNeeded() {
  if (bitmap_ || data_.empty()) return;
  // Decoded into a local bitmap, so `bitmap_` stays null if DecodeJpeg throws and a later call
  // tries again.
  auto bitmap = std::make_unique<TBitmap>();
  DecodeJpeg(data_, Denominator(scale_), *bitmap);
  bitmap_ = std::move(bitmap);
}

// Does nothing when compressed bytes exist, so loaded pictures are not compressed a second time
// and lose no quality.
void TJPEGImage::JPEGNeeded() {
  if (!data_.empty() || !bitmap_ || bitmap_->Empty()) return;
  data_ = EncodeJpeg(*bitmap_, quality_);
  width_ = bitmap_->Width();
  height_ = bitmap_->Height();
}

void TJPEGImage::Assign(TPersistent* source) {
  if (source == this) return;
  if (auto* other = dynamic_cast<TJPEGImage*>(source)) {
    data_ = other->data_;
    width_ = other->width_;
    height_ = other->height_;
    quality_ = other->quality_;
    scale_ = other->scale_;
    grayscale_ = other->grayscale_;
    bitmap_.reset();
    // With compressed bytes copied, this image decodes its own pixels when needed; the other's
    // bitmap is copied only when there is nothing else to take.
    if (other->bitmap_ && data_.empty()) {
      bitmap_ = std::make_unique<TBitmap>();
      bitmap_->Assign(other->bitmap_.get());
    }
    Changed(this);
    return;
  }
  if (auto* graphic = dynamic_cast<TGraphic*>(source)) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->Assign(graphic);
    bitmap->SetPixelFormat(pf24bit);
    // Old compressed bytes have to go, or JPEGNeeded would keep them and SaveToStream would write
    // the previous picture. The conversion above comes first, so a failure there changes nothing.
    data_.clear();
    bitmap_ = std::move(bitmap);
    width_ = bitmap_->Width();
    height_ = bitmap_->Height();
    // The new pixels are already at their final size, so a scale left from before must not apply
    // once they are compressed and decoded again.
    scale_ = jsFullSize;
    Changed(this);
    return;
  }
  TGraphic::Assign(source);
}

