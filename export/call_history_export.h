#pragma once
// "Call Logs.html": calls as a table of name, number, date, direction and duration.
#include <memory>
#include <string>

#include "export/table_export.h"
#include "foundation/language.h"
#include "recovery/display_records.h"

class TCallHistoryExport final : public TTableExportBase {
 public:
  // Loads the user's language for the captions.
  TCallHistoryExport();
  // With a language object of the caller's (prefix "Tovalin_Export").
  explicit TCallHistoryExport(std::unique_ptr<TLanguage> language);

  void AddRow(const TDisplayCallHistory& call);

  // Set before the first row: the call dates are Unix time (the call database of systems
  // below iOS 8) rather than Apple absolute time.
  bool UnixTime = false;
  std::unique_ptr<TLanguage> Language;

 private:
  std::string outgoing_caption_;
  std::string incoming_caption_;
};

// A call's length as "h:mm:ss"; the hours wrap at 24 (90061 seconds give "1:01:01").
std::string FormatCallDuration(double seconds);
