#pragma once
// The WhatsApp chats of a backup as the WhatsApp page shows them: the chat database found in the
// manifest, its chat partners, and the messages of the database gathered under them.
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "export/contact_info.h"
#include "recovery/database_damage.h"
#include "recovery/parser_whatsapp.h"

class TBudgetAccount;

class TManifestFile;
class TTargetFolder;

// The partner that gathers the messages no chat partner claims.
inline constexpr char kCatchAllPartner[] = "UnKnown";

// The chat partners, the catch-all one first, and the messages gathered under them (which the
// partners point to).
struct TWhatsappChats {
  std::vector<std::unique_ptr<TContactInfo>> Partners;
  std::vector<std::unique_ptr<TItemInfo>> Messages;
  // What was not read whole: the chat database was damaged (the messages are what its readable
  // pages held), or parts of it could not be read (why, in the user's words).
  TDatabaseDamage Damage;
};

// The backup file of the chat database by the domain and path the category registry gives
// for WhatsApp; "" when the manifest has none.
std::string FindChatStorage(const TManifestFile& manifest);

// The catch-all partner, then one partner per row of the chat sessions (trimmed partner name,
// the address where the name is empty, and address), until the end or ScanAbortFlag. A database without readable sessions gives the
// catch-all partner alone.
std::vector<std::unique_ptr<TContactInfo>> LoadPartners(const std::string& database);

// Drops the carved messages that repeat another message: one whose text (letters compared
// without case), own-message flag and date equal an existing message's, and every later copy of
// a carved message with the same text, flag and date. The date compared is the sent date of an
// own message, else the message date; a carved message whose date is lost is kept.
void RemoveDuplicateDeleted(std::vector<TZwamessage>& records);

// Gathers the records under the partners, in record order: under each partner whose address is
// the record's sender or receiver (letters compared without case), and under the catch-all
// partner when no partner claims it. Stops when ScanAbortFlag is set.
void GroupMessages(const std::vector<TZwamessage>& records, TWhatsappChats& chats);

// Reads the chats of a backup into `chats` (replacing what they held): the chat database found
// by FindChatStorage, read through a private copy, its partners, its messages without the
// repeated carved ones, gathered under the partners. `database_file` receives the backup file
// ("" when the backup has none); progress receives rising percents. With `budget` the copy and
// the copy read in are charged to the scan's budget while they last: EScanBudgetSpent, before
// anything is read, when they do not fit.
void LoadWhatsappChats(const TManifestFile& manifest, TWhatsappChats& chats, std::string& database_file,
                       const std::function<void(int percent)>& progress, TBudgetAccount* budget = nullptr);

// Saves the messages as "WhatsAppHistory.html" in the folder, one conversation per partner (the
// messages' PartnerJid) in the order the partners first come: 0, or the number of messages when
// the page could not be written.
int SaveWhatsappHtml(const TTargetFolder& folder, const std::string& device_name, std::span<TItemInfo* const> messages);

// The date line of a message: the sent date of an own message, else the message date, as local
// time; "" when the record lost it.
std::string WhatsappDateText(const TItemInfo& message);
// Whether a message matches a search text: an empty text, or the text (letters compared without
// case) within its partner's name or its text.
bool WhatsappMatchesSearch(const TItemInfo& message, const std::string& search_text);
