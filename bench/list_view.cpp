// The skinned list view as the data pages use it: 1,000,000 owner-data rows answered through
// OnData from the caller's records, six typed columns (icon caption, label, text, progress, star,
// button), check boxes and the check-all box in the header, the results page's skin with zebra
// rows, 32-pixel rows in a 900 x 600 view. The window system is headless, with a backend that
// copies every presented area to a screen image (the upload a real display pays).
//   BM_SkListFullRepaint      the whole view (rows and header) painted and presented  target <= 6 ms
//   BM_SkListWheelStep        a three-row wheel step to the presented frame            target <= 3 ms
//                             (the rows' pixels move, only the rows coming in are painted:
//                             see the fetched_rows counter)
//   BM_SkListPageDown         Page Down: the focus moves a page and a page of new rows  target <= 8 ms
//   BM_SkListSelectionChange  Down or Up: the selection moves one row                  target <= 1 ms
//   BM_SkListMemory           bytes_per_row: what the view and its control keep for each of
//                             the million rows beyond the caller's own records         target <= 64
// Figures are wall-clock medians: run with --benchmark_repetitions=N
// --benchmark_report_aggregates_only=true (a loaded machine shows in the spread; note the load).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/bench_form.h"
#include "bench/copying_backend.h"
#include "bench/peak_memory.h"
#include "listview/sk_list_view.h"
#include "platform/vcl/forms.h"
#include "platform/win/backend.h"
#include "platform/win/paint.h"
#include "listview/list_view_skin.h"

namespace {

constexpr int kWidth = 900;
constexpr int kHeight = 600;
constexpr int kRowHeight = 32;
constexpr int kRows = 1000000;
constexpr TColor kPage = static_cast<TColor>(0x29241E);
constexpr TColor kText = static_cast<TColor>(0xF5F5F5);

// The caller's own records: texts made from the record number, and a check mark each.
class TRecords {
 public:
  explicit TRecords(int count) : checked_(static_cast<std::size_t>(count)) {
    for (int i = 0; i < count; i += 3) checked_[static_cast<std::size_t>(i)] = 1;
  }
  void Fill(TkListItem* item) const {
    const int i = item->IndexRef();
    const auto n = static_cast<unsigned>(i) * 2654435761u;
    item->SetCaption("@@Contact " + std::to_string(i) + " message about the meeting\r\r//+49 30 " +
                     std::to_string(1000000 + n % 8999999));
    TStrings* cells = item->SubItems();
    cells->Clear();
    cells->Add(n % 2 == 0 ? "Message" : "Call");
    cells->Add(std::to_string(1 + n % 900) + " KB");
    cells->Add(std::to_string(n % 101));
    cells->Add(std::to_string(n % 5) + ".5");
    cells->Add("Export");
    item->SetCheckedState(checked_[static_cast<std::size_t>(i)] != 0);
  }

 private:
  std::vector<std::uint8_t> checked_;
};

// A form with the view filling it.
class TBenchList {
 public:
  TBenchList(const TRecords& records, int rows) {
    form_ = ShowBenchForm(kWidth, kHeight);
    view_ = MakeComponent<TSkListView>(form_);
    view_->SetBorderStyle(bsNone);
    view_->SetViewStyle(vsReport);
    view_->SetColor(kPage);
    view_->Font()->SetName("Tahoma");
    view_->Font()->SetHeight(-12);
    view_->Font()->SetColor(kText);
    view_->HeaderFont()->SetName("Tahoma");
    view_->HeaderFont()->SetHeight(-12);
    view_->SetOpenOwnerDraw(true);
    view_->SetItemHeight(kRowHeight);
    view_->SetCheckBoxes(true);
    view_->SetCheckBoxOnColumnHeader(true);
    view_->SetStarCaption("Rate");
    view_->SetBounds(0, 0, kWidth, kHeight);
    LoadListViewSkin(view_);
    view_->AllSkinItem()->SetItemDrawStep(1);
    AddColumn("Name", 300, ltIconCaption);
    AddColumn("Kind", 100, ltLabel);
    AddColumn("Size", 90, ltNone, taRightJustify);
    AddColumn("Recovered", 150, ltProgress);
    AddColumn("Rating", 140, ltStar);
    AddColumn("", 100, ltButton);
    view_->OnData = [this, &records](TObject*, TListItem* item) {
      ++fetched_;
      records.Fill(static_cast<TkListItem*>(item));
    };
    view_->SetParent(form_);
    view_->Items()->SetCount(rows);
    form_->Repaint();
    Application().ProcessMessages();
  }
  ~TBenchList() {
    form_->Free();
    Application().ProcessMessages();
  }
  TBenchList(const TBenchList&) = delete;
  TBenchList& operator=(const TBenchList&) = delete;

  TSkListView* View() const { return view_; }
  std::uint64_t Fetched() const { return fetched_; }
  TPoint Inside() const { return view_->ClientToScreen({kWidth / 2, kHeight / 2}); }
  void Press(UINT key) {
    InjectKey(key, true);
    InjectKey(key, false);
    Application().ProcessMessages();
  }
  void Show(int row) {
    TListItem* item = view_->Items()->Item(row);
    item->SetSelected(true);
    item->SetFocused(true);
    item->MakeVisible(false);
    view_->SetFocus();
    Application().ProcessMessages();
  }

 private:
  void AddColumn(const std::string& caption, int width, TListColumnType type, TAlignment alignment = taLeftJustify) {
    TkListColumn* column = view_->Columns()->Add();
    column->SetCaption(caption);
    column->SetWidth(width);
    column->SetAlignment(alignment);
    view_->SetColumnType(column->Index(), type);
  }

  TForm* form_ = nullptr;
  TSkListView* view_ = nullptr;
  std::uint64_t fetched_ = 0;
};

const TRecords& Records() {
  static const TRecords records(kRows);
  return records;
}

// Per-iteration counters: frames presented and rows the view asked the caller for.
class TCounting {
 public:
  explicit TCounting(const TBenchList& list) : list_(list), presents_(TCopyingBackend::Presents()), fetched_(list.Fetched()) {}
  void Report(benchmark::State& state) const {
    const double n = static_cast<double>(state.iterations());
    state.counters["presents"] = static_cast<double>(TCopyingBackend::Presents() - presents_) / n;
    state.counters["fetched_rows"] = static_cast<double>(list_.Fetched() - fetched_) / n;
  }

 private:
  const TBenchList& list_;
  std::uint64_t presents_;
  std::uint64_t fetched_;
};

void BM_SkListFullRepaint(benchmark::State& state) {
  TBenchList list(Records(), kRows);
  list.Show(500000);
  const TCounting counting(list);
  for (auto _ : state) {
    RedrawWindow(list.View()->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
    Application().ProcessMessages();
  }
  counting.Report(state);
}
BENCHMARK(BM_SkListFullRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SkListWheelStep(benchmark::State& state) {
  TBenchList list(Records(), kRows);
  list.Show(0);
  InjectMouseMove(list.Inside());
  Application().ProcessMessages();
  const TCounting counting(list);
  int steps = 0;
  for (auto _ : state) {
    InjectMouseWheel(-WHEEL_DELTA, list.Inside());
    Application().ProcessMessages();
    if (++steps == 20000) {
      state.PauseTiming();
      list.Show(0);
      steps = 0;
      state.ResumeTiming();
    }
  }
  counting.Report(state);
}
BENCHMARK(BM_SkListWheelStep)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SkListPageDown(benchmark::State& state) {
  TBenchList list(Records(), kRows);
  list.Show(0);
  const TCounting counting(list);
  int pages = 0;
  for (auto _ : state) {
    list.Press(VK_NEXT);
    if (++pages == 20000) {
      state.PauseTiming();
      list.Show(0);
      pages = 0;
      state.ResumeTiming();
    }
  }
  counting.Report(state);
}
BENCHMARK(BM_SkListPageDown)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SkListSelectionChange(benchmark::State& state) {
  TBenchList list(Records(), kRows);
  list.Show(500003);
  const TCounting counting(list);
  bool down = true;
  for (auto _ : state) {
    list.Press(down ? VK_DOWN : VK_UP);
    down = !down;
  }
  counting.Report(state);
  state.counters["selected"] = list.View()->Selected() != nullptr ? list.View()->Selected()->Index() : -1;
}
BENCHMARK(BM_SkListSelectionChange)->Unit(benchmark::kMillisecond)->UseRealTime();

// The resident memory of a painted view with a million rows, scrolled to its end and back, less
// that of the same view without rows; the caller's records exist before either.
void BM_SkListMemory(benchmark::State& state) {
  const TRecords& records = Records();
  for (auto _ : state) {
    TBenchList list(records, 0);
    malloc_trim(0);
    const std::int64_t empty = StatusBytes("VmRSS:");
    list.View()->Items()->SetCount(kRows);
    list.Show(kRows - 1);
    list.Show(0);
    list.Press(VK_NEXT);
    malloc_trim(0);
    const std::int64_t full = StatusBytes("VmRSS:");
    state.counters["bytes_per_row"] = static_cast<double>(full - empty) / kRows;
    state.counters["view_rss_MB"] = static_cast<double>(full) / 1e6;
  }
}
BENCHMARK(BM_SkListMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
