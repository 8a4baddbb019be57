#pragma once
// The messages of a WhatsApp chat database (ChatStorage.sqlite of the WhatsApp application in a
// backup): the deleted rows of table "ZWAMESSAGE" carved out of the file, then the existing
// rows read with SQL.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/tobject.h"
#include "recovery/carved_record.h"
#include "recovery/database_damage.h"
#include "recovery/parser_info.h"

// One WhatsApp message, carved or existing.
struct TZwamessage {
  // The values a carved record cannot give (their bytes are gone, or a date holds no time
  // these devices can have written); they read 0 or "". A text cut off ends with "…".
  enum : std::uint32_t {
    kTextCut = 1 << 0,
    kMessageDateUnknown = 1 << 1,
    kSentDateUnknown = 1 << 2,
    kFromMeUnknown = 1 << 3,
    kFromJidUnknown = 1 << 4,
    kToJidUnknown = 1 << 5,
  };

  std::int64_t RowId = 0;  // carved: the engine's row id; existing rows: Z_PK
  std::int32_t IsFromMe = 0;
  double MessageDate = 0;  // Apple absolute seconds
  double SentDate = 0;     // Apple absolute seconds
  std::string FromJid;
  std::string Text;
  std::string ToJid;
  bool Deleted = false;  // carved
  std::uint32_t Unknown = 0;
};

// One WhatsApp message as the WhatsApp page gathers it under a chat partner; read by the
// WhatsApp exporter.
class TItemInfo : public TObject {
 public:
  double MessageDate = 0;
  double SentDate = 0;
  std::string FromJid;
  std::string Text;
  std::string ToJid;
  std::string PartnerJid;  // the chat partner as the page knows it (its name where it has one)
  std::int32_t IsFromMe = 0;
  bool Deleted = false;
  bool Checked = false;  // written by the page
  std::uint32_t Unknown = 0;  // the record's TZwamessage::k*Unknown: such a value is shown empty
};

// The start finder and record parser of the message table, bound to an engine; carved
// messages are appended to `items`.
class TWhatsappCarver {
 public:
  TWhatsappCarver(TParserInfo& engine, std::vector<TZwamessage>& items);

  // A byte 1 or 9 right after a byte 1: the one-byte integer types of the entity number and
  // the lock number that follow the primary key's NULL.
  std::int32_t WhatsappStartFinder(TRecordStream& stream);
  std::int32_t ParseWhatsappRecord(TRecordStream& stream, std::int64_t row_id, bool from_freeblock);

  // For each message added: whether its record was cut off by the end of its free area.
  std::vector<bool> Truncated;

 private:
  TParserInfo& engine_;
  std::vector<TZwamessage>& items_;
  TCarvedRecord record_;
};

// Where the carved messages become the rows a page shows: of each carved message only the texts
// that read as text are kept (an address that does not is unknown), and one left without its
// text is dropped, as a message carved without one is. Existing messages stay as they are.
void KeepReadableCarvedMessages(std::vector<TZwamessage>& items);

class TParserWhatsapp : public TObject {
 public:
  // Carves the table (a missing file carves nothing) and reads the existing messages. Carved
  // messages that an existing message shows are dropped. A damaged file is read as far as its
  // pages allow (Damage says so); other SQLite errors reach the caller.
  explicit TParserWhatsapp(const std::string& database_path);
  ~TParserWhatsapp() override;

  std::string DatabasePath;
  // Carved messages first, in the order found, then existing ones in query order. The page
  // may remove records and append its own.
  std::vector<TZwamessage> Items;
  TDatabaseDamage Damage;
  const TCarveStats& CarveStats() const { return carve_stats_; }

 private:
  void ReadExistingRows();
  void RemoveCarvedDuplicates(std::size_t carved_count, const std::vector<bool>& truncated);

  TCarveStats carve_stats_;
};
