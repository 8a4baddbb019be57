/*
 * Reads one chat database through the WhatsApp parser and appends one display record per parsed
 * item to the caller's list, stopping early when the scan is aborted.
 */
#include "recovery/whatsapp_scan.h"

#include "foundation/flags.h"
#include "recovery/database_damage.h"
#include "recovery/parser_whatsapp.h"
#include "recovery/scan_budget.h"
#include "recovery/scan_rows.h"

void ScanWhatsappRecords(const std::string& database_file, TDisplayWhatsappList& records, TDatabaseDamage* damage,
                         TBudgetAccount* budget) {
  if (!IsExistingFile(database_file)) return;
  // Declared before the parser, so the charge outlives it and is held until every item has been
  // turned into a record.
  const TBudgetCharge read_in = ChargeFileTo(budget, database_file, "reading in ChatStorage.sqlite");
  TParserWhatsapp parser(database_file);
  if (damage != nullptr) damage->Merge(parser.Damage);
  KeepReadableCarvedMessages(parser.Items);
  records.reserve(records.size() + parser.Items.size());
  for (const TZwamessage& message : parser.Items) {
    if (ScanAborted()) break;
    TDisplayWhatsapp record;
    record.Date = message.MessageDate;
    // A message with no sender takes its recipient as the partner.
    record.Partner = message.FromJid.empty() ? message.ToJid : message.FromJid;
    record.Text = message.Text;
    record.Deleted = message.Deleted;
    if (message.Unknown & TZwamessage::kMessageDateUnknown) record.Unknown |= kUnknownDate;
    records.push_back(std::move(record));
  }
}
