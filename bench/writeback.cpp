// Records written back to a device one after the other, as a page writes its checked notes:
// the virtual device's record file grows by one record per call. The time per record must not
// grow with the records written before it (compare records/s of the short and the long run).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "platform/devicebackup/cdx_mobilesync.h"
#include "platform/mobiledevice/virtual_device.h"

static void BM_WriteBackNotes(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string body(400, 'x');
  for (auto _ : state) {
    state.PauseTiming();
    const ScopedTempFolder root;
    ForceDirectories(root.Path() + "device");
    WriteFileAtomic(root.Path() + "device/device.plist",
                    "<plist version=\"1.0\"><dict><key>UniqueDeviceID</key><string>UDID-BENCH</string></dict></plist>");
    setenv(TOVALIN_VIRTUAL_DEVICE_ENV, root.Path().c_str(), 1);
    state.ResumeTiming();
    for (int i = 0; i < count; ++i) {
      const std::string id = "{NOTE-" + std::to_string(i) + "}";
      const NoteInfo note{id.c_str(), "text/plain", "A note's title", body.c_str(), 1600000000, 1600000000, "Anna"};
      const NoteInfo* ref = &note;
      if (cdx_mobilesync_add_note("UDID-BENCH", &ref) != 0) state.SkipWithError("a note was not written");
    }
    state.PauseTiming();
    unsetenv(TOVALIN_VIRTUAL_DEVICE_ENV);
    state.ResumeTiming();
  }
  state.counters["records/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * count, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WriteBackNotes)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
