// What shapes of outside data cost in memory and time, from generated files:
//   BM_MmsOfManyParts   an MMS of iOS 5 of 3,000 text parts and 3,000 picture parts (each picture a
//                       row of its own, every row holding the message's text);
//   BM_NoteOfManyRuns   a note whose 10,000 attribute runs all name one inline text of a megabyte;
//   BM_HostileHeic      each hostile HEIC shape of the picture generator (built box by box), and
//                       beside them two honest tiled photos (one of iOS 18 at 1024 x 768 on tiles
//                       of 64, one of 4032 x 3024 on 48 tiles of 512, each its own item, all of one
//                       coded picture), the crafted grids that are slow for their bytes (an alpha
//                       grid of 22 x 22 noise tiles of 256, a grid of 31 x 31 of one noise tile,
//                       seven grids of 28 x 28 noise tiles cut and turned) and a photo of a real
//                       48-megapixel one's size and weight (8064 x 6048 on 192 tiles of 512, each
//                       coded apart, no thumbnail of its own), decoded through DecodePicture
//                       with the shown picture's budget for a thumbnail (100 x 100, /size:0) and
//                       for the message pane's picture on a screen of scale 2 (160 x 160 at 2,
//                       /size:1); the label names the shape (and why it is not shown);
//   BM_HostileHeicAsJpeg the same shapes made the JPEG a saved page shows beside a HEIC attachment
//                       (at the picture's own size up to 4096 on its longer side, under the page
//                       JPEG's own budget), as RECOVER writes it; jpeg_kB says how large (0: none);
//   BM_HostileGif       each hostile GIF shape of the picture generator (its clear codes 4 MB of
//                       them), and beside them two honest pictures of giflib's writer (two frames
//                       of 640 x 480, and 1500 x 1100 of noise in 256 colours), decoded through
//                       DecodePicture for a thumbnail (/path:0) and through the class library's GIF
//                       picture at its own size (/path:1); the label names the shape (and why it
//                       is not shown).
//   BM_CraftedHeicAttachments "Messages.html" saved with a message of each crafted grid as its
//                       HEIC attachment beside one of the 48-megapixel photo (each copied, and the
//                       JPEG beside it made where it can be), as RECOVER saves the messages.
// Figures: the peak resident memory above what the process held before (peak_MB), the rows
// listed, the bytes of what the note shows, whether the picture was shown (1) or not (0), the
// time the budget gives the picture (time_s; the decode's own time is the benchmark's), the JPEGs
// written (jpegs).
// Goals: each stays within a few times what its file holds (tens of megabytes, not gigabytes); a
// picture takes about what its tiles and the picture made of them take, whatever its file
// declares, and a hostile one is refused in milliseconds; a crafted grid is given up within its
// time, and the 48-megapixel photo is decoded within a small part of its time.
//   bench_hostile_shapes
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/peak_memory.h"
#include "device/manifest_file.h"
#include "foundation/gui/picture_decode.h"
#include "foundation/target_folder.h"
#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "platform/vcl/graphic.h"
#include "platform/vcl/heif_image.h"
#include "recovery/data_category.h"
#include "recovery/message_scan.h"
#include "recovery/notes_source.h"
#include "tools/fixturegen/schemas.h"
#include "platform/base/errors.h"
#include "platform/vcl/gif_image.h"
#include "tools/picturegen/gif_shapes.h"
#include "tools/picturegen/heif_shapes.h"
#include "tools/picturegen/sample_pictures.h"
#include "ui/message_export_save.h"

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

const std::vector<THostileHeic>& HeicShapes() {
  static const std::vector<THostileHeic> shapes = [] {
    std::vector<THostileHeic> out = MakeHostileHeics();
    out.push_back({"ios18_grid_1024x768", MakeIos18Heic(1024, 768, 0)});
    out.push_back({"grid_4032x3024_of_512", MakeOneColourGridHeic(4032, 3024, 512, 0x3060A0)});
    for (THostileHeic& grid : MakeCraftedNoiseGrids()) out.push_back(std::move(grid));
    out.push_back({"photo_48mp_8064x6048", MakePhotoSizedGridHeic(8064, 6048, 512, 3)});
    return out;
  }();
  return shapes;
}

constexpr int kHeicShapes = 27;

// The time the budget gives the shape's picture, in seconds (0: no picture).
double TimeGiven(const THostileHeic& shape, const TDecodeBudget& budget) {
  int width = 0, height = 0;
  if (!ReadHeifSize(shape.Bytes, width, height)) return 0;
  const std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  return static_cast<double>(PictureDecodeTime(budget.LeastTime, budget.TimePerMegapixel, pixels).count()) / 1e3;
}

// The shape a run's first argument names (nullptr, the run skipped, past the last).
const THostileHeic* HeicShapeOf(benchmark::State& state) {
  const std::vector<THostileHeic>& shapes = HeicShapes();
  const auto index = static_cast<std::size_t>(state.range(0));
  if (index < shapes.size()) return &shapes[index];
  state.SkipWithError("no such shape");
  return nullptr;
}

void BM_HostileHeic(benchmark::State& state) {
  const THostileHeic* const found = HeicShapeOf(state);
  if (!found) return;
  const THostileHeic& shape = *found;
  TPictureRequest request;
  request.Width = request.Height = state.range(1) == 0 ? 100 : 160;
  request.Scale = state.range(1) == 0 ? 1 : 2;
  request.Budget = kShownPictureBudget;
  const TPeakFromHere peak;
  TDecodedPicture decoded;
  for (auto _ : state) decoded = DecodePicture(shape.Bytes, request);
  const bool shown = decoded.Outcome == TPictureOutcome::Shown;
  state.SetLabel(shown ? shape.Name : shape.Name + ": " + decoded.Why);
  state.counters["shown"] = shown ? 1 : 0;
  state.counters["peak_MB"] = peak.Megabytes();
  state.counters["file_kB"] = static_cast<double>(shape.Bytes.size()) / 1e3;
  state.counters["time_s"] = TimeGiven(shape, request.Budget);
}
BENCHMARK(BM_HostileHeic)
    ->ArgNames({"shape", "size"})
    ->ArgsProduct({benchmark::CreateDenseRange(0, kHeicShapes - 1, 1), {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

void BM_HostileHeicAsJpeg(benchmark::State& state) {
  const THostileHeic* const found = HeicShapeOf(state);
  if (!found) return;
  const THostileHeic& shape = *found;
  const std::string picture(shape.Bytes.begin(), shape.Bytes.end());
  const TPeakFromHere peak;
  std::size_t jpeg = 0;
  for (auto _ : state) jpeg = HeifPictureAsJpeg(picture).size();
  state.SetLabel(shape.Name);
  state.counters["jpeg_kB"] = static_cast<double>(jpeg) / 1e3;
  state.counters["peak_MB"] = peak.Megabytes();
  state.counters["time_s"] = TimeGiven(shape, kPageJpegBudget);
}
BENCHMARK(BM_HostileHeicAsJpeg)
    ->ArgName("shape")
    ->DenseRange(0, kHeicShapes - 1, 1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

struct TBenchGif {
  std::string Name;
  std::vector<std::uint8_t> Bytes;
};

// A frame of width x height whose colour indexes `pixel` gives.
template <typename TPixel>
TGifFrame GifFrame(int width, int height, TPixel pixel) {
  TGifFrame frame{0, 0, width, height, false, {}};
  frame.Pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) frame.Pixels[static_cast<std::size_t>(y) * width + x] = pixel(x, y);
  return frame;
}

const std::vector<TBenchGif>& GifShapes() {
  static const std::vector<TBenchGif> shapes = [] {
    std::vector<TBenchGif> out;
    for (THostileGif& shape : MakeHostileGifs(std::size_t{4} << 20)) out.push_back({shape.Name, std::move(shape.Bytes)});
    const TGifFrame first = GifFrame(640, 480, [](int x, int y) { return static_cast<std::uint8_t>((x / 8 + y / 8) % 256); });
    const TGifFrame second = GifFrame(640, 480, [](int x, int y) { return static_cast<std::uint8_t>((x / 4 ^ y / 4) % 256); });
    out.push_back({"two_frames_640x480", MakeGif(640, 480, 8, {first, second})});
    std::uint32_t seed = 1;
    const TGifFrame noise = GifFrame(1500, 1100, [&seed](int, int) {
      seed = seed * 1103515245u + 12345u;
      return static_cast<std::uint8_t>(seed >> 24);
    });
    out.push_back({"noise_1500x1100", MakeGif(1500, 1100, 8, {noise})});
    return out;
  }();
  return shapes;
}

constexpr int kGifShapes = 6;

void BM_HostileGif(benchmark::State& state) {
  const std::vector<TBenchGif>& shapes = GifShapes();
  const auto index = static_cast<std::size_t>(state.range(0));
  if (index >= shapes.size()) {
    state.SkipWithError("no such shape");
    return;
  }
  const TBenchGif& shape = shapes[index];
  TPictureRequest request;
  request.Width = request.Height = 100;
  request.Budget = kShownPictureBudget;
  const TPeakFromHere peak;
  bool shown = false;
  std::string why;
  for (auto _ : state) {
    if (state.range(1) == 0) {
      const TDecodedPicture decoded = DecodePicture(shape.Bytes, request);
      shown = decoded.Outcome == TPictureOutcome::Shown;
      why = decoded.Why;
    } else {
      try {
        TGIFImage gif;
        gif.LoadFromBytes(shape.Bytes);
        shown = !gif.Empty();
      } catch (const Exception& error) {
        shown = false;
        why = error.Message();
      }
    }
  }
  state.SetLabel(shown ? shape.Name : shape.Name + ": " + why);
  state.counters["shown"] = shown ? 1 : 0;
  state.counters["file_kB"] = static_cast<double>(shape.Bytes.size()) / 1e3;
  state.counters["peak_MB"] = peak.Megabytes();
}
BENCHMARK(BM_HostileGif)
    ->ArgNames({"shape", "path"})
    ->ArgsProduct({benchmark::CreateDenseRange(0, kGifShapes - 1, 1), {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

void BM_CraftedHeicAttachments(benchmark::State& state) {
  const ScopedTempFolder dir("tl_bench_attachments_");
  std::vector<TDisplaySMSRecord> records;
  for (const THostileHeic& shape : HeicShapes()) {
    if (!shape.Name.starts_with("alpha_noise") && shape.Name != "noise_grid_31x31" &&
        !shape.Name.starts_with("cut_turned") && !shape.Name.starts_with("photo_48mp"))
      continue;
    const std::string name = "IMG_" + std::to_string(4000 + records.size()) + ".HEIC";
    WriteStringToFile(dir.Path() + name, std::string(shape.Bytes.begin(), shape.Bytes.end()));
    TDisplaySMSRecord& r = records.emplace_back();
    r.Name = "Anna";
    r.IsText = false;
    r.Text = "\xEF\xBF\xBC";
    r.AttachName = name;
    r.AttachFile = dir.Path() + name;
  }
  std::vector<const TDisplaySMSRecord*> rows;
  for (const TDisplaySMSRecord& r : records) rows.push_back(&r);
  const TPeakFromHere peak;
  int round = 0;
  std::size_t jpegs = 0;
  for (auto _ : state) {
    const std::string folder = dir.Path() + "saved" + std::to_string(++round) + "/";
    ForceDirectories(folder);
    SaveMessagesHtml(TTargetFolder::Open(folder), "", rows);
    jpegs = 0;
    for (const TDisplaySMSRecord& r : records)
      jpegs += FileExists(folder + "Messages/" + r.AttachName.substr(0, r.AttachName.size() - 5) + ".jpg") ? 1 : 0;
  }
  state.counters["attachments"] = static_cast<double>(rows.size());
  state.counters["jpegs"] = static_cast<double>(jpegs);
  state.counters["peak_MB"] = peak.Megabytes();
}
BENCHMARK(BM_CraftedHeicAttachments)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
