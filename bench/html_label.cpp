// An HTML label of 2,000 words (a link every 40 words, bold every 25) in Tahoma 13 px, 600
// pixels wide. Target: laying the text out (what every hit test and the height of an auto-sized
// label cost) within 2 ms. BM_HtmlTextLayout is that figure; the label's own paint (layout and
// drawing) and a hit test through it are shown beside it, and the paint of the text as one line
// cut with an ellipsis.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "controls/html_text.h"
#include "controls/sk_htm_label.h"
#include "platform/gfx/text_face.h"
#include "platform/vcl/bitmap.h"

namespace {

constexpr int kWords = 2000;
constexpr int kWidth = 600;

const std::string& Markup() {
  static const std::string markup = [] {
    static const char* const words[] = {"the",    "backup",  "message", "of",     "photos", "and",   "contacts",
                                        "device", "recover", "deleted", "record", "a",      "notes", "calendar",
                                        "to",     "history", "in",      "found",  "safari", "call"};
    std::string text;
    std::uint32_t seed = 12345;
    for (int i = 0; i < kWords; ++i) {
      seed = seed * 1103515245u + 12345u;
      const std::string word = words[(seed >> 16) % std::size(words)];
      if (i % 40 == 39) {
        text += "<a href=\"#" + std::to_string(i) + "\">" + word + "</a>";
      } else if (i % 25 == 24) {
        text += "<b>" + word + "</b>";
      } else {
        text += word;
      }
      text += ' ';
    }
    return text;
  }();
  return markup;
}

void UseLabelFont(TFont* font) {
  font->SetName("Tahoma");
  font->SetHeight(-13);
}

void Layout(benchmark::State& state, bool shaped) {
  TBitmap bitmap(kWidth, 100);
  TCanvas* canvas = bitmap.Canvas();
  UseLabelFont(canvas->Font());
  if (!shaped) canvas->Font()->SetName(std::string(kFixedMetricsFaceName));
  THtmlTextInput input;
  input.Text = Markup();
  input.Rect = {0, 0, kWidth, 1 << 20};
  input.CheckOnly = true;
  THtmlTextOutput output;
  for (auto _ : state) {
    DrawHtmlText(canvas, input, output);
    benchmark::DoNotOptimize(output.Height);
  }
  state.counters["words"] = kWords;
  state.counters["height_px"] = output.Height;
}

void BM_HtmlTextLayout(benchmark::State& state) { Layout(state, true); }
BENCHMARK(BM_HtmlTextLayout)->Unit(benchmark::kMillisecond);
// The same with a face whose widths cost nothing to measure: what the renderer itself costs.
void BM_HtmlTextLayoutFixedFace(benchmark::State& state) { Layout(state, false); }
BENCHMARK(BM_HtmlTextLayoutFixedFace)->Unit(benchmark::kMillisecond);

TComponentPtr<TSkHtmLabel> MakeLabel() {
  TComponentPtr<TSkHtmLabel> label = MakeOwned<TSkHtmLabel>();
  UseLabelFont(label->Font());
  label->SetBounds(0, 0, kWidth, 20);
  label->LinkItems()->Add()->Font()->SetColor(clBlue);
  label->SetCaption(Markup());
  label->SetAutoSize(true);
  return label;
}

void BM_HtmlLabelPaint(benchmark::State& state) {
  TComponentPtr<TSkHtmLabel> label = MakeLabel();
  TBitmap bitmap(kWidth, 100);
  HDC dc = bitmap.Canvas()->Handle();
  for (auto _ : state) label->Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
  state.counters["height_px"] = label->Height();
}
BENCHMARK(BM_HtmlLabelPaint)->Unit(benchmark::kMillisecond);

void BM_HtmlLabelGetLinkAt(benchmark::State& state) {
  TComponentPtr<TSkHtmLabel> label = MakeLabel();
  std::string anchor;
  int index = -1;
  TRect rect;
  for (auto _ : state) {
    label->GetLinkAt(kWidth / 2, label->Height() / 2, anchor, index, rect);
    benchmark::DoNotOptimize(index);
  }
}
BENCHMARK(BM_HtmlLabelGetLinkAt)->Unit(benchmark::kMillisecond);

// The same words on one line of the label, not wrapped: drawn cut at the right end with each
// kind of ellipsis (0: none, each chunk cut on its own; 1: path, 2: end, 3: word).
void BM_HtmlLabelOneLinePaint(benchmark::State& state) {
  TComponentPtr<TSkHtmLabel> label = MakeLabel();
  label->SetAutoSize(false);
  label->SetHeight(20);
  label->SetWordWrap(false);
  label->SetEllipsisPosition(static_cast<TEllipsisPosition>(state.range(0)));
  TBitmap bitmap(kWidth, 20);
  HDC dc = bitmap.Canvas()->Handle();
  for (auto _ : state) label->Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
}
BENCHMARK(BM_HtmlLabelOneLinePaint)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
