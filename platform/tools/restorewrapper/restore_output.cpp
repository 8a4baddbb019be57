/*
 * Turns the raw output of a restore into stage, percentage and status reports. Bytes collect in
 * one partial line until a carriage return or line feed ends it; the ended line is then tested for
 * an error text, a stage phrase and a trailing percentage, in that order. The stage and the last
 * percentage sent are kept between lines, so progress moves forward only. Finish has to follow the
 * last Feed, or an unended last line is lost.
 */
#include "platform/tools/restorewrapper/restore_output.h"

#include <cctype>

#include "platform/base/text.h"
#include "platform/base/utf.h"

namespace {

// A line longer than this is cut (the rest up to its end is dropped).
constexpr std::size_t kLineMax = 4096;
// An error text longer than this is cut.
constexpr std::size_t kErrorMax = 512;

struct TStageMark {
  const char* fragment;  // compared without regard to case
  int stage;
};

// What idevicerestore prints as it goes from one step to the next.
constexpr TStageMark kStageMarks[] = {
    {"extracting filesystem", 1},
    {"sending ibss", 1},
    {"sending ibec", 1},
    {"entering recovery mode", 1},
    {"waiting for device to enter restore mode", 1},
    {"about to restore device", 1},
    {"sending filesystem", 2},
    {"restoring image", 2},
    {"checking filesystems", 3},
    {"verifying restore", 3},
    {"flashing firmware", 4},
    {"updating baseband", 4},
    {"updating se firmware", 4},
    {"restore finished", 5},
    {"waiting for device to reboot", 5},
    {"cleaning up", 5},
};

}  // namespace

int RestoreStageOfLine(std::string_view line) {
  const std::string lower = AsciiLower(line);
  // The highest stage among the matching fragments wins, so the order of the table does not
  // matter.
  int stage = -1;
  for (const TStageMark& mark : kStageMarks) {
    if (lower.find(mark.fragment) != std::string::npos && mark.stage > stage) stage = mark.stage;
  }
  return stage;
}

int RestorePercentOfLine(std::string_view line) {
  const std::string trimmed = Trim(line);
  line = trimmed;
  if (line.empty() || line.back() != '%') return -1;
  line.remove_suffix(1);
  // Walks back from the percent sign over digits and dots: "[==  ] 45.3%" leaves "45.3", of which
  // the loop below reads 45 and stops at the dot.
  std::size_t end = line.size();
  std::size_t start = end;
  while (start > 0 && (std::isdigit(static_cast<unsigned char>(line[start - 1])) || line[start - 1] == '.')) --start;
  const std::string_view number = line.substr(start, end - start);
  int value = 0;
  int digits = 0;
  for (char c : number) {
    if (c == '.') break;
    // Refusing a fourth digit also keeps value from overflowing on a long run of digits.
    if (++digits > 3) return -1;
    value = value * 10 + (c - '0');
  }
  if (digits == 0 || value > 100) return -1;
  return value;
}

TRestoreOutputReader::TRestoreOutputReader(std::function<void(const TMsgRecord&)> send) : send_(std::move(send)) {}

void TRestoreOutputReader::Feed(std::string_view bytes) {
  for (char c : bytes) {
    // A carriage return followed by a line feed ends two lines; the second is empty and Line drops
    // it.
    if (c == '\n' || c == '\r') {
      Line(partial_);
      partial_.clear();
    } else if (partial_.size() < kLineMax) {
      partial_.push_back(c);
    }
  }
}

void TRestoreOutputReader::Finish() {
  if (!partial_.empty()) Line(partial_);
  partial_.clear();
}

void TRestoreOutputReader::Line(std::string_view raw) {
  const std::string trimmed = Trim(WithInvalidUtf8Replaced(raw));
  const std::string_view line = trimmed;
  if (line.empty()) return;
  // An error may follow a progress bar that was not ended.
  if (const auto error = line.find("ERROR:"); error != std::string_view::npos) {
    // A later error replaces an earlier one. The return below keeps words in an error text from
    // moving the stage.
    last_error_ = Trim(line.substr(error + 6)).substr(0, kErrorMax);
    return;
  }
  const int stage = RestoreStageOfLine(line);
  if (stage > stage_) {
    stage_ = stage;
    // Without this reset, a stage left at 80 percent would make Progress refuse the 0 of the new
    // stage.
    percent_ = -1;
    Progress(0);
  }
  if (stage >= 0) send_(TMsgRecord{kRepairStatus, 0, 0, std::string(line)});
  const int percent = RestorePercentOfLine(line);
  if (percent >= 0) Progress(percent);
}

void TRestoreOutputReader::Progress(int percent) {
  // A redrawn bar repeats its percentage, and a second bar in the same stage starts again at 0;
  // both stay silent until they pass the highest value sent.
  if (percent <= percent_) return;
  percent_ = percent;
  send_(TMsgRecord{kRepairProgress, stage_, percent, {}});
}
