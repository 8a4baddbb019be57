#pragma once
// One video decoder over the run-time bound FFmpeg calls: opens a file of the MPEG-4 /
// QuickTime family, decodes frames of its main video stream one after another and renders the
// last decoded frame as a BMP file image, as a player shows it (turned and mirrored by the
// stream's display matrix). Files are outside data: only that demuxer family and plain local
// files are accepted, a file whose tables claim more than it can hold is refused unopened, the
// reading is bounded (read_limits.h), and a frame larger than the caps is refused before a
// buffer of its size is made.
#include <cstdint>
#include <string>

#include "thumblib/bmp_image.h"
#include "thumblib/frame_orientation.h"
#include "thumblib/framepeek.h"
#include "thumblib/libav_loader.h"
#include "thumblib/read_limits.h"

// Caps on a picture's width, height and pixel count (8K video fits).
inline constexpr int kMaxFrameSide = 8192;
inline constexpr std::int64_t kMaxFramePixels = kMaxStillPixels;

// The demuxer used for a demuxer name a caller passes: "m4v" and "" read as "mp4" (FFmpeg's
// own "m4v" is the raw MPEG-4 stream reader, which decodes nothing of an H.264 .m4v file).
std::string DemuxerNameFor(const std::string& format_name);

class TFFDecoder {
 public:
  explicit TFFDecoder(const TLibAV& av) : av_(av) {}
  ~TFFDecoder() { Close(); }
  TFFDecoder(const TFFDecoder&) = delete;
  TFFDecoder& operator=(const TFFDecoder&) = delete;

  // True when the file is open and its stream information is known (a file without video
  // opens; it just decodes nothing). False for an unknown demuxer name, a demuxer outside the
  // accepted family, tables that claim too much, or any open error; LastError tells which. The
  // file's time starts here.
  bool Open(const std::string& file_name, const std::string& format_name);
  // Decodes the next frame of the main video stream; false when there is none, or none came
  // within the reading's bounds (LastError then says which).
  bool DecodeNextFrame();
  bool HasFrame() const { return has_frame_; }
  // How the stream's frames are shown (upright when it has no display matrix).
  TFrameOrientation Orientation() const { return orientation_; }
  // The last decoded frame as it is shown (its width and height swapped by a quarter turn);
  // empty (Data null) when there is none or it cannot be converted.
  TBmpImage FrameToBmp();
  void Close();
  const std::string& LastError() const { return last_error_; }

 private:
  bool Fail(const std::string& text);
  bool FailWith(const std::string& text, int av_error);
  void OpenVideoDecoder();

  const TLibAV& av_;
  TReadLimits limits_;  // the interrupt callback of format_ points here
  AVFormatContext* format_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* decoded_ = nullptr;  // the last frame the decoder gave
  AVFrame* scratch_ = nullptr;
  int stream_index_ = -1;
  TFrameOrientation orientation_;
  bool draining_ = false;
  bool has_frame_ = false;
  std::string last_error_;
};
