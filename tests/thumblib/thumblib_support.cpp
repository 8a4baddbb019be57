/*
 * Makes the movies the tests feed to the library, calls the library, and reads the pictures that
 * come back. ClipPath builds a clip on first request: MakeClip picks sizes, frames and encoder
 * options, raw bytes or a generated movie go to a scratch file, and RunProgram starts ffmpeg to
 * encode it. Extract goes through the pointers FramePeek has bound and copies the result, which
 * PixelAt and Near then examine. Clips, scratch folders and the loaded library are function-local
 * statics, set up at first use and shared by later calls in the process.
 */
#include "tests/thumblib/thumblib_support.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>

#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "platform/base/utf.h"
#include "tests/support/test_support.h"
#include "tools/movclip/mov_clip.h"

// RunProgram hands this to the child, so variables a test has set by then reach the program it
// starts.
extern char** environ;

namespace {

struct TRgb {
  std::uint8_t R, G, B;
};
constexpr TRgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kBlack{0, 0, 0};

// Raw RGB24 frames, each painted with `top` over its upper half and `bottom` below.
struct TFrame {
  TRgb Top, Bottom;
};
// Frames follow one another with no header or row padding, three bytes a pixel: a 64x48 frame
// takes 9216 bytes. With an odd height the middle row belongs to the bottom half, so 47 rows split
// into 23 and 24.
std::string RawFrames(int width, int height, const std::vector<TFrame>& frames) {
  std::string bytes;
  for (const TFrame& frame : frames) {
    for (int y = 0; y < height; ++y) {
      const TRgb& colour = y < height / 2 ? frame.Top : frame.Bottom;
      for (int x = 0; x < width; ++x) bytes += {char(colour.R), char(colour.G), char(colour.B)};
    }
  }
  return bytes;
}

// Throws with ffmpeg's own messages, which RunProgram collects beside the output, when the exit
// code is not 0 or no file appeared. The output goes last because ffmpeg applies the options
// before a file name to that file.
void Ffmpeg(std::vector<std::string> arguments, const std::string& output) {
  std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  argv.push_back(output);
  const std::string log = output + ".log";
  if (RunProgram("ffmpeg", argv, log) != 0 || !FileExists(output)) {
    throw std::runtime_error("ffmpeg could not make " + output + ": " +
                             (FileExists(log) ? ReadFileToString(log) : std::string("(no output)")));
  }
}

// Encodes raw frames (25 a second) into `output`.
void EncodeFrames(int width, int height, const std::vector<TFrame>& frames, std::vector<std::string> encoder,
                  const std::string& output) {
  const std::string raw =
      WriteScratchFile("frames_" + ExtractFileName(output) + ".rgb", RawFrames(width, height, frames));
  // Raw video carries no description of itself, so format, size and rate must stand before -i,
  // where they apply to the input. The encoder's options come after it and apply to the output.
  std::vector<std::string> arguments = {
      "-f", "rawvideo", "-pix_fmt", "rgb24", "-s", std::to_string(width) + "x" + std::to_string(height),
      "-r", "25",       "-i",       raw};
  arguments.insert(arguments.end(), encoder.begin(), encoder.end());
  Ffmpeg(arguments, output);
}

// One plain colour a frame, at 0, 40 and 80 ms, so the colour of an extracted picture tells which
// frame it came from.
const std::vector<TFrame> kRgbFrames = {{kRed, kRed}, {kGreen, kGreen}, {kBlue, kBlue}};
const std::vector<std::string> kH264 = {"-c:v", "libx264", "-pix_fmt", "yuv420p"};
const std::vector<std::string> kMpeg4 = {"-c:v", "mpeg4", "-q:v", "2", "-pix_fmt", "yuv420p"};
const std::vector<std::string> kMjpeg = {"-c:v", "mjpeg", "-q:v", "2", "-pix_fmt", "yuvj420p"};

// The movie generator's clip shown width x height by a quarter turn, encoded again by `encoder`
// with its frames as stored and its display matrix kept.
void EncodeShownQuarters(int width, int height, std::vector<std::string> encoder, const std::string& output) {
  const std::string stored = WriteScratchFile(
      "stored_" + ExtractFileName(output) + ".mov",
      MakeDisplayedQuickTimeClip(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), {90, false}));
  // Placed before -i, -noautorotate stops ffmpeg from turning the frames upright while decoding.
  // Without it the new clip would hold upright frames and no longer exercise the display matrix.
  std::vector<std::string> arguments = {"-noautorotate", "-i", stored};
  arguments.insert(arguments.end(), encoder.begin(), encoder.end());
  Ffmpeg(arguments, output);
  std::filesystem::remove(stored);
}

std::vector<std::string> With(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// ffmpeg picks the container from the extension ClipFileName gives, except for RgbM4v, which names
// its muxer outright.
void MakeClip(TClip clip, const std::string& path) {
  switch (clip) {
    case TClip::RgbMp4: return EncodeFrames(64, 48, kRgbFrames, kH264, path);
    case TClip::RgbMov: return EncodeFrames(64, 48, kRgbFrames, kMpeg4, path);
    case TClip::RgbM4v: return EncodeFrames(64, 48, kRgbFrames, With(kH264, {"-f", "ipod"}), path);
    case TClip::RgbAvi: return EncodeFrames(64, 48, kRgbFrames, kMpeg4, path);
    case TClip::FastStartMp4: return EncodeFrames(64, 48, kRgbFrames, With(kH264, {"-movflags", "+faststart"}), path);
    // The first frame is black all over; the red and blue halves appear in the second, 40 ms in.
    case TClip::RedOverBlueMp4: return EncodeFrames(64, 48, {{kBlack, kBlack}, {kRed, kBlue}}, kH264, path);
    case TClip::Width8192Mov: return EncodeFrames(8192, 16, kRgbFrames, kMjpeg, path);
    case TClip::Width8200Mov: return EncodeFrames(8200, 16, kRgbFrames, kMjpeg, path);
    case TClip::OddMjpegMov: return EncodeFrames(65, 47, kRgbFrames, kMjpeg, path);
    // yuv420p halves the colour planes both ways and libx264 refuses it for odd sizes, so 65x47
    // needs yuv444p.
    case TClip::OddH264Mp4: return EncodeFrames(65, 47, kRgbFrames, {"-c:v", "libx264", "-pix_fmt", "yuv444p"}, path);
    case TClip::Raw6x4Mov: return EncodeFrames(6, 4, kRgbFrames, {"-c:v", "rawvideo", "-pix_fmt", "rgb24"}, path);
    case TClip::PortraitH264Mp4: return EncodeShownQuarters(48, 64, kH264, path);
    case TClip::Portrait4kHevcMov:
      return EncodeShownQuarters(2160, 3840,
                                 {"-c:v", "libx265", "-preset", "ultrafast", "-x265-params", "log-level=error",
                                  "-pix_fmt", "yuv420p", "-tag:v", "hvc1"},
                                 path);
    case TClip::AudioOnlyMp4: {
      // 16000 zero bytes are 8000 two-byte samples, one second of silence at 8000 Hz.
      const std::string silence = WriteScratchFile("silence.s16", std::string(16000, '\0'));
      return Ffmpeg({"-f", "s16le", "-ar", "8000", "-ac", "1", "-i", silence, "-c:a", "aac"}, path);
    }
  }
}

// Names must differ, since the clips share one folder and their scratch inputs are named after
// them.
const char* ClipFileName(TClip clip) {
  switch (clip) {
    case TClip::RgbMp4: return "rgb.mp4";
    case TClip::RgbMov: return "rgb.mov";
    case TClip::RgbM4v: return "rgb.m4v";
    case TClip::RgbAvi: return "rgb.avi";
    case TClip::FastStartMp4: return "faststart.mp4";
    case TClip::RedOverBlueMp4: return "red_over_blue.mp4";
    case TClip::AudioOnlyMp4: return "audio.mp4";
    case TClip::Width8192Mov: return "w8192.mov";
    case TClip::Width8200Mov: return "w8200.mov";
    case TClip::OddMjpegMov: return "odd_mjpeg.mov";
    case TClip::OddH264Mp4: return "odd_h264.mp4";
    case TClip::Raw6x4Mov: return "raw_6x4.mov";
    case TClip::PortraitH264Mp4: return "portrait_h264.mp4";
    case TClip::Portrait4kHevcMov: return "portrait_4k_hevc.mov";
  }
  return "clip";
}

}  // namespace

// The library is loaded once and never closed here, so the pointers stay valid. If loading throws,
// the static remains unset and the next call tries again.
const TFramePeek& FramePeek() {
  static const TFramePeek bound = [] {
    const std::string path = TestBinDir() + "libframepeek.so";
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) throw std::runtime_error(std::string("cannot load framepeek: ") + dlerror());
    TFramePeek calls;
    calls.Extract = reinterpret_cast<TExtractMediaPicProc>(dlsym(library, "ExtractMediaPic"));
    calls.Clear = reinterpret_cast<TClearMediaPicProc>(dlsym(library, "ClearMediaPic"));
    if (!calls.Extract || !calls.Clear) throw std::runtime_error("framepeek lacks its calls");
    return calls;
  }();
  return bound;
}

TExtracted Extract(const std::string& file, const std::string& format) {
  const std::u16string file16 = Utf8ToUtf16(file);
  const std::u16string format16 = Utf8ToUtf16(format);
  // A non-null start value makes DataWasNull true only when the library itself wrote null.
  void* data = reinterpret_cast<void*>(std::uintptr_t{0xBAD});
  TExtracted out;
  out.Result = FramePeek().Extract(file16.c_str(), format16.c_str(), &data, &out.Size);
  out.DataWasNull = data == nullptr;
  // The bytes are copied before Clear receives the buffer, so Image does not depend on it
  // afterwards.
  if (data && out.Size > 0) out.Image.assign(static_cast<const char*>(data), static_cast<std::size_t>(out.Size));
  FramePeek().Clear(data, out.Size);
  return out;
}

// Returns the exit code, or -1 when the program could not be started or waited for, or was ended
// by a signal. The path and argv[0] are separate, so a test can run one file under another's name.
int RunProgram(const std::string& path, const std::vector<std::string>& argv, const std::string& output_file) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string sink = output_file.empty() ? "/dev/null" : output_file;
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, sink.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Must follow the opening of descriptor 1: stderr then shares the sink, where the other order
  // would send it to the parent's stdout.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<char*> args;
  // The pointers borrow from argv's strings, which outlive the spawn call; the list must end with
  // a null.
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  // A bare name such as "ffmpeg" is looked up in PATH; a path with a slash is used as it stands.
  const int started = path.find('/') == std::string::npos
                          ? posix_spawnp(&pid, path.c_str(), &actions, nullptr, args.data(), environ)
                          : posix_spawn(&pid, path.c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ClipPath(TClip clip) {
  static std::mutex lock;
  static std::map<TClip, std::string> made;
  // Held while the clip is encoded, so simultaneous callers wait and share one file. The mutex is
  // not recursive: MakeClip must not call ClipPath.
  std::lock_guard guard(lock);
  auto found = made.find(clip);
  if (found != made.end()) return found->second;
  static const ScopedTempFolder folder("clips_");
  const std::string path = folder.Path() + ClipFileName(clip);
  MakeClip(clip, path);
  // Recorded only after MakeClip returns, so a clip that failed is attempted again on the next
  // call.
  made[clip] = path;
  return path;
}

// The same name gives the same path, so callers that need separate files must choose different
// names.
std::string WriteScratchFile(const std::string& name, const std::string& bytes) {
  static const ScopedTempFolder folder("scratch_");
  const std::string path = folder.Path() + name;
  WriteTestFile(path, bytes);
  return path;
}

std::uint32_t U32At(const std::string& bytes, std::size_t offset) {
  std::uint32_t value = 0;
  // Little-endian, built from the highest byte down: 40 00 00 00 in hex gives 64. The cast keeps
  // bytes from 0x80 up from being sign-extended, and at() throws past the end.
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<std::uint8_t>(bytes.at(offset + i));
  return value;
}

std::uint16_t U16At(const std::string& bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes.at(offset)) |
                                    static_cast<std::uint8_t>(bytes.at(offset + 1)) << 8);
}

TPixel PixelAt(const std::string& image, int width, int height, int x, int y) {
  // Rows are stored bottom first after a 54-byte header, four bytes a pixel. In a 64x48 picture
  // the top left pixel is at 54 + 47 * 64 * 4 = 12086 and the bottom left one at 54.
  const std::size_t at = 54 + (std::size_t(height - 1 - y) * width + x) * 4;
  const auto byte = [&](std::size_t i) { return int(static_cast<std::uint8_t>(image.at(at + i))); };
  return {byte(0), byte(1), byte(2), byte(3)};
}

bool Near(const TPixel& pixel, int r, int g, int b) {
  // Lossy encoding shifts colours, so each channel may be off by up to 60: 200,50,40 passes for
  // pure red, 190,0,0 does not. Alpha must be exactly 255.
  return std::abs(pixel.R - r) <= 60 && std::abs(pixel.G - g) <= 60 && std::abs(pixel.B - b) <= 60 && pixel.A == 255;
}
