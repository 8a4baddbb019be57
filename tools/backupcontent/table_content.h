#pragma once
// Where the message, calendar, call-history and WhatsApp content put their databases in a
// backup, and which fixture schema each uses for the backup's system version, for tests that
// hold the scans' findings against them. A row's marker tells whether it was deleted.
#include <string>

#include "tools/backupcontent/personal_content.h"
#include "tools/fixturegen/schemas.h"

constexpr TBackupFileSpot kMessagesSpot = {"HomeDomain", "Library/SMS/sms.db"};
constexpr TBackupFileSpot kCalendarSpot = {"HomeDomain", "Library/Calendar/Calendar.sqlitedb"};
constexpr TBackupFileSpot kCallHistorySpot = {"HomeDomain", "Library/CallHistoryDB/CallHistory.storedata"};
constexpr TBackupFileSpot kCallHistoryBelow8Spot = {"WirelessDomain", "Library/CallHistory/call_history.db"};
// WhatsApp's chat database: in the app's own domain (older versions of the app), and in the
// shared container of its app group (where it has kept it since).
constexpr TBackupFileSpot kWhatsappSpot = {"AppDomain-net.whatsapp.WhatsApp", "Documents/ChatStorage.sqlite"};
constexpr TBackupFileSpot kWhatsappGroupSpot = {"AppDomainGroup-group.net.whatsapp.WhatsApp.shared",
                                                "ChatStorage.sqlite"};
// Message attachments lie under this folder of the media domain, as the attachment table's
// file names say ("~/Library/SMS/Attachments/...").
constexpr TBackupFileSpot kAttachmentsSpot = {"MediaDomain", "Library/SMS/Attachments"};

// The fixture schema of each database for a system version ("9.3.5", "12.4").
std::string MessagesSchemaFor(const std::string& version);
std::string CalendarSchemaFor(const std::string& version);
std::string CallsSchemaFor(const std::string& version);
// Where the call history lies for that version.
TBackupFileSpot CallHistorySpotFor(const std::string& version);
// Adds a generated chat database (the "whatsapp" fixture made with `options`) at `spot` and
// returns what it holds.
TFixtureBuild AddWhatsappDatabase(TBackupBuilder& builder, const TBackupFileSpot& spot,
                                  const TFixtureOptions& options = {});

// Adds a message database (a file on this computer) and a file for every attachment it names.
void AddMessagesDatabase(TBackupBuilder& builder, const std::string& database);

// The content of an attachment file in a generated backup.
std::string AttachmentContent(const std::string& device_path);
