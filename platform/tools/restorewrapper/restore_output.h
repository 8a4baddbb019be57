#pragma once
// Reads what idevicerestore prints while it restores a device and turns it into the repair
// pipe's stage reports. idevicerestore writes lines of text and redraws its progress bars in
// place with carriage returns; both end a line here. The stages:
//
//   0  preparing: the device is identified, the firmware checked and signed
//   1  the system files are extracted from the firmware and the device is brought to restore mode
//   2  the system image is sent to the device and written
//   3  the restored system is verified
//   4  firmware parts (baseband and the like) are flashed
//   5  the device finishes and restarts
//
// A line that names a later stage moves to it (never back); a percentage at the end of a line
// ("45%", "45.3%") is the progress within the current stage; the text after "ERROR:" (at the
// start of a line, or after a progress bar left unfinished) is kept as the reason to show when
// the restore fails.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/tools/restorewrapper/repair_message.h"

class TRestoreOutputReader {
 public:
  // Each report goes to send, in order.
  explicit TRestoreOutputReader(std::function<void(const TMsgRecord&)> send);

  // Bytes of the output as they come (any split).
  void Feed(std::string_view bytes);
  // The output has ended: a last unfinished line counts.
  void Finish();

  int Stage() const { return stage_; }
  // The last error line's text (without "ERROR:"), "" when there was none.
  const std::string& LastError() const { return last_error_; }

 private:
  void Line(std::string_view line);
  void Progress(int percent);

  std::function<void(const TMsgRecord&)> send_;
  std::string partial_;
  int stage_ = 0;
  int percent_ = -1;
  std::string last_error_;
};

// The stage a line of idevicerestore's output names, or -1 when it names none.
int RestoreStageOfLine(std::string_view line);
// The percentage at the end of a line (0 to 100, fractions dropped), or -1 when there is none.
int RestorePercentOfLine(std::string_view line);
