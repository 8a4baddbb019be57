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

// The backup files of the chat database at the places (domain and path) the category registry
// gives for WhatsApp, each one the manifest holds, in the registry's order.
std::vector<std::string> FindChatStorages(const TManifestFile& manifest);

// The catch-all partner, then one partner per row of the chat sessions (trimmed partner name,
// the address where the name is empty, and address), until the end or ScanAbortFlag. A database without readable sessions gives the
// catch-all partner alone.
std::vector<std::unique_ptr<TContactInfo>> LoadPartners(const std::string& database);

// Adds the chat partners of another chat database of the same device: each whose address
// (letters compared without case), or name when it has no address, is not among `partners` yet.
void MergePartners(std::vector<std::unique_ptr<TContactInfo>>& partners,
                   std::vector<std::unique_ptr<TContactInfo>> more);

// Appends the messages of another chat database of the same device, less each existing message
// that repeats one of the existing messages of `records` (matched one for one: see the comment
// in the code for how a repeat is recognised). Carved messages are all appended
// (RemoveDuplicateDeleted judges them).
void MergeMessages(std::vector<TZwamessage>& records, std::vector<TZwamessage> more);

// Drops the carved messages that repeat another message: one whose text (letters compared
// without case), own-message flag and date equal an existing message's, and every later copy of
// a carved message with the same text, flag and date, and a carved message whose text was cut
// off where another message with the same flag and date begins with that text (an existing one,
// a whole carved one or one cut off later). The date compared is the sent date of an own
// message, else the message date; a carved message whose date is lost is kept.
void RemoveDuplicateDeleted(std::vector<TZwamessage>& records);

// Gathers the records under the partners, in record order: under each partner whose address is
// the record's sender or receiver (letters compared without case), and under the catch-all
// partner when no partner claims it. Stops when ScanAbortFlag is set.
void GroupMessages(const std::vector<TZwamessage>& records, TWhatsappChats& chats);

// Reads the chats of a backup into `chats` (replacing what they held): each chat database found
// by FindChatStorages, read through a private copy, their partners and messages merged without
// repeats (MergePartners, MergeMessages), the carved texts that are no text left out, the
// repeated carved messages dropped, gathered under the partners. `database_files` receives the
// backup files (none when the backup has no chat database); progress receives rising percents.
// With `budget` each copy and the copy read in are charged to the scan's budget while they last:
// EScanBudgetSpent, before that database is read, when they do not fit.
void LoadWhatsappChats(const TManifestFile& manifest, TWhatsappChats& chats, std::vector<std::string>& database_files,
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
