// Decoding a 2048 x 2048 RGBA PNG picture with our codec, against libpng on the same file in the
// same run (libpng is linked into this benchmark only, as the yardstick). Target: our time at
// most 1.5 times libpng's; BM_PngDecodeRatio reports the ratio.
#include <benchmark/benchmark.h>
#include <png.h>

#include <chrono>
#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "controls/png_image.h"

namespace {

constexpr int kSide = 2048;

void WriteData(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
void Flush(png_structp) {}

// A picture like a skin or a photo: smooth gradients with some noise and hard-edged shapes,
// written by libpng with its default (adaptive) filters and compression.
const std::vector<std::uint8_t>& TestFile() {
  static const std::vector<std::uint8_t> file = [] {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kSide) * kSide * 4);
    std::mt19937 rng(7);
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * kSide + x) * 4];
        const int noise = static_cast<int>(rng() % 9) - 4;
        const bool shape = ((x / 128) + (y / 96)) % 3 == 0;
        p[0] = static_cast<std::uint8_t>(std::clamp(x / 8 + noise, 0, 255));
        p[1] = static_cast<std::uint8_t>(std::clamp(y / 8 + noise, 0, 255));
        p[2] = shape ? 200 : static_cast<std::uint8_t>((x + y) / 16);
        p[3] = shape ? 255 : static_cast<std::uint8_t>(128 + (x % 128));
      }
    }
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, WriteData, Flush);
    png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < kSide; ++y) png_write_row(png, &pixels[static_cast<std::size_t>(y) * kSide * 4]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
  }();
  return file;
}

struct TReader {
  const std::vector<std::uint8_t>* file;
  std::size_t pos;
};
void ReadData(png_structp png, png_bytep data, png_size_t length) {
  auto* r = static_cast<TReader*>(png_get_io_ptr(png));
  std::memcpy(data, r->file->data() + r->pos, length);
  r->pos += length;
}

// libpng: the whole picture into RGBA rows.
std::uint8_t DecodeWithLibpng(const std::vector<std::uint8_t>& file, std::vector<std::uint8_t>& pixels) {
  TReader reader{&file, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_read_fn(png, &reader, ReadData);
  png_read_info(png, info);
  std::vector<png_bytep> rows(kSide);
  for (int y = 0; y < kSide; ++y) rows[y] = &pixels[static_cast<std::size_t>(y) * kSide * 4];
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return pixels[12345];
}

// Ours: load and decode (the pixels in the bitmap layout and the alpha plane).
std::uint8_t DecodeWithOurs(const std::vector<std::uint8_t>& file) {
  TPngImage png;
  png.LoadFromBytes(file);
  return png.Header()->Rows()[12345];
}

double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

static void BM_PngDecodeOurs(benchmark::State& state) {
  const auto& file = TestFile();
  for (auto _ : state) benchmark::DoNotOptimize(DecodeWithOurs(file));
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kSide * kSide * 4 / 1e6,
                                              benchmark::Counter::kIsRate);
  state.counters["file bytes"] = static_cast<double>(file.size());
}
BENCHMARK(BM_PngDecodeOurs)->Unit(benchmark::kMillisecond);

static void BM_PngDecodeLibpng(benchmark::State& state) {
  const auto& file = TestFile();
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kSide) * kSide * 4);
  for (auto _ : state) benchmark::DoNotOptimize(DecodeWithLibpng(file, pixels));
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kSide * kSide * 4 / 1e6,
                                              benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PngDecodeLibpng)->Unit(benchmark::kMillisecond);

// Both in turn, the best of each: ratio = ours / libpng (target: at most 1.5).
static void BM_PngDecodeRatio(benchmark::State& state) {
  const auto& file = TestFile();
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kSide) * kSide * 4);
  double ours = 1e9, theirs = 1e9;
  for (auto _ : state) {
    ours = std::min(ours, Seconds([&] { benchmark::DoNotOptimize(DecodeWithOurs(file)); }));
    theirs = std::min(theirs, Seconds([&] { benchmark::DoNotOptimize(DecodeWithLibpng(file, pixels)); }));
  }
  state.counters["ours ms"] = ours * 1e3;
  state.counters["libpng ms"] = theirs * 1e3;
  state.counters["ratio"] = ours / theirs;
}
BENCHMARK(BM_PngDecodeRatio)->Unit(benchmark::kMillisecond)->Iterations(10);

BENCHMARK_MAIN();
