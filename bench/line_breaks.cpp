// Message texts of many megabytes that are mostly line breaks, beside texts of as many bytes of
// words: what a line break costs where a text is shown on several lines. Each text begins and
// ends with a word (a blank text has no row), and between them holds, by the first argument:
//   0 words       "A line of a very long message, as pasted from a log. " again and again
//   1 LF          line feeds
//   2 CR LF       CR LF pairs
//   3 U+2028      line separators
//   4 short lines "ab" and a line feed, again and again
// of as many megabytes as the second argument.
//   BM_SaveMessagesPage   "Messages.html" of a conversation of that message among 20 others, as
//                         RECOVER saves it
//   BM_SaveWhatsappPage   "WhatsAppHistory.html" the same way
//   BM_ShowInMessagesPane the Messages page showing that message in its pane's bubble, after
//                         another message (so that it is laid out afresh), and drawing it
//   BM_ShowInWhatsappPane the WhatsApp page the same way
// Counters: ms, peak_MB (how far the process grew above what it held with the text made, at its
// peak), page_MB (the page written), bubble_px (the height of the bubble's text).
//   bench_line_breaks
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_page.h"
#include "bench/peak_memory.h"
#include "controls/sk_label.h"
#include "foundation/target_folder.h"
#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "ui/message_export_save.h"
#include "ui/messages_page.h"
#include "ui/whatsapp_chats.h"
#include "ui/whatsapp_page.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kOtherMessages = 20;

// The text of one shape and size (see the head of this file).
std::string HugeText(int shape, std::size_t megabytes) {
  static constexpr const char* kPieces[] = {"A line of a very long message, as pasted from a log. ", "\n", "\r\n",
                                            "\xE2\x80\xA8", "ab\n"};
  const std::string piece = kPieces[shape];
  const std::size_t bytes = megabytes << 20;
  std::string text = "Begins here";
  text.reserve(bytes + 32);
  while (text.size() < bytes) text += piece;
  text += "ends here";
  return text;
}

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

TDisplaySMSRecord SmsText(std::string text, int n) {
  TDisplaySMSRecord row;
  row.Name = "Anna";
  row.Address = "+15550001";
  row.Text = std::move(text);
  row.Date = 600000000.0 + n * 60.0;
  row.IsFromMe = n % 2;
  row.Service = "iMessage";
  return row;
}

TItemInfo ChatText(std::string text, int n) {
  TItemInfo item;
  item.Text = std::move(text);
  item.MessageDate = item.SentDate = 600000000.0 + n * 60.0;
  item.IsFromMe = n % 2;
  item.PartnerJid = "anna@s.whatsapp.net";
  item.FromJid = item.IsFromMe != 0 ? "" : item.PartnerJid;
  item.Checked = true;
  return item;
}

std::string OtherText(int n) { return "An ordinary message number " + std::to_string(n) + ",\nof two lines."; }

void SaveCounters(benchmark::State& state, double ms, double peak_mb, const std::string& page) {
  state.counters["ms"] = ms;
  state.counters["peak_MB"] = peak_mb;
  state.counters["page_MB"] = static_cast<double>(FileSizeOf(page).value_or(0)) / 1e6;
}

void BM_SaveMessagesPage(benchmark::State& state) {
  std::vector<TDisplaySMSRecord> rows;
  for (int n = 0; n < kOtherMessages; ++n) rows.push_back(SmsText(OtherText(n), n));
  rows.insert(rows.begin() + kOtherMessages / 2,
              SmsText(HugeText(static_cast<int>(state.range(0)), static_cast<std::size_t>(state.range(1))), 99));
  std::vector<const TDisplaySMSRecord*> pointers;
  for (const TDisplaySMSRecord& row : rows) pointers.push_back(&row);
  for (auto _ : state) {
    ScopedTempFolder out("tl_bench_lines_");
    const TPeakFromHere peak;
    const Clock::time_point start = Clock::now();
    const int lost = SaveMessagesHtml(TTargetFolder::Open(out.Path()), "Bench iPhone", pointers);
    const double ms = MillisecondsSince(start);
    if (lost != 0) state.SkipWithError("the page was not saved whole");
    SaveCounters(state, ms, peak.Megabytes(), out.Path() + "Messages.html");
  }
}
BENCHMARK(BM_SaveMessagesPage)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {10, 20}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_SaveWhatsappPage(benchmark::State& state) {
  std::vector<TItemInfo> items;
  for (int n = 0; n < kOtherMessages; ++n) items.push_back(ChatText(OtherText(n), n));
  items.insert(items.begin() + kOtherMessages / 2,
               ChatText(HugeText(static_cast<int>(state.range(0)), static_cast<std::size_t>(state.range(1))), 99));
  std::vector<TItemInfo*> pointers;
  for (TItemInfo& item : items) pointers.push_back(&item);
  for (auto _ : state) {
    ScopedTempFolder out("tl_bench_lines_");
    const TPeakFromHere peak;
    const Clock::time_point start = Clock::now();
    const int lost = SaveWhatsappHtml(TTargetFolder::Open(out.Path()), "Bench iPhone", pointers);
    const double ms = MillisecondsSince(start);
    if (lost != 0) state.SkipWithError("the page was not saved");
    SaveCounters(state, ms, peak.Megabytes(), out.Path() + "WhatsAppHistory.html");
  }
}
BENCHMARK(BM_SaveWhatsappPage)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {10, 20}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Shows `other` and then `huge` through `show`, and draws the page: the time of the huge one's
// show and drawing, and the process's growth meanwhile.
template <class Page, class Show>
void ShowInPane(benchmark::State& state, TBenchPage<Page>& page, const Show& show, TSkLabel* text) {
  for (auto _ : state) {
    show(false);
    Application().ProcessMessages();
    const TPeakFromHere peak;
    const Clock::time_point start = Clock::now();
    show(true);
    page->Repaint();
    Application().ProcessMessages();
    state.counters["ms"] = MillisecondsSince(start);
    state.counters["peak_MB"] = peak.Megabytes();
    state.counters["bubble_px"] = text->Height();
  }
}

void BM_ShowInMessagesPane(benchmark::State& state) {
  const TDisplaySMSRecord other = SmsText(OtherText(1), 1);
  const TDisplaySMSRecord huge =
      SmsText(HugeText(static_cast<int>(state.range(0)), static_cast<std::size_t>(state.range(1))), 1);
  TBenchPage<TFrameSMS> page;
  ShowInPane(
      state, page, [&](bool show_huge) { page->ShowRecord(show_huge ? &huge : &other); }, page->Label_content);
}
BENCHMARK(BM_ShowInMessagesPane)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {10, 20}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_ShowInWhatsappPane(benchmark::State& state) {
  const TItemInfo other = ChatText(OtherText(1), 1);
  const TItemInfo huge =
      ChatText(HugeText(static_cast<int>(state.range(0)), static_cast<std::size_t>(state.range(1))), 1);
  TBenchPage<TFrameWhatsApp> page;
  ShowInPane(
      state, page, [&](bool show_huge) { page->ShowBubble(show_huge ? &huge : &other); }, page->sklbl_msg);
}
BENCHMARK(BM_ShowInWhatsappPane)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {10, 20}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return RunPageBenchmarks(argc, argv); }
