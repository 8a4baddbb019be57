/*
 * Collects messages in two passes into one list: records that a byte scan finds come first, then
 * the rows that SQL still returns. The carver registers its start finder and record parser with
 * the engine, and each record it lists also adds one entry to Truncated. The list's size between
 * the two passes is the only border between carved and existing entries, so the order must stay
 * untouched until the duplicates are removed. Dropping unreadable texts is a separate step that
 * the constructor does not run.
 */
#include "recovery/parser_whatsapp.h"

#include <array>
#include <cstring>
#include <optional>

#include "foundation/flags.h"
#include "foundation/text_helpers.h"
#include "platform/base/files.h"
#include "platform/base/text.h"
#include "platform/sqlite/sqlite_table.h"
#include "recovery/carved_duplicates.h"
#include "recovery/carved_marks.h"
#include "recovery/carved_text.h"
#include "recovery/live_table.h"
#include "recovery/record_decoders.h"
#include "recovery/scan_database.h"
#include "recovery/start_finders.h"

namespace {

constexpr int kColumns = 29;
// Zero-based positions in the stored record, which must agree with the layout in Kinds(): 10 lies
// among the integers 1 to 20, 21 and 22 are the dates, and 23 to 28 the texts. The live reader is
// given the same numbers.
enum : int { kIsFromMe = 10, kMessageDate = 21, kSentDate = 22, kFromJid = 23, kText = 27, kToJid = 28 };

// Primary key (NULL), twenty integers, the two dates, then six texts.
const std::array<TColumnKind, kColumns>& Kinds() {
  static const auto kinds = [] {
    std::array<TColumnKind, kColumns> k{};
    k.fill(TColumnKind::Integer);
    // The key may have any kind here; ParseWhatsappRecord checks separately that its type is NULL.
    k[0] = TColumnKind::Any;
    k[kMessageDate] = k[kSentDate] = TColumnKind::Real;
    for (int i = kFromJid; i < kColumns; ++i) k[static_cast<std::size_t>(i)] = TColumnKind::Text;
    return k;
  }();
  return kinds;
}

// In SQLite's record format type 1 is a one-byte integer and type 9 is the constant 1, which takes
// no bytes in the body. The second number can be stored either way, hence two pairs.
constexpr TSerialTypePair kPairs[] = {{0x01, 0x01}, {0x01, 0x09}};

// The characters 1 to 31 but the line feed and the carriage return: a message's line breaks
// are part of its text.
const std::string& ControlCharacters() {
  static const std::string characters = [] {
    std::string c;
    // Starting at 1 leaves NUL out of the set. The tab (9) is in it.
    for (char i = 1; i < 32; ++i)
      if (i != '\n' && i != '\r') c += i;
    return c;
  }();
  return characters;
}

// The exact eight bytes serve as a key: std::to_string would round to six decimals and let
// different times look equal.
std::string DoubleBits(double value) {
  char bits[sizeof value];
  std::memcpy(bits, &value, sizeof value);
  return std::string(bits, sizeof bits);
}

}  // namespace

TWhatsappCarver::TWhatsappCarver(TParserInfo& engine, std::vector<TZwamessage>& items)
    : engine_(engine), items_(items) {
  // Both callbacks hold `this`, so the carver must stay at its address for as long as the engine
  // may call them.
  engine.SetStartFinder([this](TRecordStream& stream) { return WhatsappStartFinder(stream); });
  engine.SetRecordParser([this](TRecordStream& stream, std::int64_t row_id, bool from_freeblock) {
    return ParseWhatsappRecord(stream, row_id, from_freeblock);
  });
  engine.RowIdEndOffset = 0;
  engine.StartBackOffset = 1;
  engine.RecordColumnCounts = {kColumns};
}

std::int32_t TWhatsappCarver::WhatsappStartFinder(TRecordStream& stream) {
  if (ScanAborted()) {
    // With the stream at its end, a further call finds no bytes left to search.
    stream.Seek(stream.Size());
    return -1;
  }
  return FindSerialTypePair(stream, kPairs, 20);
}

std::int32_t TWhatsappCarver::ParseWhatsappRecord(TRecordStream& stream, std::int64_t row_id, bool from_freeblock) {
  if (ScanAborted()) return 0;
  const std::int64_t start = stream.Position();
  int length = 0;
  // A freeblock's own header overwrites the first four bytes of a freed cell, which can include
  // the start of the record. The key's type there should be 0 (NULL), so any other varint means
  // that those bytes are gone.
  const bool overwritten = from_freeblock && DecodeVarint(stream.Bytes(), start, length) != 0;
  bool read = !overwritten && ReadTypesByHeaderSize(record_, stream, start, kColumns) && record_.Count() == kColumns &&
              record_.KindsMatch(Kinds());
  if (!read) {
    // Second attempt from the same place, without relying on the header size: exactly 29 types are
    // read by count. An overwritten record comes straight here, by the variant for a lost head.
    record_.Reset(stream, start);
    read = (overwritten ? record_.ReadTypesAfterFreedHead(kColumns) : record_.ReadTypeCount(kColumns)) &&
           record_.KindsMatch(Kinds());
  }
  // SQLite stores an integer primary key as NULL in the record and keeps its value as the row id,
  // so another type rules the record out.
  if (!read || record_.Type(0) != 0 || record_.AllNull()) {
    stream.Seek(start);
    return 3;
  }
  KeepRecordToPage(record_, engine_);
  TZwamessage message;
  message.Deleted = true;
  message.RowId = row_id;
  // A reference into the message, so the calls below set their bits in it directly.
  std::uint32_t& unknown = message.Unknown;
  message.IsFromMe = static_cast<std::int32_t>(record_.KnownInteger(kIsFromMe, unknown, TZwamessage::kFromMeUnknown));
  message.MessageDate = record_.KnownReal(kMessageDate, unknown, TZwamessage::kMessageDateUnknown);
  message.SentDate = record_.KnownReal(kSentDate, unknown, TZwamessage::kSentDateUnknown);
  // A time no device of these can have written is no date of this message.
  if (!IsPlausibleRecordTime(message.MessageDate)) {
    message.MessageDate = 0;
    unknown |= TZwamessage::kMessageDateUnknown;
  }
  // A sent date of 0 passes without the test and gains no unknown bit here; the message date has
  // no such exemption.
  if (message.SentDate != 0 && !IsPlausibleRecordTime(message.SentDate)) {
    message.SentDate = 0;
    unknown |= TZwamessage::kSentDateUnknown;
  }
  if (!record_.ValidText(kFromJid) || !record_.ValidText(kText) || !record_.ValidText(kToJid) ||
      record_.HasControlCharacters(kFromJid)) {
    stream.Seek(start);
    return 3;
  }
  // A JID cut off names someone else: only whole ones are kept.
  message.FromJid = record_.Complete(kFromJid) ? record_.Text(kFromJid) : std::string();
  if (!record_.Known(kFromJid)) unknown |= TZwamessage::kFromJidUnknown;
  // The text's bytes end with the record's (the stream ends where the free area does, or
  // where a later cell begins inside the record).
  std::uint32_t text_unknown = 0;
  // The cut bit goes into a local first and reaches the message only once the text proves worth
  // listing.
  std::string text = record_.KnownText(kText, text_unknown, 0, TZwamessage::kTextCut);
  const bool cut = (text_unknown & TZwamessage::kTextCut) != 0;
  // The mark is taken off before trimming, so that a cut text of blanks alone counts as empty. "Hi
  // " plus the mark becomes "Hi", and is then marked again.
  if (cut) text.resize(text.size() - kFragmentMark.size());
  message.Text = Trim(StripChars(text, ControlCharacters()));
  if (message.Text.empty()) return 0;  // taken, but a message without text is not listed
  if (cut) {
    message.Text = MarkFragment(std::move(message.Text));
    unknown |= TZwamessage::kTextCut;
  }
  // Control characters in this JID only leave the field empty, while in the sender's they reject
  // the whole record.
  if (record_.Complete(kToJid) && !record_.HasControlCharacters(kToJid)) message.ToJid = record_.Text(kToJid);
  if (!record_.Known(kToJid)) unknown |= TZwamessage::kToJidUnknown;
  items_.push_back(std::move(message));
  // Added together with the message, so equal indexes mean the same message as long as the list
  // was empty when carving began.
  Truncated.push_back(record_.Truncated());
  stream.Seek(record_.End());
  return 0;
}

void KeepReadableCarvedMessages(std::vector<TZwamessage>& items) {
  std::erase_if(items, [](TZwamessage& m) {
    if (!m.Deleted) return false;
    // Noted before the next call, which may empty these strings in place: only an address lost
    // there gets its unknown bit below.
    const bool from = !m.FromJid.empty(), to = !m.ToJid.empty();
    if (!KeepReadableTexts({&m.Text, &m.FromJid, &m.ToJid}) || m.Text.empty()) return true;
    if (from && m.FromJid.empty()) m.Unknown |= TZwamessage::kFromJidUnknown;
    if (to && m.ToJid.empty()) m.Unknown |= TZwamessage::kToJidUnknown;
    return false;
  });
}

TParserWhatsapp::TParserWhatsapp(const std::string& database_path) : DatabasePath(database_path) {
  // Outlives the block, because the flags are needed after the engine is destroyed.
  std::vector<bool> truncated;
  {
    TParserInfo engine(database_path, "zwamessage");
    if (!engine.ColumnCountKnown()) engine.ColumnCount = kColumns;
    truncated = CarveTable<TWhatsappCarver>(engine, 0, Items);
    carve_stats_ = engine.Stats();
    Damage.Merge(engine.Damage());
  }
  // Must be taken before the existing rows are appended.
  const std::size_t carved = Items.size();
  ReadExistingRows();
  RemoveCarvedDuplicates(carved, truncated);
}

TParserWhatsapp::~TParserWhatsapp() = default;

void TParserWhatsapp::ReadExistingRows() {
  if (!FileExists(DatabasePath)) return;
  // The row callback's indexes 0 to 6 are positions in this list, not record columns, so a
  // reordering here must be repeated there.
  static constexpr TLiveColumn kLiveColumns[] = {
      {"Z_PK", TLiveColumn::kRowIdColumn}, {"ZMESSAGEDATE", kMessageDate}, {"ZSENTDATE", kSentDate},
      {"ZFROMJID", kFromJid},              {"ZTEXT", kText},               {"ZTOJID", kToJid},
      {"ZISFROMME", kIsFromMe},
  };
  // Whatever the carver below appends lands here and never reaches Items. Both are declared before
  // the reader, so they are destroyed after it.
  std::vector<TZwamessage> scratch;
  std::optional<TWhatsappCarver> carver;
  TLiveTableReader reader(DatabasePath);
  reader.Read(
      "ZWAMESSAGE", kLiveColumns,
      [&](const TLiveRow& t) {
        TZwamessage message;
        message.RowId = LiveInteger(t, 0, 0);
        message.MessageDate = LiveReal(t, 1, 0);
        message.SentDate = LiveReal(t, 2, 0);
        message.FromJid = LiveTrimmedText(t, 3);
        message.Text = LiveTrimmedText(t, 4);
        message.ToJid = LiveTrimmedText(t, 5);
        message.IsFromMe = static_cast<std::int32_t>(LiveInteger(t, 6, 0));
        message.Unknown = LiveUnknownBits(t, {{1, TZwamessage::kMessageDateUnknown},
                                              {2, TZwamessage::kSentDateUnknown},
                                              {3, TZwamessage::kFromJidUnknown},
                                              {5, TZwamessage::kToJidUnknown},
                                              {6, TZwamessage::kFromMeUnknown}});
        Items.push_back(std::move(message));
      },
      [&](TParserInfo& engine) {
        if (!engine.ColumnCountKnown()) engine.ColumnCount = kColumns;
        carver.emplace(engine, scratch);
      });
  Damage.Merge(reader.Damage);
}

void TParserWhatsapp::RemoveCarvedDuplicates(std::size_t carved_count, const std::vector<bool>& truncated) {
  // Copies of existing messages, the same record found twice, and cut-off copies (a text that
  // ran past the end of its freeblock, say) of complete ones are dropped.
  RemoveCoveredCarvedRecords(
      Items, carved_count, truncated,
      [](const TZwamessage& m) { return DoubleBits(m.MessageDate) + std::to_string(m.IsFromMe); },
      [](const TZwamessage& full, const TZwamessage& part, bool cut) {
        // Between carved records the text, both JIDs and the sent date must all be covered; one
        // difference keeps both.
        return TextCovers(Trim(full.Text), Trim(part.Text), cut) &&
               TextCovers(Trim(full.FromJid), Trim(part.FromJid), cut) &&
               TextCovers(Trim(full.ToJid), Trim(part.ToJid), cut) && ValueCovers(full.SentDate, part.SentDate, cut);
      },
      [](const TZwamessage& existing, const TZwamessage& m, bool) {
        // Against an existing message only the text is compared, and as a cut one whatever the
        // record's own flag says.
        return TextCovers(Trim(existing.Text), Trim(m.Text), true);
      });
}
