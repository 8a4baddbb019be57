// What the movie frame reader (libframepeek) costs per file, in time and memory:
//   BM_ClaimingMovie  the movie generator's small movies whose tables claim millions of samples
//                     (shape 0: the 718-byte movie of sample tables claiming 40,000,000 frames;
//                     1: the same with its header compressed; 2: a fragment's run of 40,000,000
//                     samples; 3: a sound track's twenty chunks of 2,000,000,000 samples; 4: an
//                     edit list repeating 65,536 frames fifty times);
//   BM_RealMovie      movies as a phone and the program's generated backups hold them (clip 0: the
//                     generated backups' portrait movie, 60 x 80 raw frames stored on their side;
//                     1: a portrait H.264 movie of 1080 x 1920; 2: a portrait 10-bit HEVC movie of
//                     2160 x 3840, both stored on their side with the display matrix of a phone
//                     held upright, made by the ffmpeg program from its moving test pattern).
// Figures: time per frame read, peak_MB (the peak resident memory above what the process held
// before, FFmpeg loaded), shown (1: a picture answered, 0: refused), and the picture's width and
// height. Goals: a claiming movie is refused in milliseconds within a few megabytes; a 4K movie
// gives its frame in well under its time limit (9 s), upright.
//   bench_movie_frames
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench/peak_memory.h"
#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "platform/base/utf.h"
#include "thumblib/framepeek.h"
#include "tools/movclip/mov_clip.h"

extern char** environ;

namespace {

struct TMovies {
  ScopedTempFolder dir{"tl_bench_movies_"};
  std::vector<std::string> claiming;
  std::vector<std::string> real;

  TMovies() {
    const struct {
      TClaimingShape shape;
      std::uint32_t claimed;
    } shapes[] = {{TClaimingShape::SampleTable, 40000000},
                  {TClaimingShape::CompressedHeader, 40000000},
                  {TClaimingShape::FragmentRun, 40000000},
                  {TClaimingShape::AudioChunks, 2000000000},
                  {TClaimingShape::EditList, 50}};
    for (const auto& s : shapes) {
      claiming.push_back(dir.Path() + "claiming_" + std::to_string(claiming.size()) + ".mov");
      WriteStringToFile(claiming.back(), MakeClaimingQuickTimeClip(s.shape, s.claimed));
    }
    real.push_back(dir.Path() + "portrait_raw.mov");
    WriteStringToFile(real.back(), MakeDisplayedQuickTimeClip(60, 80, {90, false}));
    real.push_back(
        PhonesMovie("portrait_h264.mp4", "1920x1080", {"-c:v", "libx264", "-b:v", "16M", "-pix_fmt", "yuv420p"}));
    real.push_back(PhonesMovie("portrait_hevc.mov", "3840x2160",
                               {"-c:v", "libx265", "-preset", "ultrafast", "-b:v", "50M", "-x265-params",
                                "log-level=error", "-pix_fmt", "yuv420p10le", "-tag:v", "hvc1"}));
  }

  // Ten frames of ffmpeg's moving test pattern at `size` with a camera's grain (so that they
  // take the bytes a phone's frames take), encoded, then stored with the display matrix of a
  // phone held upright (the frames turned a quarter clockwise when shown); "" when the ffmpeg
  // program cannot make it.
  std::string PhonesMovie(const std::string& name, const std::string& size, std::vector<std::string> encoder) {
    const std::string encoded = dir.Path() + "encoded_" + name;
    std::vector<std::string> first = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                      "testsrc2=size=" + size + ":rate=30", "-vf", "noise=alls=12:allf=t+u",
                                      "-frames:v", "10"};
    first.insert(first.end(), encoder.begin(), encoder.end());
    first.push_back(encoded);
    // ffmpeg's "rotate" of 270 writes the matrix a phone writes (FFmpeg reads it as -90 degrees).
    const std::vector<std::string> second = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", encoded,
                                             "-c", "copy", "-metadata:s:v:0", "rotate=270", dir.Path() + name};
    return Run(first) && Run(second) ? dir.Path() + name : std::string();
  }

  static bool Run(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
};

const TMovies& Movies() {
  static const TMovies movies;
  return movies;
}

struct TPicture {
  bool Shown = false;
  std::uint32_t Width = 0, Height = 0;
};

TPicture ReadFrame(const std::string& file) {
  const std::u16string name = Utf8ToUtf16(file);
  void* data = nullptr;
  std::int64_t size = 0;
  TPicture picture;
  if (ExtractMediaPic(name.c_str(), u"mov", &data, &size) == kLongTrue && size >= 54) {
    picture.Shown = true;
    std::memcpy(&picture.Width, static_cast<const char*>(data) + 18, 4);
    std::memcpy(&picture.Height, static_cast<const char*>(data) + 22, 4);
  }
  ClearMediaPic(data, size);
  return picture;
}

void Measure(benchmark::State& state, const std::string& file) {
  if (file.empty()) {
    state.SkipWithError("the ffmpeg program could not make the movie");
    return;
  }
  ReadFrame(Movies().real.front());  // FFmpeg loaded before the peak starts
  const TPeakFromHere peak;
  TPicture picture;
  for (auto _ : state) picture = ReadFrame(file);
  state.counters["shown"] = picture.Shown ? 1 : 0;
  state.counters["width"] = picture.Width;
  state.counters["height"] = picture.Height;
  state.counters["peak_MB"] = peak.Megabytes();
}

void BM_ClaimingMovie(benchmark::State& state) {
  Measure(state, Movies().claiming.at(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_ClaimingMovie)->ArgName("shape")->DenseRange(0, 4, 1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RealMovie(benchmark::State& state) {
  Measure(state, Movies().real.at(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_RealMovie)->ArgName("clip")->DenseRange(0, 2, 1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
