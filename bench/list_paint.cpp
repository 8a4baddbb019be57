// Painting an owner-drawn list as the list views of the program do: a 1280 x 800 window with
// 49 rows of 16 pixels and 6 text columns, each cell drawn with DrawText and an end ellipsis in
// Tahoma -11, on the headless window system with a backend that copies every presented area to
// a screen image (the upload a real display pays).
//   BM_ListFullRepaint   the whole list painted and presented      target <= 4 ms
//   BM_ListFirstPaint    the same with texts never measured before (no target: for comparison)
//   BM_ListWheelStep     a three-row wheel step, from the wheel turn to the presented frame
//                        (new rows bring texts not measured before)  target <= 3 ms
//   BM_TextExtent60      GetTextExtentPoint32 of 60 characters, warm  target <= 5 us
// Figures are wall-clock medians: run with --benchmark_repetitions=N
// --benchmark_report_aggregates_only=true.
//
// The benchmark builds against older trees of the window system too (for comparisons): where
// ScrollWindowEx is missing, a scrolled list repaints whole, as it had to there.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/copying_backend.h"
#include "platform/gfx/draw_text.h"
#include "platform/gfx/shapes.h"
#include "platform/gfx/text.h"
#include "platform/win/backend.h"
#include "platform/win/input.h"
#include "platform/win/message_loop.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"
#if __has_include("platform/win/scroll_window.h")
#include "platform/win/scroll_window.h"
#define TOVALIN_BENCH_SCROLLS_PIXELS 1
#endif

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 800;
constexpr int kRowHeight = 16;
constexpr int kRows = 49;
constexpr int kColumns = 6;
constexpr int kRecords = 200000;
constexpr int kWheelRows = 3;

// Cell texts like those of the data pages: names, numbers, dates and message lines, most of
// them too long for their column.
std::string CellText(int record, int column) {
  static const char* const kWords[] = {"message", "Anna",   "meeting", "tomorrow", "photo", "Berlin",  "call",
                                       "please",  "thanks", "the",     "attached", "new",   "address", "back",
                                       "weekend", "office", "dinner",  "see",      "you",   "at",      "eight"};
  std::uint32_t seed = static_cast<std::uint32_t>(record) * 2654435761u + static_cast<std::uint32_t>(column) * 40503u;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  switch (column) {
    case 0: return "Contact " + std::to_string(record) + " " + kWords[next() % 21];
    case 1: return "+49 30 " + std::to_string(1000000 + next() % 8999999);
    case 2: return "2021-0" + std::to_string(1 + next() % 9) + "-1" + std::to_string(next() % 10) + " 1" +
                   std::to_string(next() % 10) + ":3" + std::to_string(next() % 10) + ":0" + std::to_string(next() % 10);
    default: {
      std::string line;
      const int words = 4 + static_cast<int>(next() % 14);
      for (int i = 0; i < words; ++i) {
        if (i > 0) line += ' ';
        line += kWords[next() % 21];
      }
      return line;
    }
  }
}

class TListWindow {
 public:
  TListWindow() {
    TCopyingBackend::Install();
    LOGFONT font;
    font.lfHeight = -11;
    font.lfFaceName = "Tahoma";
    font_.reset(CreateFontIndirect(font));
    even_.reset(CreateSolidBrush(RGB(0x29, 0x24, 0x1E)));
    odd_.reset(CreateSolidBrush(RGB(0x31, 0x2B, 0x25)));
    WNDCLASS list;
    list.lpszClassName = "BenchList";
    list.lpfnWndProc = MakeWndProc([this](HWND hwnd, UINT message, WPARAM w, LPARAM l) -> LRESULT {
      if (message == WM_PAINT) {
        Paint(hwnd);
        return 0;
      }
      if (message == WM_MOUSEWHEEL) {
        Scroll(hwnd, GET_WHEEL_DELTA_WPARAM(w) > 0 ? -kWheelRows : kWheelRows);
        return 0;
      }
      return DefWindowProc(hwnd, message, w, l);
    });
    RegisterClass(list);
    hwnd_ = CreateWindowEx(0, "BenchList", "list", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight, nullptr);
    ProcessMessages();
  }
  ~TListWindow() {
    DestroyWindow(hwnd_);
    UnregisterClass("BenchList");
  }

  HWND Handle() const { return hwnd_; }
  void WrapAround() {
    if (top_ + 2 * kRows > kRecords) top_ = 0;
  }
  void NextPage() {
    top_ = top_ + 2 * kRows > kRecords ? 0 : top_ + kRows;
  }

 private:
  void Paint(HWND hwnd) {
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(hwnd, &ps);
    SelectObject(dc, font_.get());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0xF5, 0xF5, 0xF5));
    const int first = std::max(0, ps.rcPaint.Top / kRowHeight);
    const int last = std::min(kRows, (ps.rcPaint.Bottom + kRowHeight - 1) / kRowHeight);
    const int column_width = kWidth / kColumns;
    for (int row = first; row < last; ++row) {
      const int record = top_ + row;
      const TRect line{0, row * kRowHeight, kWidth, (row + 1) * kRowHeight};
      FillRect(dc, line, record % 2 == 0 ? even_.get() : odd_.get());
      for (int column = 0; column < kColumns; ++column) {
        TRect cell{column * column_width + 4, line.Top, (column + 1) * column_width - 4, line.Bottom};
        const std::string text = CellText(record, column);
        DrawText(dc, text, &cell, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
      }
    }
    EndPaint(hwnd, &ps);
  }

  void Scroll(HWND hwnd, int rows) {
    const int before = top_;
    top_ = std::clamp(top_ + rows, 0, kRecords - kRows);
    if (top_ == before) return;
#ifdef TOVALIN_BENCH_SCROLLS_PIXELS
    ScrollWindowEx(hwnd, 0, (before - top_) * kRowHeight, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE);
#else
    InvalidateRect(hwnd, nullptr, false);
#endif
  }

  HWND hwnd_ = nullptr;
  int top_ = 0;
  TGdiHandle<HFONT> font_;
  TGdiHandle<HBRUSH> even_, odd_;
};

void BM_ListFullRepaint(benchmark::State& state) {
  TListWindow list;
  const std::uint64_t presents = TCopyingBackend::Presents();
  for (auto _ : state) {
    InvalidateRect(list.Handle(), nullptr, false);
    ProcessMessages();
  }
  state.counters["presents"] = static_cast<double>(TCopyingBackend::Presents() - presents) / state.iterations();
}
BENCHMARK(BM_ListFullRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ListFirstPaint(benchmark::State& state) {
  TListWindow list;
  for (auto _ : state) {
    state.PauseTiming();
    list.NextPage();
    state.ResumeTiming();
    InvalidateRect(list.Handle(), nullptr, false);
    ProcessMessages();
  }
}
BENCHMARK(BM_ListFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ListWheelStep(benchmark::State& state) {
  TListWindow list;
  const TPoint inside{kWidth / 2, kHeight / 2};
  for (auto _ : state) {
    InjectMouseWheel(-WHEEL_DELTA, inside);
    ProcessMessages();
    state.PauseTiming();
    list.WrapAround();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ListWheelStep)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TextExtent60(benchmark::State& state) {
  LOGFONT font;
  font.lfHeight = -11;
  font.lfFaceName = "Tahoma";
  TGdiHandle<HFONT> handle(CreateFontIndirect(font));
  TDCHandle dc(CreateInfoDC());
  SelectObject(dc.get(), handle.get());
  const std::string text = "Anna: see you at the office tomorrow, the photo is attached!";  // 60 characters
  TSize size;
  for (auto _ : state) {
    GetTextExtentPoint32(dc.get(), text, &size);
    benchmark::DoNotOptimize(size);
  }
  state.counters["width"] = size.cx;
}
BENCHMARK(BM_TextExtent60)->Unit(benchmark::kMicrosecond);

// One cell of a long note (4,000 characters of words on one line) drawn as a list draws its cells:
// measured, then drawn with an end ellipsis in a column of 300 pixels. Warm: the text was drawn
// before.   target: what a cell of its first 200 characters costs, within a few microseconds
void BM_LongCellText(benchmark::State& state) {
  LOGFONT font;
  font.lfHeight = -11;
  font.lfFaceName = "Tahoma";
  TGdiHandle<HFONT> handle(CreateFontIndirect(font));
  TCopyingBackend::Install();
  TDCHandle dc(CreateInfoDC());
  SelectObject(dc.get(), handle.get());
  std::string text;
  for (int record = 0; text.size() < static_cast<std::size_t>(state.range(0)); ++record) text += CellText(record, 4) + ". ";
  text.resize(static_cast<std::size_t>(state.range(0)));
  constexpr UINT kCell = DT_END_ELLIPSIS | DT_NOPREFIX;
  for (auto _ : state) {
    TRect measured{0, 0, 300, 16};
    DrawText(dc.get(), text, &measured, kCell | DT_CALCRECT);
    TRect cell{0, 0, 300, 16};
    DrawText(dc.get(), text, &cell, kCell);
    benchmark::DoNotOptimize(measured);
  }
}
BENCHMARK(BM_LongCellText)->Arg(200)->Arg(4000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
