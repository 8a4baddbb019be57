// What shapes of outside data that multiply a text cost in memory, from generated files: an MMS
// of iOS 5 of 3,000 text parts and 3,000 picture parts (each picture a row of its own, every row
// holding the message's text), and a note whose 10,000 attribute runs all name one inline text
// of a megabyte. Figures: the peak resident memory above what the process held before (peak_MB),
// the rows listed, and the bytes of what the note shows.
// Goals: each stays within a few times what its file holds (tens of megabytes, not gigabytes).
//   bench_hostile_shapes
#include <benchmark/benchmark.h>

#include <string>

#include "bench/peak_memory.h"
#include "device/manifest_file.h"
#include "platform/base/temp_folder.h"
#include "recovery/data_category.h"
#include "recovery/message_scan.h"
#include "recovery/notes_source.h"
#include "tools/fixturegen/schemas.h"

namespace {

struct TShapes {
  ScopedTempFolder dir{"tl_bench_shapes_"};
  std::string messages = dir.Path() + "sms.db";
  std::string notes = dir.Path() + "NoteStore.sqlite";
  TShapes() {
    WriteFixtureDatabase("sms-ios5-many-parts", messages);
    WriteFixtureDatabase("notestore-many-runs", notes);
  }
};

const TShapes& Shapes() {
  static const TShapes shapes;
  return shapes;
}

void BM_MmsOfManyParts(benchmark::State& state) {
  const TShapes& shapes = Shapes();
  const TPeakFromHere peak;
  std::size_t rows = 0;
  for (auto _ : state) {
    const TManifestFile manifest;
    TDisplaySMSList records;
    ScanMessageRecords(manifest, shapes.messages, records);
    rows = records.size();
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["peak_MB"] = peak.Megabytes();
}
BENCHMARK(BM_MmsOfManyParts)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_NoteOfManyRuns(benchmark::State& state) {
  const TShapes& shapes = Shapes();
  const TPeakFromHere peak;
  std::size_t shown = 0;
  for (auto _ : state) {
    TNotesParase source;
    source.LoadFromFile(shapes.dir.Path() + SourceOf(dcNotes).FileId, shapes.notes);
    shown = 0;
    // As the page lists it and the export writes it: its title and its text as shown.
    for (const auto& note : source.Notes())
      shown += NoteShownTitle(*note, {}).size() + NoteShownText(*note, {}).size();
  }
  state.counters["shown_MB"] = static_cast<double>(shown) / 1e6;
  state.counters["peak_MB"] = peak.Megabytes();
}
BENCHMARK(BM_NoteOfManyRuns)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
