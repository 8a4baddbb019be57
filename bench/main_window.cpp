// The main window from construction to its first presented frame, and its idle loop:
//   BM_MainWindowColdStart  the first window of the process: skins, fonts and language read
//                           for the first time, pages made, pools started, first frame presented
//                           target <= 500 ms
//   BM_MainWindowFirstPaint the same once the process is warm (no target: for comparison)
//   BM_IdleMainLoop         one second of the main loop with nothing happening: counters
//                           cpu_ms (CPU time of every thread of the process in that second),
//                           main_cpu_ms (of the main thread alone) and
//                           messages (messages the loop took)            target: cpu_ms ~ 0,
//                           messages 0 (no polling timers)
// Headless window system with a backend that copies every presented area (the upload a real
// display pays). Figures are wall-clock medians: run with --benchmark_repetitions=N
// --benchmark_report_aggregates_only=true.
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <thread>

#include "bench/copying_backend.h"
#include "platform/vcl/forms.h"
#include "platform/win/message_loop.h"
#include "ui/main_form.h"

namespace {

double CpuMs(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Makes and shows the window and handles messages until its first frame is presented.
TComponentPtr<TFormTovalinMain> ShowMainWindow() {
  TCopyingBackend::Install();
  const std::uint64_t presents = TCopyingBackend::Presents();
  TComponentPtr<TFormTovalinMain> form = MakeOwned<TFormTovalinMain>(TMainFormStart::Devices);
  form->Show();
  while (TCopyingBackend::Presents() == presents) {
    if (ProcessMessages() == 0 && TCopyingBackend::Presents() == presents) WaitMessage();
  }
  return form;
}

void MeasureStart(benchmark::State& state) {
  for (auto _ : state) {
    TComponentPtr<TFormTovalinMain> form = ShowMainWindow();
    state.PauseTiming();
    form.reset();
    ProcessMessages();
    state.ResumeTiming();
  }
}

void BM_MainWindowColdStart(benchmark::State& state) { MeasureStart(state); }
BENCHMARK(BM_MainWindowColdStart)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_MainWindowFirstPaint(benchmark::State& state) { MeasureStart(state); }
BENCHMARK(BM_MainWindowFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IdleMainLoop(benchmark::State& state) {
  TComponentPtr<TFormTovalinMain> form = ShowMainWindow();
  while (ProcessMessages() > 0) {
  }
  double cpu = 0;
  double main_cpu = 0;
  double messages = 0;
  for (auto _ : state) {
    const double before = CpuMs(CLOCK_PROCESS_CPUTIME_ID);
    const double main_before = CpuMs(CLOCK_THREAD_CPUTIME_ID);
    // Another thread ends the wait after a second; the main thread sleeps in the loop meanwhile.
    std::thread waker([] {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      PostThreadMessage(WM_NULL, 0, 0);
    });
    MSG msg{};
    int taken = 0;
    for (;;) {
      GetMessage(&msg, nullptr, 0, 0);
      if (msg.message == WM_NULL && msg.hwnd == nullptr) break;
      ++taken;
      DispatchMessage(&msg);
    }
    waker.join();
    main_cpu += CpuMs(CLOCK_THREAD_CPUTIME_ID) - main_before;
    cpu += CpuMs(CLOCK_PROCESS_CPUTIME_ID) - before;
    messages += taken;
  }
  state.counters["cpu_ms"] = cpu / static_cast<double>(state.iterations());
  state.counters["main_cpu_ms"] = main_cpu / static_cast<double>(state.iterations());
  state.counters["messages"] = messages / static_cast<double>(state.iterations());
}
BENCHMARK(BM_IdleMainLoop)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
