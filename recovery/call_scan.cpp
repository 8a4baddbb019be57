/*
 * Turns the parser's calls, from either layout, into display records with names and leaves out
 * repeats. Each layout has its own loop to fill a record, and both hand it to one shared step that
 * checks for a repeat, looks up the name and appends. Records go straight into the caller's list;
 * sorting is a separate call.
 */
#include "recovery/call_scan.h"

#include <algorithm>
#include <unordered_set>

#include "foundation/flags.h"
#include "recovery/carved_text.h"
#include "recovery/database_damage.h"
#include "recovery/parser_callhistory.h"
#include "recovery/scan_budget.h"
#include "recovery/scan_rows.h"

namespace {

// The shown fields of a call that its carved record could not give; `direction_bit` is the
// record's bit of the value shown as the direction.
std::uint32_t CallUnknown(std::uint32_t unknown, std::uint32_t direction_bit) {
  std::uint32_t fields = 0;
  if (unknown & kCallDateUnknown) fields |= kUnknownDate;
  if (unknown & kCallDurationUnknown) fields |= kUnknownDuration;
  if (unknown & direction_bit) fields |= kUnknownDirection;
  return fields;
}

// Deleted, Name and Unknown take no part, so a carved copy of an existing call gives the same key
// when number, date, duration and direction agree.
std::string CallRepeatKey(const TDisplayCallHistory& call) {
  return TRepeatKey().Add(call.Number).Add(call.Date).Add(call.Duration).Add(call.Outgoing).Take();
}

}  // namespace

std::string KeepDialChars(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // "+1 (555) 010-2030" becomes "+1 555 010-2030"; text with none of these characters becomes
  // empty.
  for (const char c : text)
    if (c == ' ' || c == '#' || c == '*' || c == '+' || c == '-' || (c >= '0' && c <= '9')) out += c;
  return out;
}

void ScanCallRecords(const std::string& database_file, const std::string& version, TDisplayCallHistoryList& records,
                     TDatabaseDamage* damage, TBudgetAccount* budget) {
  if (!IsExistingFile(database_file)) return;
  // Held in a named local before the parser is built, so the file is charged before it is read and
  // stays charged until the scan returns.
  const TBudgetCharge read_in = ChargeFileTo(budget, database_file, "reading in the call history");
  const TParserCallHistory parser(database_file, version);
  if (damage != nullptr) damage->Merge(parser.Damage);
  TNameCache names;
  std::unordered_set<std::string> seen;
  for (const TDisplayCallHistory& call : records) seen.insert(CallRepeatKey(call));
  // Walked from the end: the parser lists carved calls first, so the existing calls come first
  // and carved copies of them are then left out as repeats.
  auto add = [&](TDisplayCallHistory call, const std::string& lookup_number, const std::string& number) {
    // Number holds the lookup form while the key is made and takes the shown form only afterwards.
    // A repeat is dropped before its name is looked up.
    call.Number = lookup_number;
    if (!seen.insert(CallRepeatKey(call)).second) return;
    call.Name = names.Name(lookup_number);
    call.Number = number;
    records.push_back(std::move(call));
  };
  if (parser.NewLayout) {
    for (auto it = parser.Items.rbegin(); it != parser.Items.rend(); ++it) {
      if (ScanAborted()) break;
      // A carved address is judged as carved, then reduced to what can be dialled.
      std::string address = it->ZAddress;
      if (it->Deleted && !KeepReadableTexts({&address})) continue;
      std::string number = KeepDialChars(address);
      TDisplayCallHistory call;
      call.Date = it->ZDate;
      call.Duration = it->ZDuration;
      call.Outgoing = it->Originated;
      call.Deleted = it->Deleted;
      call.Unknown = CallUnknown(it->Unknown, kCallDirectionUnknown);
      // An existing call stored as "(555) 0100" is shown that way but looked up and keyed as "555
      // 0100", the same form a carved copy is reduced to.
      add(std::move(call), number, it->Deleted ? number : it->ZAddress);
    }
  } else {
    for (auto it = parser.Calls.rbegin(); it != parser.Calls.rend(); ++it) {
      if (ScanAborted()) break;
      std::string address = it->Address;
      if (it->Deleted && !KeepReadableTexts({&address})) continue;
      std::string number = it->Deleted ? KeepDialChars(address) : address;
      TDisplayCallHistory call;
      call.Date = static_cast<double>(it->CallDate);
      call.Duration = it->CallDuration;
      call.Outgoing = it->Answered;
      call.Deleted = it->Deleted;
      // This layout's Answered value fills Outgoing, so its own unknown bit marks the direction.
      call.Unknown = CallUnknown(it->Unknown, kCallAnsweredUnknown);
      add(std::move(call), number, number);
    }
  }
}

void SortCallsForDisplay(TDisplayCallHistoryList& records) {
  // Puts carved calls first although the scan appends them last; calls with equal dates keep the
  // order they had.
  std::stable_sort(records.begin(), records.end(), [](const TDisplayCallHistory& a, const TDisplayCallHistory& b) {
    if (a.Deleted != b.Deleted) return a.Deleted;
    return a.Date > b.Date;
  });
}
