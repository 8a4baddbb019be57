#pragma once
// What reading one movie may cost. A video of a backup is outside data: beside the checks of its
// tables (movie_tables.h), the reading of every file is bounded in what FFmpeg reads to learn its
// streams, in the packets read and decoded before the frame comes, and in time. Past a bound the
// reading ends; a frame decoded before it is still the picture, and a file with none is refused.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

// What FFmpeg reads to learn the streams (its defaults are 5 MB and 5 s of the movie): enough
// for the first frame of a 4K clip.
inline constexpr std::int64_t kProbeBytes = std::int64_t{8} << 20;
inline constexpr std::int64_t kAnalyseMicroseconds = 2'000'000;

// Packets read (of every stream) and packets and bytes handed to the decoder before the frame
// comes; a phone's movie gives its second frame after a few dozen.
inline constexpr int kMaxPacketsRead = 4096;
inline constexpr int kMaxPacketsDecoded = 1024;
inline constexpr std::int64_t kMaxBytesDecoded = std::int64_t{256} << 20;

// The largest single block FFmpeg may allocate (set once the libraries are loaded): a frame of
// the largest size the library takes at 8 bytes a pixel fits, an index of eleven million
// samples does not.
inline constexpr std::size_t kMaxLibAVBlock = std::size_t{257} << 20;

// The time a file is given: 5 s to open it and learn its streams, then 1 s more for every 2
// megapixels of its frame (a 4K frame's file has 9 s). A phone's 4K movie takes under a second.
inline constexpr std::chrono::milliseconds kOpenTime{5000};
inline constexpr std::chrono::milliseconds kTimePerMegapixel{500};
// Set to a number of milliseconds, the time a file is given in place of the above (0 stops
// every reading at once): for checking that the limit stops a reading.
inline constexpr const char* kTimeLimitVariable = "FRAMEPEEK_TIME_LIMIT_MS";

class TReadLimits {
 public:
  // The clock starts.
  TReadLimits();

  // The frame's size is known: its file is given the time for it.
  void AllowFrame(std::int64_t width, std::int64_t height);
  bool PastDeadline() const;
  // FFmpeg's interrupt callback: non-zero ends what FFmpeg is reading or probing.
  static int Interrupted(void* limits);

  // Counts a packet read; false (with Reason set) when the bound is passed.
  bool PacketRead();
  // Counts a packet of `bytes` handed to the decoder; false (with Reason set) when a bound is passed.
  bool PacketDecoded(std::int64_t bytes);
  // Which bound ended the reading, as a sentence; "" while none did.
  const std::string& Reason() const { return reason_; }

 private:
  using TClock = std::chrono::steady_clock;
  bool Stop(std::string reason);

  TClock::time_point deadline_;
  bool fixed_limit_ = false;  // the variable set the time
  int packets_read_ = 0;
  int packets_decoded_ = 0;
  std::int64_t bytes_decoded_ = 0;
  std::string reason_;
};
