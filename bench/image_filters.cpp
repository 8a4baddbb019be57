// The image filters on a whole window snapshot, as the mask layer runs them on the GUI thread
// when its veil goes up: the Gaussian blur with radius 5 (kernel radius 10) on a 24-bit and on a
// 32-bit snapshot, and the unsharp mask with amount 150 and threshold 50. The window is
// 1280 x 800 pixels. Target: each filter at most 50 ms per snapshot (the veil must not hang the
// window for longer than a few frames); "ms" reports the time of one run, "Mpixel/s" the rate.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "controls/image_filters.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 800;

// A snapshot like a form: flat panes, hard-edged blocks, text-like noise in rows.
void FillSnapshot(TBitmap& bitmap, TPixelFormat format) {
  bitmap.SetPixelFormat(pf32bit);
  bitmap.SetSize(kWidth, kHeight);
  std::mt19937 rng(11);
  for (int y = 0; y < kHeight; ++y) {
    std::uint32_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < kWidth; ++x) {
      std::uint32_t colour = 0xFF181512;
      if ((x / 160 + y / 120) % 4 == 1) colour = 0xFFC26917;
      if (y % 24 < 12 && x % 200 < 150 && rng() % 3 == 0) colour = 0xFFF5F5F5;
      row[x] = colour;
    }
  }
  bitmap.SetPixelFormat(format);
}

void Report(benchmark::State& state) {
  state.counters["Mpixel/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kWidth * kHeight / 1e6,
                                                  benchmark::Counter::kIsRate);
  state.counters["ms"] = benchmark::Counter(static_cast<double>(state.iterations()) * 1e-3,
                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

static void BM_BlurSnapshot24(benchmark::State& state) {
  TBitmap bitmap;
  for (auto _ : state) {
    state.PauseTiming();
    FillSnapshot(bitmap, pf24bit);
    state.ResumeTiming();
    GaussianBlurBitmap(bitmap, 5);
    benchmark::DoNotOptimize(bitmap.ScanLine(0));
  }
  Report(state);
}
BENCHMARK(BM_BlurSnapshot24)->Unit(benchmark::kMillisecond);

static void BM_BlurSnapshot32(benchmark::State& state) {
  TBitmap bitmap;
  for (auto _ : state) {
    state.PauseTiming();
    FillSnapshot(bitmap, pf32bit);
    state.ResumeTiming();
    GaussianBlurBitmap(bitmap, 5);
    benchmark::DoNotOptimize(bitmap.ScanLine(0));
  }
  Report(state);
}
BENCHMARK(BM_BlurSnapshot32)->Unit(benchmark::kMillisecond);

static void BM_SharpenSnapshot(benchmark::State& state) {
  TBitmap bitmap;
  for (auto _ : state) {
    state.PauseTiming();
    FillSnapshot(bitmap, pf24bit);
    state.ResumeTiming();
    UnsharpMaskBitmap(bitmap, 150, 50);
    benchmark::DoNotOptimize(bitmap.ScanLine(0));
  }
  Report(state);
}
BENCHMARK(BM_SharpenSnapshot)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
