#include "recovery/parser_whatsapp.h"

#include <array>
#include <cstring>

#include "foundation/flags.h"
#include "foundation/text_helpers.h"
#include "platform/base/files.h"
#include "platform/base/text.h"
#include "platform/sqlite/sqlite_table.h"
#include "recovery/carved_duplicates.h"
#include "recovery/live_fields.h"
#include "recovery/record_decoders.h"
#include "recovery/scan_database.h"
#include "recovery/start_finders.h"

namespace {

bool Aborted() {
  return ScanAbortFlag.load(std::memory_order_relaxed) != 0;
}

constexpr int kColumns = 29;
enum : int { kIsFromMe = 10, kMessageDate = 21, kSentDate = 22, kFromJid = 23, kText = 27, kToJid = 28 };

// Primary key (NULL), twenty integers, the two dates, then six texts.
const std::array<TColumnKind, kColumns>& Kinds() {
  static const auto kinds = [] {
    std::array<TColumnKind, kColumns> k{};
    k.fill(TColumnKind::Integer);
    k[0] = TColumnKind::Any;
    k[kMessageDate] = k[kSentDate] = TColumnKind::Real;
    for (int i = kFromJid; i < kColumns; ++i) k[static_cast<std::size_t>(i)] = TColumnKind::Text;
    return k;
  }();
  return kinds;
}

constexpr TSerialTypePair kPairs[] = {{0x01, 0x01}, {0x01, 0x09}};

// The characters 1 to 31.
const std::string& ControlCharacters() {
  static const std::string characters = [] {
    std::string c;
    for (char i = 1; i < 32; ++i) c += i;
    return c;
  }();
  return characters;
}

std::string DoubleBits(double value) {
  char bits[sizeof value];
  std::memcpy(bits, &value, sizeof value);
  return std::string(bits, sizeof bits);
}

}  // namespace

TWhatsappCarver::TWhatsappCarver(TParserInfo& engine, std::vector<TZwamessage>& items)
    : engine_(engine), items_(items) {
  engine.SetStartFinder([this](TRecordStream& stream) { return WhatsappStartFinder(stream); });
  engine.SetRecordParser([this](TRecordStream& stream, std::int64_t row_id, bool from_freeblock) {
    return ParseWhatsappRecord(stream, row_id, from_freeblock);
  });
  engine.RowIdEndOffset = 0;
  engine.StartBackOffset = 1;
}

std::int32_t TWhatsappCarver::WhatsappStartFinder(TRecordStream& stream) {
  if (Aborted()) {
    stream.Seek(stream.Size());
    return -1;
  }
  return FindSerialTypePair(stream, kPairs, 20);
}

std::int32_t TWhatsappCarver::ParseWhatsappRecord(TRecordStream& stream, std::int64_t row_id, bool from_freeblock) {
  if (Aborted()) return 0;
  const std::int64_t start = stream.Position();
  // A freeblock candidate's text ends with the freeblock (the rest belongs to whatever took
  // that space since).
  const std::int64_t text_limit = stream.Size();
  int length = 0;
  const bool overwritten = from_freeblock && DecodeVarint(stream.Bytes(), start, length) != 0;
  bool read = !overwritten && ReadTypesByHeaderSize(record_, stream, start, kColumns) && record_.Count() == kColumns &&
              record_.KindsMatch(Kinds());
  if (!read) {
    record_.Reset(stream, start);
    if (overwritten) record_.PushType(0);
    read = record_.ReadTypeCount(kColumns) && record_.KindsMatch(Kinds());
  }
  if (!read || record_.Type(0) != 0 || record_.AllNull()) {
    stream.Seek(start);
    return 3;
  }
  KeepRecordToPage(record_, engine_);
  TZwamessage message;
  message.Deleted = true;
  message.RowId = row_id;
  message.IsFromMe = static_cast<std::int32_t>(record_.Integer(kIsFromMe));
  message.MessageDate = record_.Real(kMessageDate);
  message.SentDate = record_.Real(kSentDate);
  if (!record_.ValidText(kFromJid) || !record_.ValidText(kText) || !record_.ValidText(kToJid) ||
      record_.HasControlCharacters(kFromJid)) {
    stream.Seek(start);
    return 3;
  }
  // A JID cut off names someone else: only whole ones are kept.
  message.FromJid = record_.Complete(kFromJid) ? record_.Text(kFromJid) : std::string();
  const std::int64_t left = text_limit - record_.ColumnOffset(kText);
  if (from_freeblock && left < 0) return 0;  // the text lies beyond the freeblock: nothing to show
  message.Text =
      Trim(StripChars(from_freeblock ? record_.Text(kText, left) : record_.Text(kText), ControlCharacters()));
  if (message.Text.empty()) return 0;  // taken, but a message without text is not listed
  if (record_.Complete(kToJid) && !record_.HasControlCharacters(kToJid)) message.ToJid = record_.Text(kToJid);
  items_.push_back(std::move(message));
  Truncated.push_back(record_.Truncated());
  stream.Seek(record_.End());
  return 0;
}

TParserWhatsapp::TParserWhatsapp(const std::string& database_path) : DatabasePath(database_path) {
  std::vector<bool> truncated;
  {
    TParserInfo engine(database_path, "zwamessage");
    truncated = CarveTable<TWhatsappCarver>(engine, Items);
    carve_stats_ = engine.Stats();
  }
  const std::size_t carved = Items.size();
  ReadExistingRows();
  RemoveCarvedDuplicates(carved, truncated);
}

TParserWhatsapp::~TParserWhatsapp() = default;

void TParserWhatsapp::ReadExistingRows() {
  if (!FileExists(DatabasePath)) return;
  TSQLiteDatabase db(DatabasePath, ScanInterrupt());
  for (auto t = db.GetTable("select ZMESSAGEDATE,ZSENTDATE,ZFROMJID,ZTEXT,ZTOJID,ZISFROMME from ZWAMESSAGE");
       !t->Eof() && !Aborted(); t->Next()) {
    TZwamessage message;
    message.MessageDate = LiveReal(*t, 0, 0);
    message.SentDate = LiveReal(*t, 1, 0);
    message.FromJid = Trim(LiveText(*t, 2));
    message.Text = Trim(LiveText(*t, 3));
    message.ToJid = Trim(LiveText(*t, 4));
    message.IsFromMe = static_cast<std::int32_t>(LiveInteger(*t, 5, 0));
    Items.push_back(std::move(message));
  }
}

void TParserWhatsapp::RemoveCarvedDuplicates(std::size_t carved_count, const std::vector<bool>& truncated) {
  // Copies of existing messages, the same record found twice, and cut-off copies (a text that
  // ran past the end of its freeblock, say) of complete ones are dropped.
  RemoveCoveredCarvedRecords(
      Items, carved_count, truncated,
      [](const TZwamessage& m) { return DoubleBits(m.MessageDate) + std::to_string(m.IsFromMe); },
      [](const TZwamessage& full, const TZwamessage& part, bool cut) {
        return TextCovers(Trim(full.Text), Trim(part.Text), cut) &&
               TextCovers(Trim(full.FromJid), Trim(part.FromJid), cut) &&
               TextCovers(Trim(full.ToJid), Trim(part.ToJid), cut) && ValueCovers(full.SentDate, part.SentDate, cut);
      },
      [](const TZwamessage& existing, const TZwamessage& m, bool) {
        return TextCovers(Trim(existing.Text), Trim(m.Text), true);
      });
}
