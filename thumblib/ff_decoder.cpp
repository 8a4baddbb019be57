#include "thumblib/ff_decoder.h"

#include <cstring>
#include <vector>

#include "platform/base/checked_file.h"
#include "platform/base/utf.h"
#include "thumblib/movie_tables.h"

namespace {

// The one demuxer family a video file may be read with (FFmpeg's MPEG-4 / QuickTime demuxer
// under all its names); probing is never left to the file's bytes.
constexpr const char* kFormatWhitelist = "mov,mp4,m4a,3gp,3g2,mj2";
// Only plain local files: no network, no pipes, no protocols that read other files.
constexpr const char* kProtocolWhitelist = "file";

bool FrameSizeAllowed(std::int64_t width, std::int64_t height) {
  return width > 0 && height > 0 && width <= kMaxFrameSide && height <= kMaxFrameSide &&
         width * height <= kMaxFramePixels;
}

// Option dictionaries handed to FFmpeg, freed on every path.
class Dictionaries {
 public:
  Dictionaries(const TLibAV& av, std::size_t count) : av_(av), items_(count, nullptr) {}
  ~Dictionaries() {
    for (AVDictionary*& item : items_) av_.av_dict_free(&item);
  }
  Dictionaries(const Dictionaries&) = delete;
  Dictionaries& operator=(const Dictionaries&) = delete;
  void SetAll(const char* key, const std::string& value) {
    for (AVDictionary*& item : items_) av_.av_dict_set(&item, key, value.c_str(), 0);
  }
  AVDictionary** Data() { return items_.empty() ? nullptr : items_.data(); }

 private:
  const TLibAV& av_;
  std::vector<AVDictionary*> items_;
};

// The display matrix a stream carries (9 values), or false when it has none.
bool StreamDisplayMatrix(const AVStream& stream, std::int32_t matrix[9]) {
#if LIBAVCODEC_VERSION_MAJOR >= 61
  const AVPacketSideData* items = stream.codecpar->coded_side_data;
  const int count = stream.codecpar->nb_coded_side_data;
#else
  const AVPacketSideData* items = stream.side_data;
  const int count = stream.nb_side_data;
#endif
  for (int i = 0; i < count; ++i) {
    if (items[i].type == AV_PKT_DATA_DISPLAYMATRIX && items[i].data && items[i].size >= 9 * sizeof(std::int32_t)) {
      std::memcpy(matrix, items[i].data, 9 * sizeof(std::int32_t));
      return true;
    }
  }
  return false;
}

// A picture buffer aligned for swscale's vector code.
TMallocBlock AlignedBlock(std::size_t size) {
  constexpr std::size_t kAlign = 64;
  const std::size_t rounded = (size + kAlign - 1) / kAlign * kAlign;
  return TMallocBlock(static_cast<std::uint8_t*>(std::aligned_alloc(kAlign, rounded)));
}

}  // namespace

std::string DemuxerNameFor(const std::string& format_name) {
  if (format_name.empty() || SameText(format_name, "m4v")) return "mp4";
  return format_name;
}

bool TFFDecoder::Fail(const std::string& text) {
  last_error_ = text;
  return false;
}

bool TFFDecoder::FailWith(const std::string& text, int av_error) {
  char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
  av_.av_strerror(av_error, buffer, sizeof buffer);
  return Fail(text + ": " + buffer);
}

bool TFFDecoder::Open(const std::string& file_name, const std::string& format_name) {
  Close();
  last_error_.clear();
  const AVInputFormat* input_format = av_.av_find_input_format(DemuxerNameFor(format_name).c_str());
  if (!input_format) return Fail("Unknown input format: " + format_name);

  // A video of a backup is outside data: it is opened once and checked (no link followed, no
  // FIFO or device), and FFmpeg reads that same file through the descriptor's name in /proc.
  const TCheckedFile file(file_name, kMaxMediaFileBytes);
  if (!file.Ok()) return Fail(file.Error());
  // The demuxer builds what the tables claim while it opens the file, beyond any bound set here.
  const std::string fault = MovieTablesFault(file.Descriptor(), file.Size());
  if (!fault.empty()) return Fail(fault + " (\"" + file_name + "\")");

  limits_ = TReadLimits();
  format_ = av_.avformat_alloc_context();
  if (!format_) return Fail("Out of memory for the movie");
  format_->interrupt_callback.callback = &TReadLimits::Interrupted;
  format_->interrupt_callback.opaque = &limits_;
  Dictionaries options(av_, 1);
  options.SetAll("format_whitelist", kFormatWhitelist);
  options.SetAll("protocol_whitelist", kProtocolWhitelist);
  options.SetAll("probesize", std::to_string(kProbeBytes));
  options.SetAll("analyzeduration", std::to_string(kAnalyseMicroseconds));
  // A frame near the media's start is taken whatever an edit list shows first; resolving edit
  // lists builds a new index for every edit.
  options.SetAll("ignore_editlist", "1");
  const std::string url = "file:/proc/self/fd/" + std::to_string(file.Descriptor());
  int result = av_.avformat_open_input(&format_, url.c_str(), input_format, options.Data());
  if (result < 0) return FailWith("Cannot open \"" + file_name + "\"", result);  // format_ is freed and null again

  Dictionaries stream_options(av_, format_->nb_streams);
  stream_options.SetAll("max_pixels", std::to_string(kMaxFramePixels));
  result = av_.avformat_find_stream_info(format_, stream_options.Data());
  if (result < 0) {
    Close();
    return FailWith("No stream information in \"" + file_name + "\"", result);
  }
  OpenVideoDecoder();
  return true;
}

void TFFDecoder::OpenVideoDecoder() {
  const AVCodec* codec = nullptr;
  const int index = av_.av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  if (index < 0 || !codec) {
    Fail("No decodable video stream");
    return;
  }
  const AVStream& stream = *format_->streams[index];
  const AVCodecParameters* parameters = stream.codecpar;
  // 0 stands for a size the header leaves to the decoder, which is held to max_pixels.
  if ((parameters->width != 0 || parameters->height != 0) && !FrameSizeAllowed(parameters->width, parameters->height)) {
    Fail("Video frame size " + std::to_string(parameters->width) + "x" + std::to_string(parameters->height) +
         " is too large");
    return;
  }
  codec_ = av_.avcodec_alloc_context3(codec);
  if (!codec_) return;
  int result = av_.avcodec_parameters_to_context(codec_, parameters);
  if (result >= 0) {
    Dictionaries options(av_, 1);
    options.SetAll("max_pixels", std::to_string(kMaxFramePixels));
    options.SetAll("threads", "1");
    result = av_.avcodec_open2(codec_, codec, options.Data());
  }
  packet_ = av_.av_packet_alloc();
  decoded_ = av_.av_frame_alloc();
  scratch_ = av_.av_frame_alloc();
  if (result < 0 || !packet_ || !decoded_ || !scratch_) {
    if (result < 0) FailWith("Cannot open the video decoder", result);
    av_.avcodec_free_context(&codec_);
    return;
  }
  stream_index_ = index;
  std::int32_t matrix[9];
  orientation_ = StreamDisplayMatrix(stream, matrix) ? OrientationFromDisplayMatrix(matrix) : TFrameOrientation();
  limits_.AllowFrame(parameters->width, parameters->height);
  // Only the video's packets are read from here on.
  for (unsigned i = 0; i < format_->nb_streams; ++i) {
    if (static_cast<int>(i) != index) format_->streams[i]->discard = AVDISCARD_ALL;
  }
}

bool TFFDecoder::DecodeNextFrame() {
  if (!codec_) return false;
  for (;;) {
    int result = av_.avcodec_receive_frame(codec_, scratch_);
    if (result >= 0) {
      av_.av_frame_unref(decoded_);
      av_.av_frame_move_ref(decoded_, scratch_);
      has_frame_ = true;
      return true;
    }
    if (result != AVERROR(EAGAIN)) return result == AVERROR_EOF ? false : FailWith("Decoding failed", result);
    if (draining_) return false;

    // Past a bound the reading ends as at the end of the file.
    result = limits_.PacketRead() ? av_.av_read_frame(format_, packet_) : AVERROR_EOF;
    if (result >= 0 && packet_->stream_index == stream_index_ && !limits_.PacketDecoded(packet_->size)) {
      av_.av_packet_unref(packet_);
      result = AVERROR_EOF;
    }
    if (result < 0) {
      // End of the file, an unreadable rest or a bound passed: let the decoder hand out what it
      // still holds.
      if (!limits_.Reason().empty()) last_error_ = limits_.Reason();
      draining_ = true;
      av_.avcodec_send_packet(codec_, nullptr);
      continue;
    }
    if (packet_->stream_index == stream_index_) {
      // A damaged packet is skipped; the frames after it may still decode.
      av_.avcodec_send_packet(codec_, packet_);
    }
    av_.av_packet_unref(packet_);
  }
}

TBmpImage TFFDecoder::FrameToBmp() {
  if (!has_frame_) {
    Fail("No frame was decoded");
    return {};
  }
  const AVFrame& frame = *decoded_;
  if (!FrameSizeAllowed(frame.width, frame.height)) {
    Fail("Decoded frame size " + std::to_string(frame.width) + "x" + std::to_string(frame.height) + " is out of range");
    return {};
  }
  const int width = frame.width;
  const int height = frame.height;
  SwsContext* scaler = av_.sws_getContext(width, height, static_cast<AVPixelFormat>(frame.format), width, height,
                                          AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!scaler) {
    Fail("Cannot convert frames of pixel format " + std::to_string(frame.format));
    return {};
  }
  struct ScalerGuard {
    const TLibAV& av;
    SwsContext* scaler;
    ~ScalerGuard() { av.sws_freeContext(scaler); }
  } scaler_guard{av_, scaler};
  // The frame's own colour matrix and range (video from phones is mostly BT.709); the call
  // is refused for pictures that are RGB already, which need neither.
  av_.sws_setColorspaceDetails(scaler, av_.sws_getCoefficients(frame.colorspace),
                               frame.color_range == AVCOL_RANGE_JPEG ? 1 : 0, av_.sws_getCoefficients(SWS_CS_DEFAULT),
                               1, 0, 1 << 16, 1 << 16);

  const std::size_t row_bytes = std::size_t(width) * 4;
  const int stride = static_cast<int>((row_bytes + 63) / 64 * 64);
  TMallocBlock pixels = AlignedBlock(std::size_t(stride) * std::size_t(height));
  if (!pixels) {
    Fail("Out of memory for the picture");
    return {};
  }
  std::uint8_t* planes[4] = {pixels.get(), nullptr, nullptr, nullptr};
  const int strides[4] = {stride, 0, 0, 0};
  if (av_.sws_scale(scaler, frame.data, frame.linesize, 0, height, planes, strides) != height) {
    Fail("The frame could not be converted");
    return {};
  }

  const bool swapped = orientation_.SwapsSides();
  TBmpImage image = NewBmpImage(swapped ? height : width, swapped ? width : height);
  if (!image.Data) {
    Fail("Out of memory for the picture");
    return {};
  }
  PlaceShownPicture(pixels.get(), std::size_t(stride), width, height, orientation_, image);
  return image;
}

void TFFDecoder::Close() {
  if (codec_) av_.avcodec_free_context(&codec_);
  if (format_) av_.avformat_close_input(&format_);
  if (packet_) av_.av_packet_free(&packet_);
  if (decoded_) av_.av_frame_free(&decoded_);
  if (scratch_) av_.av_frame_free(&scratch_);
  stream_index_ = -1;
  orientation_ = {};
  draining_ = false;
  has_frame_ = false;
}
