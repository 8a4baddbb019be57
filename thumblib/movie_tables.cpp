#include "thumblib/movie_tables.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr std::uint32_t Tag(const char (&name)[5]) {
  return std::uint32_t(std::uint8_t(name[0])) << 24 | std::uint32_t(std::uint8_t(name[1])) << 16 |
         std::uint32_t(std::uint8_t(name[2])) << 8 | std::uint32_t(std::uint8_t(name[3]));
}

std::uint32_t U32(const std::uint8_t* at) {
  return std::uint32_t(at[0]) << 24 | std::uint32_t(at[1]) << 16 | std::uint32_t(at[2]) << 8 | at[3];
}

std::uint64_t U64(const std::uint8_t* at) { return std::uint64_t(U32(at)) << 32 | U32(at + 4); }

// Reads of the file through one window of 64 KiB: the headers of neighbouring boxes and the
// entries of a table come from one pread.
class TWindow {
 public:
  TWindow(int descriptor, std::uint64_t size) : descriptor_(descriptor), size_(size), buffer_(kSize) {}

  // The `count` bytes at `offset` (count at most the window's size); null past the file's end or
  // when the read fails.
  const std::uint8_t* At(std::uint64_t offset, std::size_t count) {
    if (count > kSize || offset > size_ || count > size_ - offset) return nullptr;
    if (offset < start_ || offset + count > start_ + length_) {
      const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(kSize, size_ - offset));
      std::size_t got = 0;
      while (got < wanted) {
        const ssize_t n = pread(descriptor_, buffer_.data() + got, wanted - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
      }
      start_ = offset;
      length_ = got;
      if (count > got) return nullptr;
    }
    return buffer_.data() + (offset - start_);
  }

 private:
  static constexpr std::size_t kSize = 64 * 1024;
  int descriptor_;
  std::uint64_t size_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t start_ = 0;
  std::size_t length_ = 0;
};

// What one track's tables claim.
struct TTrackClaims {
  bool Sound = false;
  bool Video = false;
  std::uint64_t Samples = 0;  // sample size tables' counts
  std::uint64_t Chunks = 0;   // chunk offset tables' entries the file can hold
  bool OneTickSamples = false;  // a time table of one entry of one tick a sample: read a chunk at a time
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ChunkRuns;  // first chunk, samples a chunk

  // The index entries the demuxer makes of them: one a sample, or, read a chunk at a time, one
  // for every piece of a chunk (pieces of 160 samples at the least).
  std::uint64_t IndexEntries() const {
    std::uint64_t entries = Samples;
    if (OneTickSamples) {
      for (std::size_t i = 0; i < ChunkRuns.size(); ++i) {
        const std::uint64_t first = ChunkRuns[i].first;
        std::uint64_t chunks = 0;
        if (i + 1 < ChunkRuns.size()) {
          chunks = ChunkRuns[i + 1].first > first ? ChunkRuns[i + 1].first - first : 0;
        } else if (first >= 1 && first - 1 < Chunks) {
          chunks = Chunks - (first - 1);
        }
        chunks = std::min(chunks, Chunks);
        entries += chunks * ((std::uint64_t{ChunkRuns[i].second} + 159) / 160);
      }
    }
    return entries;
  }
};

class TMovieWalk {
 public:
  TMovieWalk(int descriptor, std::uint64_t size) : window_(descriptor, size), size_(size) {}

  std::string Run() {
    Walk(0, size_, 0);
    if (!fault_.empty()) return fault_;
    tracks_.push_back(std::move(loose_));
    std::uint64_t entries = fragment_samples_;
    for (const TTrackClaims& track : tracks_) entries += track.IndexEntries() + track.ChunkRuns.size();
    const std::uint64_t allowance = MovieIndexAllowance(size_);
    if (entries > allowance) {
      return "The movie's tables claim " + std::to_string(entries) + " samples; a file of " + std::to_string(size_) +
             " bytes may claim " + std::to_string(allowance);
    }
    return {};
  }

 private:
  // FFmpeg's demuxer gives up on boxes nested deeper than this.
  static constexpr int kMaxDepth = 12;

  bool Stopped() const { return !fault_.empty(); }
  void Refuse(std::string reason) {
    if (fault_.empty()) fault_ = std::move(reason);
  }
  TTrackClaims& Track() { return in_track_ ? tracks_.back() : loose_; }

  // The boxes in [begin, end), as the demuxer reads a container: a size of 0 runs to the end, 1
  // is followed by a 64-bit size, and a box never reaches past its container.
  void Walk(std::uint64_t begin, std::uint64_t end, int depth) {
    std::uint64_t at = begin;
    while (!Stopped() && end - at >= 8) {
      const std::uint8_t* head = window_.At(at, 8);
      if (!head) return;
      std::uint64_t size = U32(head);
      const std::uint32_t type = U32(head + 4);
      std::uint64_t header = 8;
      if (size == 1) {
        const std::uint8_t* large = end - at >= 16 ? window_.At(at + 8, 8) : nullptr;
        if (!large) return;
        size = U64(large);
        header = 16;
      } else if (size == 0) {
        size = end - at;
      }
      if (size < header) return;
      const std::uint64_t box_end = at + std::min(size, end - at);
      if (++boxes_ > kMaxMovieBoxes) {
        Refuse("The movie holds more than " + std::to_string(kMaxMovieBoxes) + " boxes");
        return;
      }
      Box(type, at + header, box_end, depth);
      at = box_end;
    }
  }

  void Box(std::uint32_t type, std::uint64_t begin, std::uint64_t end, int depth) {
    if (depth >= kMaxDepth) return;
    switch (type) {
      case Tag("trak"): {
        tracks_.emplace_back();
        const bool in_track = in_track_;
        in_track_ = true;
        Walk(begin, end, depth + 1);
        in_track_ = in_track;
        return;
      }
      case Tag("moov"): case Tag("mdia"): case Tag("minf"): case Tag("stbl"): case Tag("dinf"): case Tag("edts"):
      case Tag("mvex"): case Tag("moof"): case Tag("traf"): case Tag("tref"): case Tag("udta"): case Tag("sinf"):
      case Tag("schi"): case Tag("wave"): case Tag("ilst"):
        Walk(begin, end, depth + 1);
        return;
      case Tag("meta"): return Meta(begin, end, depth);
      case Tag("hdlr"): return Handler(begin, end);
      case Tag("stsd"): return SampleDescriptions(begin, end, depth);
      case Tag("stsz"): case Tag("stz2"): return SampleSizes(begin, end);
      case Tag("stts"): return SampleTimes(begin, end);
      case Tag("stsc"): return ChunkRuns(begin, end);
      case Tag("stco"): return ChunkOffsets(begin, 4);
      case Tag("co64"): return ChunkOffsets(begin, 8);
      case Tag("trun"): return FragmentRun(begin, end);
      case Tag("cmov"):
        Refuse("The movie's header is compressed ('cmov')");
        return;
      default: return;
    }
  }

  // The demuxer looks for the handler a word at a time and reads the boxes from there on.
  void Meta(std::uint64_t begin, std::uint64_t end, int depth) {
    for (std::uint64_t at = begin; end - at > 8; at += 4) {
      const std::uint8_t* tag = window_.At(at, 4);
      if (!tag) return;
      if (U32(tag) == Tag("hdlr") && at >= begin + 4) return Walk(at - 4, end, depth + 1);
    }
  }

  void Handler(std::uint64_t begin, std::uint64_t end) {
    const std::uint8_t* p = end - begin >= 12 ? window_.At(begin, 12) : nullptr;
    if (!p || !in_track_) return;
    const std::uint32_t kind = U32(p + 8);
    if (kind == Tag("soun")) Track().Sound = true;
    if (kind == Tag("vide")) Track().Video = true;
  }

  // Each description's own fields, then the boxes the demuxer reads after them. Where those
  // fields end depends on details of the description (its version, the file's brand, a palette
  // of its own), so the boxes are read from each place they may start.
  void SampleDescriptions(std::uint64_t begin, std::uint64_t end, int depth) {
    const std::uint8_t* p = end - begin >= 8 ? window_.At(begin, 8) : nullptr;
    if (!p) return;
    std::uint32_t count = U32(p + 4);
    std::uint64_t at = begin + 8;
    while (count-- > 0 && !Stopped() && end - at >= 16) {
      const std::uint8_t* head = window_.At(at, 4);
      if (!head) return;
      const std::uint64_t size = U32(head);
      if (size < 16 || size > end - at) return;
      const std::uint64_t entry_end = at + size;
      for (const std::uint64_t fields : DescriptionFieldEnds(at, entry_end)) {
        if (fields != 0 && fields + 8 < entry_end) Walk(fields, entry_end, depth + 1);
      }
      at = entry_end;
    }
  }

  // Where a sample description's fixed fields may end (0 for none): a picture's after its depth
  // and colour table id, or after the palette that follows them; a sound's after the fields of
  // version 0, 1 or 2; another's after the common 16 bytes.
  std::array<std::uint64_t, 3> DescriptionFieldEnds(std::uint64_t entry, std::uint64_t entry_end) {
    const TTrackClaims& track = Track();
    if (track.Sound) return {entry + 36, entry + 52, entry + 72};
    if (!track.Video) return {entry + 16, 0, 0};
    std::uint64_t palette_end = 0;
    const std::uint8_t* p = entry_end - entry >= 94 ? window_.At(entry + 82, 12) : nullptr;
    if (p) {
      const unsigned depth = unsigned(p[0]) << 8 | p[1];
      const unsigned table = unsigned(p[2]) << 8 | p[3];
      const unsigned bits = depth & 0x1F;
      if ((bits == 1 || bits == 2 || bits == 4 || bits == 8) && !(depth & 0x20) && table == 0) {
        const std::uint32_t first = U32(p + 4), last = unsigned(p[10]) << 8 | p[11];
        const std::uint64_t colours = first <= 255 && last <= 255 && last >= first ? last - first + 1 : 0;
        palette_end = entry + 94 + colours * 8;
      }
    }
    return {entry + 86, palette_end, 0};
  }

  void SampleSizes(std::uint64_t begin, std::uint64_t end) {
    const std::uint8_t* p = end - begin >= 12 ? window_.At(begin, 12) : nullptr;
    if (p) Track().Samples += U32(p + 8);
  }

  void SampleTimes(std::uint64_t begin, std::uint64_t end) {
    const std::uint8_t* p = end - begin >= 16 ? window_.At(begin, 16) : nullptr;
    if (p && U32(p + 4) == 1 && U32(p + 12) == 1) Track().OneTickSamples = true;
  }

  void ChunkRuns(std::uint64_t begin, std::uint64_t end) {
    const std::uint8_t* p = end - begin >= 8 ? window_.At(begin, 8) : nullptr;
    if (!p) return;
    const std::uint64_t count = std::min<std::uint64_t>(U32(p + 4), (end - begin - 8) / 12);
    TTrackClaims& track = Track();
    if (track.ChunkRuns.size() + count > MovieIndexAllowance(size_)) {
      Refuse("The movie's chunk tables claim more than " + std::to_string(MovieIndexAllowance(size_)) + " runs");
      return;
    }
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::uint8_t* run = window_.At(begin + 8 + i * 12, 8);
      if (!run) return;
      track.ChunkRuns.emplace_back(U32(run), U32(run + 4));
    }
  }

  // The demuxer reads chunk offsets up to the end of the file, not of the box.
  void ChunkOffsets(std::uint64_t begin, unsigned entry_size) {
    const std::uint8_t* p = window_.At(begin, 8);
    if (!p) return;
    const std::uint64_t in_file = (size_ - (begin + 8)) / entry_size;
    Track().Chunks += std::min<std::uint64_t>(U32(p + 4), in_file);
  }

  void FragmentRun(std::uint64_t begin, std::uint64_t end) {
    const std::uint8_t* p = end - begin >= 8 ? window_.At(begin, 8) : nullptr;
    if (p) fragment_samples_ += U32(p + 4);
  }

  TWindow window_;
  std::uint64_t size_;
  std::uint64_t boxes_ = 0;
  std::vector<TTrackClaims> tracks_;
  TTrackClaims loose_;  // tables outside any track (the demuxer gives them to the last one)
  bool in_track_ = false;
  std::uint64_t fragment_samples_ = 0;
  std::string fault_;
};

}  // namespace

std::uint64_t MovieIndexAllowance(std::uint64_t file_size) {
  return std::min(kMaxMovieIndexEntries, file_size / 4 + (std::uint64_t{1} << 16));
}

std::string MovieTablesFault(int descriptor, std::uint64_t size) {
  return TMovieWalk(descriptor, size).Run();
}
