#pragma once
// Run-time binding of the FFmpeg libraries (libavutil, libswscale, libavcodec, libavformat).
// Nothing of FFmpeg is linked into framepeek: the set is loaded by file name from a folder of
// private copies when that folder holds it, else by library name from the system, and each
// call is looked up by name.
#include <string>

#include "thumblib/libav.h"

// Every FFmpeg call framepeek makes, grouped by the library that exports it.
#define FRAMEPEEK_AVUTIL_CALLS(X) \
  X(avutil_version)               \
  X(av_log_set_level)             \
  X(av_max_alloc)                 \
  X(av_strerror)                  \
  X(av_dict_set)                  \
  X(av_dict_free)                 \
  X(av_frame_alloc)               \
  X(av_frame_free)                \
  X(av_frame_unref)               \
  X(av_frame_move_ref)
#define FRAMEPEEK_SWSCALE_CALLS(X) \
  X(swscale_version)               \
  X(sws_getContext)                \
  X(sws_getCoefficients)           \
  X(sws_setColorspaceDetails)      \
  X(sws_scale)                     \
  X(sws_freeContext)
#define FRAMEPEEK_AVCODEC_CALLS(X) \
  X(avcodec_version)               \
  X(avcodec_alloc_context3)        \
  X(avcodec_free_context)          \
  X(avcodec_parameters_to_context) \
  X(avcodec_open2)                 \
  X(avcodec_send_packet)           \
  X(avcodec_receive_frame)         \
  X(av_packet_alloc)               \
  X(av_packet_free)                \
  X(av_packet_unref)
#define FRAMEPEEK_AVFORMAT_CALLS(X) \
  X(avformat_version)               \
  X(av_find_input_format)           \
  X(avformat_alloc_context)         \
  X(avformat_open_input)            \
  X(avformat_find_stream_info)      \
  X(av_find_best_stream)            \
  X(av_read_frame)                  \
  X(avformat_close_input)

// The bound calls; each member has the name and type of the FFmpeg function it points to.
struct TLibAV {
#define FRAMEPEEK_DECLARE_CALL(name) decltype(&::name) name = nullptr;
  FRAMEPEEK_AVUTIL_CALLS(FRAMEPEEK_DECLARE_CALL)
  FRAMEPEEK_SWSCALE_CALLS(FRAMEPEEK_DECLARE_CALL)
  FRAMEPEEK_AVCODEC_CALLS(FRAMEPEEK_DECLARE_CALL)
  FRAMEPEEK_AVFORMAT_CALLS(FRAMEPEEK_DECLARE_CALL)
#undef FRAMEPEEK_DECLARE_CALL
};

// Loads the set once for the life of the process. Not thread-safe: the caller serialises.
class TLibAVLoader {
 public:
  TLibAVLoader() = default;
  TLibAVLoader(const TLibAVLoader&) = delete;
  TLibAVLoader& operator=(const TLibAVLoader&) = delete;
  // Loaded libraries are never unloaded: FFmpeg keeps global state that outlives any caller.

  bool Loaded() const { return loaded_; }
  // Loads the set from `folder` (with a trailing "/") when that folder holds every required
  // file, else from the system when `allow_system` is set. True when loaded (now or before);
  // on failure `error` tells why and a later call tries again.
  bool Load(const std::string& folder, bool allow_system, std::string& error);
  // The bound calls; only valid once Loaded().
  const TLibAV& Calls() const { return calls_; }
  // Where the set came from: the folder, or "" for the system.
  const std::string& SourceFolder() const { return source_folder_; }

 private:
  bool loaded_ = false;
  TLibAV calls_;
  std::string source_folder_;
};
