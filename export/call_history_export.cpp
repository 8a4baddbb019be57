/*
 * Turns call records into table rows. The constructor hands the column heads to the base, keeps
 * both direction captions for reuse and builds the page; AddRow then appends five cells per call
 * in the order of those heads. A field flagged in Unknown still gets an empty cell, so the columns
 * after it stay aligned.
 */
#include "export/call_history_export.h"

#include <cmath>
#include <exception>

#include "export/export_language.h"
#include "export/style_sheets.h"
#include "recovery/parser_helpers.h"

namespace {

std::vector<std::string> HeadCaptions(const TLanguage& language) {
  return {language.GetMsg("M_Name", "Name"), language.GetMsg("M_PhoneNum", "Phone Number"),
          language.GetMsg("M_Date", "Date"), language.GetMsg("M_Type", "Type"),
          language.GetMsg("M_Duration", "Duration")};
}

}  // namespace

std::string FormatCallDuration(double seconds) {
  if (!std::isfinite(seconds) || std::fabs(seconds) > 1e12) return {};
  try {
    // The format takes days, so 3725 seconds become about 0.0431 and print as "1:02:05".
    return FormatDateTime("h:mm:ss", seconds / kSecsPerDay);
  } catch (const std::exception&) {
    return {};
  }
}

TCallHistoryExport::TCallHistoryExport() : TCallHistoryExport(LoadExportLanguage()) {}

// The base is initialised before the members, so HeadCaptions reads the object before it is moved
// into Language; the body must use Language, as the parameter is null by then.
TCallHistoryExport::TCallHistoryExport(std::unique_ptr<TLanguage> language)
    : TTableExportBase(HeadCaptions(*language)), Language(std::move(language)) {
  outgoing_caption_ = Language->GetMsg("M_Outgoing", "Outgoing");
  incoming_caption_ = Language->GetMsg("M_Incoming", "Incoming");
  Create(TableStyleSheet(TTableStyle::CallLog), Language->GetMsg("M_Calllog", "Call Logs"));
}

void TCallHistoryExport::AddRow(const TDisplayCallHistory& call) {
  TXmlElement* row = AddRowElement();
  AddCell(row, call.Name);
  AddCell(row, call.Number);
  // What a carved call does not know is left empty.
  AddCell(row, FormatRecordDate("yyyy-m-d h:mm:ss", UnixTime, call.Date, (call.Unknown & kUnknownDate) != 0));
  AddCell(row, (call.Unknown & kUnknownDirection) != 0 ? std::string()
               : call.Outgoing != 0                    ? outgoing_caption_
                                                       : incoming_caption_);
  AddCell(row, (call.Unknown & kUnknownDuration) != 0 ? std::string() : FormatCallDuration(call.Duration));
}
