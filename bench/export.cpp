// The message export of 100,000 messages in 2,000 conversations with 5,000 attachments (a
// fifth of them sharing a name with another, so they get "_n" copies): building the page,
// copying the attachments into a fresh target folder and saving "Messages.html".
// Figures: seconds, messages, attachments copied, page MB and the peak resident memory.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/peak_memory.h"
#include "export/message_export.h"
#include "platform/base/files.h"
#include "platform/base/temp_folder.h"

namespace {

constexpr int kMessages = 100000;
constexpr int kConversations = 2000;
constexpr int kAttachments = 5000;

// The conversations point into the rows, so the rows must not be added to or moved once those
// pointers are taken.
struct TInput {
  ScopedTempFolder sources{"tl_bench_src_"};
  std::vector<TDisplaySMSRecord> rows;
  // Per conversation, its rows in order.
  std::vector<std::vector<const TDisplaySMSRecord*>> conversations;
};

// Built on the first call and then shared; the benchmark calls it ahead of its loop, so generating
// the files is not timed.
const TInput& Input() {
  static const std::unique_ptr<TInput> input = [] {
    auto in = std::make_unique<TInput>();
    in->rows.reserve(kMessages);
    const std::string picture(8 * 1024, 'p');
    for (int i = 0; i < kMessages; ++i) {
      // Deals the messages out in turn, 50 to each conversation: message 2005 goes to conversation
      // 5.
      const int conversation = i % kConversations;
      TDisplaySMSRecord row;
      row.Name = "Contact " + std::to_string(conversation);
      row.Address = "+1555" + std::to_string(1000000 + conversation);
      row.Date = 600000000.0 + i * 37.0;
      row.IsFromMe = i % 3 == 0 ? 1 : 0;
      row.Service = i % 2 == 0 ? "iMessage" : "SMS";
      row.IsGroup = conversation % 10 == 0;
      // Every 20th message is an attachment row.
      if (i % (kMessages / kAttachments) == 0) {
        // 100000 / 5000 gives a step of 20, so message 40 is attachment 2. As 2000 is a multiple
        // of 20, the attachments all fall in the 100 conversations whose number divides by 20,
        // which hold nothing else.
        const int a = i / (kMessages / kAttachments);
        row.IsText = false;
        const char* ext = a % 5 == 0 ? ".mov" : (a % 7 == 0 ? ".m4a" : ".jpg");
        // Numbers from 4000 up wrap round: attachments 1 and 4001 are both "IMG_1.jpg". The source
        // file below keeps the full number, so the two never share a file on disk.
        row.AttachName = "IMG_" + std::to_string(a % 4000) + ext;
        row.AttachFile = in->sources.Path() + std::to_string(a) + ext;
        WriteStringToFile(row.AttachFile, picture);
        // The UTF-8 bytes of U+FFFC, the object replacement character.
        row.Text = "\xEF\xBF\xBC";
      } else {
        row.Text = "Message number " + std::to_string(i) + " with some ordinary words, an ampersand & a <tag>.";
      }
      in->rows.push_back(std::move(row));
    }
    in->conversations.resize(kConversations);
    for (const TDisplaySMSRecord& row : in->rows) {
      // Skips the 8 characters of "Contact ", so "Contact 17" lands in conversation 17.
      in->conversations[static_cast<std::size_t>(std::stoi(row.Name.substr(8)))].push_back(&row);
    }
    return in;
  }();
  return *input;
}

void BM_ExportMessages(benchmark::State& state) {
  const TInput& input = Input();
  std::int64_t peak = 0;
  double page_bytes = 0;
  int copied = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A new target for each round, so no round meets the files of the one before.
    auto dest = std::make_unique<ScopedTempFolder>("tl_bench_out_");
    ResetPeakMemory();
    const std::int64_t before = StatusBytes("VmRSS:");
    state.ResumeTiming();
    {
      // The inner block ends the page's life while the clock runs and before its target folder
      // goes.
      TMessageExport page("Bench iPhone", dest->Path(), std::make_unique<TLanguage>("Tovalin_Export"));
      for (std::size_t c = 0; c < input.conversations.size(); ++c) {
        page.AddConversation("Contact " + std::to_string(c), input.conversations[c]);
      }
      if (!page.SaveToFile(dest->Path() + "Messages.html")) state.SkipWithError("save failed");
    }
    state.PauseTiming();
    // Growth over the memory held at the start of the round; the largest of the rounds is kept.
    peak = std::max(peak, StatusBytes("VmHWM:") - before);
    page_bytes = static_cast<double>(FileSizeOf(dest->Path() + "Messages.html").value_or(0));
    copied = 0;
    // Adds 1 for each regular file directly in the folder, subfolders not entered.
    for (const auto& entry : std::filesystem::directory_iterator(dest->Path() + "Messages")) copied += entry.is_regular_file();
    // Done while the clock is paused, so dropping the folder is not timed.
    dest.reset();
    state.ResumeTiming();
  }
  state.counters["messages"] = kMessages;
  state.counters["conversations"] = kConversations;
  state.counters["attachments"] = copied;
  state.counters["page_MB"] = page_bytes / 1e6;
  state.counters["peak_bytes"] = static_cast<double>(peak);
}
BENCHMARK(BM_ExportMessages)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
