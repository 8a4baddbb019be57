#pragma once
// A category page on a bench form of its own, loaded from a backup folder and its manifest as
// the scan loads it: the window's queue is pumped until the page says it is loaded.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_form.h"
#include "foundation/flags.h"
#include "platform/base/main_queue.h"
#include "platform/vcl/forms.h"

template <class Page>
class TBenchPage {
 public:
  TBenchPage() {
    form_ = ShowBenchForm(676, 455);
    page_ = MakeComponent<Page>(form_);
    page_->SetParent(form_);
    page_->SetAlign(alClient);
    page_->SetEvents([](TObject*) {}, [this](TObject*, bool) { loaded_ = true; }, [](TObject*) {},
                     [](TObject*, const std::string&) {});
    Application().ProcessMessages();
  }
  ~TBenchPage() {
    form_->Free();
    Application().ProcessMessages();
  }
  TBenchPage(const TBenchPage&) = delete;
  TBenchPage& operator=(const TBenchPage&) = delete;

  Page* operator->() const { return page_; }
  Page* Get() const { return page_; }

  // Pumps the window's queue and messages until `done` answers true.
  template <class Done>
  void PumpUntil(Done done) {
    while (!done()) {
      WaitAndPumpMainThreadQueue(1);
      Application().ProcessMessages();
    }
  }
  template <class Manifest>
  void Load(const std::string& folder, const Manifest& manifest) {
    loaded_ = false;
    page_->StartScan(folder, manifest);
    PumpUntil([&] { return loaded_; });
  }

 private:
  TForm* form_ = nullptr;
  Page* page_ = nullptr;
  bool loaded_ = false;
};

// The main of a page's benchmarks: no scan is stopped when they start.
inline int RunPageBenchmarks(int argc, char** argv) {
  ScanAbortFlag = 0;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
