// sms.db of iOS 16: the message table with the columns such a phone has, texts in attributedBody
// (see sms_ios16.h).
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <stdexcept>
#include <utility>

#include "tools/fixturegen/fixture_build.h"
#include "tools/fixturegen/fixture_text.h"
#include "tools/fixturegen/sms_ios16.h"

namespace {

// The table of iOS 8 grew by columns at its end up to iOS 16.
const TFixtureLayout& Message16() {
  static const TFixtureLayout layout = [] {
    TFixtureLayout l = Message51();
    const TFixtureLayout added = {
        {"associated_message_guid", "TEXT DEFAULT NULL"},
        {"associated_message_type", "INTEGER DEFAULT 0"},
        {"balloon_bundle_id", "TEXT DEFAULT NULL"},
        {"payload_data", "BLOB"},
        {"expressive_send_style_id", "TEXT DEFAULT NULL"},
        {"associated_message_range_location", "INTEGER DEFAULT 0"},
        {"associated_message_range_length", "INTEGER DEFAULT 0"},
        {"time_expressive_send_played", "INTEGER DEFAULT 0"},
        {"message_summary_info", "BLOB DEFAULT NULL"},
        {"ck_sync_state", "INTEGER DEFAULT 0"},
        {"ck_record_id", "TEXT DEFAULT NULL"},
        {"ck_record_change_tag", "TEXT DEFAULT NULL"},
        {"destination_caller_id", "TEXT DEFAULT NULL"},
        {"sr_ck_sync_state", "INTEGER DEFAULT 0"},
        {"sr_ck_record_id", "TEXT DEFAULT NULL"},
        {"sr_ck_record_change_tag", "TEXT DEFAULT NULL"},
        {"is_corrupt", "INTEGER DEFAULT 0"},
        {"reply_to_guid", "TEXT DEFAULT NULL"},
        {"sort_id", "INTEGER DEFAULT 0"},
        {"is_spam", "INTEGER DEFAULT 0"},
        {"has_unseen_mention", "INTEGER DEFAULT 0"},
        {"thread_originator_guid", "TEXT DEFAULT NULL"},
        {"thread_originator_part", "TEXT DEFAULT NULL"},
        {"syndication_ranges", "TEXT DEFAULT NULL"},
        {"was_delivered_quietly", "INTEGER DEFAULT 0"},
        {"did_notify_recipient", "INTEGER DEFAULT 0"},
        {"synced_syndication_ranges", "TEXT DEFAULT NULL"},
        {"date_retracted", "INTEGER DEFAULT 0"},
        {"date_edited", "INTEGER DEFAULT 0"},
        {"was_detonated", "INTEGER DEFAULT 0"},
        {"part_count", "INTEGER"},
        {"is_stewie", "INTEGER DEFAULT 0"},
    };
    l.insert(l.end(), added.begin(), added.end());
    return l;
  }();
  return layout;
}

const std::vector<std::string>& OtherTables() {
  static const std::vector<std::string> sql = {
      "CREATE TABLE chat (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT UNIQUE NOT NULL, style INTEGER, "
      "state INTEGER, account_id TEXT, properties BLOB, chat_identifier TEXT, service_name TEXT, room_name TEXT, "
      "account_login TEXT, is_archived INTEGER DEFAULT 0, last_addressed_handle TEXT, display_name TEXT, group_id "
      "TEXT, is_filtered INTEGER DEFAULT 0, successful_query INTEGER, engram_id TEXT, server_change_token TEXT, "
      "ck_sync_state INTEGER DEFAULT 0, original_group_id TEXT, last_read_message_timestamp INTEGER DEFAULT 0, "
      "cloudkit_record_id TEXT, last_addressed_sim_id TEXT, is_blackholed INTEGER DEFAULT 0, syndication_date "
      "INTEGER DEFAULT 0, syndication_type INTEGER DEFAULT 0, is_recovered INTEGER DEFAULT 0, "
      "is_deleting_incoming_messages INTEGER DEFAULT 0)",
      "CREATE TABLE handle (ROWID INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, id TEXT NOT NULL, country TEXT, "
      "service TEXT NOT NULL, uncanonicalized_id TEXT, person_centric_id TEXT, UNIQUE (id, service))",
      "CREATE TABLE attachment (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT UNIQUE NOT NULL, created_date "
      "INTEGER DEFAULT 0, start_date INTEGER DEFAULT 0, filename TEXT, uti TEXT, mime_type TEXT, transfer_state "
      "INTEGER DEFAULT 0, is_outgoing INTEGER DEFAULT 0, user_info BLOB, transfer_name TEXT, total_bytes INTEGER "
      "DEFAULT 0, is_sticker INTEGER DEFAULT 0, sticker_user_info BLOB, attribution_info BLOB, hide_attachment "
      "INTEGER DEFAULT 0, ck_sync_state INTEGER DEFAULT 0, ck_server_change_token_blob BLOB, ck_record_id TEXT, "
      "original_guid TEXT UNIQUE NOT NULL, is_commsafety_sensitive INTEGER DEFAULT 0)",
      "CREATE TABLE chat_message_join (chat_id INTEGER REFERENCES chat (ROWID) ON DELETE CASCADE, message_id "
      "INTEGER REFERENCES message (ROWID) ON DELETE CASCADE, message_date INTEGER DEFAULT 0, PRIMARY KEY "
      "(chat_id, message_id))",
      "CREATE TABLE message_attachment_join (message_id INTEGER REFERENCES message (ROWID) ON DELETE CASCADE, "
      "attachment_id INTEGER REFERENCES attachment (ROWID) ON DELETE CASCADE, UNIQUE(message_id, attachment_id))",
      "CREATE TABLE chat_handle_join (chat_id INTEGER REFERENCES chat (ROWID) ON DELETE CASCADE, handle_id INTEGER "
      "REFERENCES handle (ROWID) ON DELETE CASCADE, UNIQUE(chat_id, handle_id))",
  };
  return sql;
}

// The two parties: a number and an Apple ID.
const char* const kParties[] = {"+15550160001", "lena.hart@example.com"};

// 2023-03-01 10:00 UTC, seconds since 2001.
constexpr std::int64_t kFirstDate = 699321600 + 10 * 3600;

std::string Marker(bool deleted, int n) { return MakeMarker(!deleted, "sms", n); }

// `marker` and words after it, `bytes` long in all.
std::string WordsOf(const std::string& marker, std::size_t bytes, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::string words = marker + " " + FixtureWords(random, bytes - marker.size() - 1);
  if (words.back() == ' ') words.back() = '.';  // a message ends with its words
  return words;
}

// `pair`: a message's and the next one's party are the same (a damaged one stands beside a
// readable one in its conversation).
TIos16Message Common(bool deleted, int n, bool pair = false) {
  TIos16Message m;
  m.deleted = deleted;
  m.from_me = n % 4 == 1 || n % 4 == 2;
  m.address = kParties[(pair ? n / 2 : n) % 2];
  m.date = kFirstDate + 60 * n;
  return m;
}

// The thirteen messages of "sms-16".
TIos16Message Everyday(int n) {
  constexpr int kDeleted[] = {2, 5, 8};
  const bool deleted = n == kDeleted[0] || n == kDeleted[1] || n == kDeleted[2];
  TIos16Message m = Common(deleted, n);
  const std::string marker = Marker(deleted, n);
  m.has_body = true;
  switch (n) {
    case 0:  // words in both, as phones before iOS 16 write them
      m.text_null = false;
      m.text = m.body_words = marker + " Are you coming to the concert tonight?";
      break;
    case 1: m.body_words = marker + " See you at eight, I'll bring the tickets."; break;
    case 2: m.body_words = marker + " Sorry, I can't make it after all."; break;
    case kIos16LongRow: m.body_words = WordsOf(marker, 2359, 3); break;
    case 4:  // a mention; the text an empty string
      m.text_null = false;
      m.body_words = marker + " Lena Hart are we still on for Friday?";
      break;
    case 5:
      m.text_null = false;
      m.body_words = WordsOf(marker, 600, 5);
      break;
    case 6:
      m.body_words = marker +
                     " Here is the itinerary for the weekend: https://example.com/trips/2023/lisbon?day=3&stops="
                     "museum,tram-28,belem,alfama&lang=en see you there";
      break;
    case 7:  // characters outside the BMP: emoji, mathematical letters, a CJK ideograph, a joined family
      m.body_words = marker +
                     " \xF0\x9F\x98\x80\xF0\x9F\x8E\x89 \xF0\x9D\x92\x9C\xF0\x9D\x93\x83\xF0\x9D\x93\x83\xF0\x9D\x92"
                     "\xB6 sent \xF0\xA0\x80\x8B \xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91"
                     "\xA7";
      break;
    case 8:
    case kIos16HugeRow: m.body_words = WordsOf(marker, 33000, static_cast<std::uint64_t>(n)); break;
    case 10:  // words in both, different ones: the text stands
      m.text_null = false;
      m.text = marker + " The words of the text column";
      m.body_words = marker + " Other words the body holds";
      break;
    case 11:  // an SMS of before: its text alone
      m.text_null = false;
      m.text = marker + " Your code is 482913";
      m.has_body = false;
      m.service = "SMS";
      break;
    default:  // words in both
      m.text_null = false;
      m.text = m.body_words = marker + " Thanks, got home safely.";
      break;
  }
  return m;
}

constexpr int kEverydayRows = 13;

// The faults of "sms-16-hostile": those that leave no string, and one whose string is broken UTF-8.
const std::vector<TBodyFault>& HostileFaults() {
  static const std::vector<TBodyFault> faults = [] {
    std::vector<TBodyFault> f = UnreadableBodyFaults();
    f.push_back(TBodyFault::BrokenUtf8);
    return f;
  }();
  return faults;
}

// Rows 2i (kept, readable) and 2i + 1 (kept, fault i); then five rows 5i: kept, deleted with
// fault i, kept, deleted and readable, kept; then kept ones (so that no page empties or merges
// with another, and every deleted record stays in its page's free space); then a kept one for each
// giant fault.
constexpr int kTrailingRows = 12;

TIos16Message Hostile(int n) {
  const int faults = static_cast<int>(HostileFaults().size());
  // Last, kept ones whose bodies hold hundreds of kilobytes of a giant fault each.
  if (const int giant = n - (7 * faults + kTrailingRows); giant >= 0) {
    TIos16Message m = Common(false, n, true);
    m.has_body = true;
    m.body_words = WordsOf(Marker(false, n), 60, static_cast<std::uint64_t>(n) + 100);
    m.fault = GiantBodyFaults()[static_cast<std::size_t>(giant)];
    return m;
  }
  const bool second = n >= 2 * faults && n < 7 * faults;
  const int k = second ? n - 2 * faults : n >= 7 * faults ? 0 : n;
  const int fault = second ? k / 5 : k / 2;
  const int place = second ? k % 5 : k % 2;
  const int role = second ? (place == 1 ? 1 : place == 3 ? 2 : 0) : place;  // 0 readable; 1 damaged; 2 readable, deleted
  const bool deleted = second && role != 0;
  TIos16Message m = Common(deleted, n, true);
  const std::string marker = Marker(deleted, n);
  m.has_body = true;
  m.body_words = WordsOf(marker, fault % 3 == 0 ? 200 : 60, static_cast<std::uint64_t>(n) + 100);
  if (role == 1) m.fault = HostileFaults()[static_cast<std::size_t>(fault)];
  return m;
}

// Bytes of message.payload_data: a binary property list's signature, then bytes of no meaning.
TFixtureBlob PayloadBytes(std::size_t bytes, int n) {
  TFixtureBlob blob(bytes);
  const char signature[] = "bplist00";
  for (std::size_t i = 0; i < bytes; ++i)
    blob[i] = i < 8 ? static_cast<std::uint8_t>(signature[i]) : static_cast<std::uint8_t>((i * 131 + n * 7) & 0xFF);
  return blob;
}

// "sms-16-deleted-unreadable": for each fault that leaves no string, rows 3i (kept), 3i + 1
// (deleted, the fault, text ""), 3i + 2 (kept); then for each cut six rows: a kept one large enough
// that the cut one starts a page of its own, the message cut (deleted), three kept ones on its page
// (so that the page stays more than a third full once it goes, and SQLite leaves it as it is),
// and the kept one that takes the cut one's tail; then kept ones.
constexpr TIos16Cut kCuts[] = {TIos16Cut::AfterHeader, TIos16Cut::InClasses, TIos16Cut::BeforeString,
                               TIos16Cut::InBody, TIos16Cut::InString};
constexpr int kCutUnitRows = 6;
constexpr int kCutRows = kCutUnitRows * static_cast<int>(std::size(kCuts));
// A cut message's cell: some 2 kB, so that the later message (its own values some 400 bytes) fits
// what is left of it; the kept message before it some 3.9 kB (no more than a page holds of a
// record), which no page holds with another.
constexpr std::size_t kCutPayloadBytes = 1500;
constexpr std::size_t kPageFillingPayloadBytes = 3250;

TIos16Message DeletedUnreadable(int n) {
  const int faults = static_cast<int>(UnreadableBodyFaults().size());
  const int cuts_from = 3 * faults;
  const bool cut_unit = n >= cuts_from && n < cuts_from + kCutRows;
  const int unit = cut_unit ? (n - cuts_from) / kCutUnitRows : n < cuts_from ? n / 3 : 0;
  const int place = cut_unit ? (n - cuts_from) % kCutUnitRows : n < cuts_from ? n % 3 : 0;
  const bool deleted = cut_unit ? place == 1 : n < cuts_from && place == 1;
  TIos16Message m = Common(deleted, n, true);
  m.has_body = true;
  const std::size_t words = !cut_unit ? 60 + static_cast<std::size_t>(n % 5) * 30 : place == 1 ? 300 : 120;
  m.body_words = WordsOf(Marker(deleted, n), words, static_cast<std::uint64_t>(n) + 300);
  if (cut_unit && place == 0) m.payload_bytes = kPageFillingPayloadBytes;
  if (cut_unit && place == kCutUnitRows - 1) m.takes_tail_of = n - (kCutUnitRows - 2);
  if (!deleted) return m;
  if (!cut_unit) {
    m.fault = UnreadableBodyFaults()[static_cast<std::size_t>(unit)];
    m.text_null = false;  // "": the body alone was to hold the words
    return m;
  }
  m.cut = kCuts[unit];
  m.text_null = unit % 2 == 0;
  if (m.cut == TIos16Cut::InBody) m.fault = TBodyFault::NotAnArchive;
  m.payload_bytes = kCutPayloadBytes;
  return m;
}

constexpr int kDeletedUnreadableTrailingRows = 12;

}  // namespace

std::string TIos16Message::Shown() const {
  if (!text_null && !text.empty()) return text;
  if (!has_body) return {};
  if (cut == TIos16Cut::InString) return body_words.substr(0, kIos16StringKept);
  if (cut != TIos16Cut::None) return {};
  if (fault == TBodyFault::BrokenUtf8) {
    // Each byte that is no UTF-8 stands as U+FFFD.
    const std::size_t half = body_words.size() / 2;
    return body_words.substr(0, half) + "\xEF\xBF\xBD( \xEF\xBF\xBD\xEF\xBF\xBD" + body_words.substr(half);
  }
  return fault == TBodyFault::None ? body_words : std::string();
}

int FixtureIos16Rows(TIos16Set set) {
  switch (set) {
    case TIos16Set::Everyday: return kEverydayRows;
    case TIos16Set::Hostile:
      return 7 * static_cast<int>(HostileFaults().size()) + kTrailingRows + static_cast<int>(GiantBodyFaults().size());
    case TIos16Set::DeletedUnreadable:
      return 3 * static_cast<int>(UnreadableBodyFaults().size()) + kCutRows + kDeletedUnreadableTrailingRows;
  }
  return 0;
}

TIos16Message FixtureIos16Message(TIos16Set set, int n) {
  switch (set) {
    case TIos16Set::Everyday: return Everyday(n);
    case TIos16Set::Hostile: return Hostile(n);
    case TIos16Set::DeletedUnreadable: return DeletedUnreadable(n);
  }
  return {};
}

namespace {

TFixtureRecipe Recipe(const TFixtureOptions& options, TIos16Set set) {
  const bool everyday = set == TIos16Set::Everyday;
  TFixtureRecipe recipe;
  recipe.table = "message";
  recipe.tag = "sms";
  recipe.row_count = FixtureIos16Rows(set);
  recipe.page_size = options.page_size > 0 ? options.page_size : 4096;
  recipe.seed = options.seed;
  recipe.setup_sql = OtherTables();
  recipe.setup_sql.insert(recipe.setup_sql.begin(), CreateTableSql("message", Message16()));
  recipe.is_big = [set](int n) { return FixtureIos16Message(set, n).body_words.size() > 4000; };
  recipe.column_names = [](int) { return ColumnNames(Message16()); };
  recipe.before_row = [](TFixtureDb& db, int n) {
    if (n != 0) return;
    for (int chat = 0; chat < 2; ++chat) {
      std::mt19937_64 random(static_cast<std::uint64_t>(chat) * 7919 + 16);
      const std::string party = kParties[chat];
      db.Exec("INSERT INTO chat (guid, style, state, account_id, chat_identifier, service_name, account_login) "
              "VALUES ('iMessage;-;" + party + "', 45, 3, '" + FixtureGuid(random) + "', '" + party +
              "', 'iMessage', 'E:owner@example.com')");
      db.Exec("INSERT INTO handle (id, country, service, person_centric_id) VALUES ('" + party +
              "', 'us', 'iMessage', NULL)");
      db.Exec("INSERT INTO chat_handle_join VALUES (" + std::to_string(chat + 1) + ", " + std::to_string(chat + 1) +
              ")");
    }
  };
  recipe.after_row = [set](TFixtureDb& db, int n, std::int64_t row_id) {
    TFixtureStatement join(db.Handle(), "INSERT INTO chat_message_join VALUES(?1, ?2, ?3)");
    const TIos16Message m = FixtureIos16Message(set, n);
    join.Bind(1, std::int64_t{m.address == kParties[0] ? 1 : 2});
    join.Bind(2, row_id);
    join.Bind(3, m.date * 1'000'000'000);
    join.Step();
  };
  recipe.make_row = [set, everyday](int n, const std::string&) {
    const TIos16Message m = FixtureIos16Message(set, n);
    const std::uint64_t salt = set == TIos16Set::Everyday ? 0 : set == TIos16Set::Hostile ? 7 : 13;
    std::mt19937_64 random(static_cast<std::uint64_t>(n) * 1000003 + salt);
    std::vector<TBodyAttribute> attributes;
    const std::size_t marker_units = Utf16Length(m.body_words.substr(0, m.body_words.find(' ') + 1));
    if (everyday && n == 4) attributes.push_back({marker_units, 9, "__kIMMentionConfirmedMention", kParties[1]});
    if (everyday && n == 6) {
      const std::size_t at = m.body_words.find("https://");
      const std::string url = m.body_words.substr(at, m.body_words.find(' ', at) - at);
      attributes.push_back({Utf16Length(m.body_words.substr(0, at)), Utf16Length(url), "__kIMLinkAttributeName", url});
    }
    const std::int64_t nanoseconds = m.date * 1'000'000'000;
    std::map<std::string, TFixtureValue> v = {
        {"guid", FixtureGuid(random)},
        {"text", m.text_null ? TFixtureValue{} : TFixtureValue{m.text}},
        {"handle_id", std::int64_t{m.address == kParties[0] ? 1 : 2}},
        {"attributedBody", m.has_body ? TFixtureValue{MakeAttributedBody(m.body_words, attributes, n % 4 == 3, m.fault)}
                                      : TFixtureValue{}},
        {"version", std::int64_t{10}},
        {"service", m.service},
        {"account", std::string(m.service == "SMS" ? "p:+15550000000" : "E:owner@example.com")},
        {"account_guid", std::string("0D4E2A3B-7C1F-4E55-9A2B-5C6D7E8F9016")},
        {"date", nanoseconds},
        {"date_read", std::int64_t{m.from_me ? 0 : nanoseconds + 30'000'000'000}},
        {"date_delivered", std::int64_t{m.from_me ? nanoseconds + 5'000'000'000 : 0}},
        {"is_delivered", std::int64_t{1}},
        {"is_finished", std::int64_t{1}},
        {"is_from_me", std::int64_t{m.from_me ? 1 : 0}},
        {"is_read", std::int64_t{m.from_me ? 0 : 1}},
        {"is_sent", std::int64_t{m.from_me ? 1 : 0}},
        {"cache_has_attachments", std::int64_t{0}},
        {"has_dd_results", std::int64_t{everyday && n == 6 ? 1 : 0}},
        {"has_unseen_mention", std::int64_t{everyday && n == 4 ? 1 : 0}},
        {"payload_data", m.payload_bytes > 0 ? TFixtureValue{PayloadBytes(m.payload_bytes, n)} : TFixtureValue{}},
        {"part_count", std::int64_t{1}},
        {"sort_id", std::int64_t{0}},
        {"destination_caller_id", std::string(m.from_me ? "owner@example.com" : "")},
    };
    return ValuesInLayout(Message16(), v);
  };
  return recipe;
}

}  // namespace

TFixtureRecipe SmsFixtureIos16(const TFixtureOptions& options) { return Recipe(options, TIos16Set::Everyday); }
TFixtureRecipe SmsFixtureIos16Hostile(const TFixtureOptions& options) { return Recipe(options, TIos16Set::Hostile); }
TFixtureRecipe SmsFixtureIos16DeletedUnreadable(const TFixtureOptions& options) {
  return Recipe(options, TIos16Set::DeletedUnreadable);
}

namespace {

std::uint64_t ReadVarintAt(const std::vector<std::uint8_t>& bytes, std::size_t& at) {
  std::uint64_t value = 0;
  for (int i = 0; i < 9 && at < bytes.size(); ++i) {
    const std::uint8_t b = bytes[at++];
    if (i == 8) return (value << 8) | b;
    value = (value << 7) | (b & 0x7F);
    if ((b & 0x80) == 0) break;
  }
  return value;
}

// Where column `column` of a record (its header-size varint first) begins in it, and its size.
std::pair<std::size_t, std::size_t> ColumnSpan(const std::vector<std::uint8_t>& record, int column) {
  std::size_t at = 0;
  const std::uint64_t header = ReadVarintAt(record, at);
  std::size_t body = static_cast<std::size_t>(header);
  for (int i = 0; at < header; ++i) {
    const std::uint64_t type = ReadVarintAt(record, at);
    const std::size_t size = type >= 12 ? static_cast<std::size_t>((type - 12) / 2)
                             : type == 7 || type == 6 ? 8
                             : type == 5              ? 6
                             : type >= 1 && type <= 4 ? static_cast<std::size_t>(type)
                                                      : 0;
    if (i == column) return {body, size};
    body += size;
  }
  throw std::runtime_error("a record without the column asked for");
}

// How many bytes of the cut message's record stay: its header, the columns before its body, and
// as much of its body as its cut leaves.
std::size_t KeptOfRecord(const std::vector<std::uint8_t>& record, const TIos16Message& m) {
  static const int body_column = [] {
    const std::vector<std::string> names = ColumnNames(Message51());
    return static_cast<int>(std::find(names.begin(), names.end(), "attributedBody") - names.begin());
  }();
  const auto [body_at, body_size] = ColumnSpan(record, body_column);
  const std::vector<std::uint8_t> body(record.begin() + static_cast<std::ptrdiff_t>(body_at),
                                       record.begin() + static_cast<std::ptrdiff_t>(body_at + body_size));
  const std::string marker = m.body_words.substr(0, m.body_words.find(' '));
  const auto found = std::search(body.begin(), body.end(), marker.begin(), marker.end());
  const auto string_at = static_cast<std::size_t>(found - body.begin());
  if (found == body.end() && m.cut != TIos16Cut::InBody) throw std::runtime_error("a cut message's body without its words");
  std::size_t cut = 0;
  switch (m.cut) {
    case TIos16Cut::AfterHeader: cut = 16; break;  // 04 0B "streamtyped" and the version's three bytes
    case TIos16Cut::InClasses: cut = string_at / 2; break;
    case TIos16Cut::BeforeString: cut = string_at - 3; break;
    case TIos16Cut::InBody: cut = 40; break;
    case TIos16Cut::InString: cut = string_at + kIos16StringKept; break;
    case TIos16Cut::None: break;
  }
  return body_at + cut;
}

// The payload size of a message table's row of these values, as SQLite writes it (measured in a
// scratch database).
std::int64_t PayloadSize(const std::string& scratch, const TFixtureRecipe& recipe, const std::vector<TFixtureValue>& values) {
  std::int64_t payload = 0;
  {
    TFixtureDb db(scratch, recipe.page_size);
    db.Exec(recipe.setup_sql.front());
    db.Insert(recipe.table, values);
    payload = db.QueryInt("SELECT payload FROM dbstat WHERE name='" + recipe.table + "' AND pagetype='leaf'");
  }
  std::remove(scratch.c_str());
  return payload;
}

// The values of the message that takes the tail of `cut`'s cell: its own, with a payload_data
// that makes its cell as large as that tail. SQLite places a new cell at the end of the first
// freed block that holds it, leaving the block's start free: so `cut`'s record stays up to its
// cut, and its tail is the new message's.
std::vector<TFixtureValue> TakingTheTail(const TFixtureRecipe& recipe, const std::string& work, const TFixtureRow& cut,
                                         const TIos16Message& m, std::vector<TFixtureValue> values) {
  const std::vector<std::string> names = recipe.column_names(0);
  const auto payload_column = static_cast<std::size_t>(std::find(names.begin(), names.end(), "payload_data") - names.begin());
  constexpr std::size_t kMeasured = 200;
  values.at(payload_column) = PayloadBytes(kMeasured, 0);
  const std::int64_t own = PayloadSize(work + ".measure", recipe, values) - static_cast<std::int64_t>(kMeasured);
  // The freed block is the cut message's cell: its payload's varint, its row id's, its payload.
  const auto tail = static_cast<std::int64_t>(cut.record.size() - KeptOfRecord(cut.record, m));
  // The new cell: a payload varint of two bytes and a row id of one (below 128) before the payload.
  const std::int64_t padding = tail - 3 - own;
  if (padding < 58 || padding > 8000 || cut.row_id >= 127)
    throw std::runtime_error("the later message cannot be sized to take the tail of message " + std::to_string(cut.number));
  values[payload_column] = PayloadBytes(static_cast<std::size_t>(padding), cut.number);
  return values;
}

// Each cut message's record stays in the file up to its cut, and not beyond it.
void CheckCuts(const std::string& path, const TFixtureBuild& build) {
  std::vector<std::uint8_t> bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  for (const TFixtureRow& row : build.rows) {
    const TIos16Message m = FixtureIos16Message(TIos16Set::DeletedUnreadable, row.number);
    if (m.cut == TIos16Cut::None) continue;
    // The record's header-size byte is the freed block's header's now.
    const std::size_t kept = KeptOfRecord(row.record, m);
    const auto head = row.record.begin() + 1;
    const bool stays = std::search(bytes.begin(), bytes.end(), head, row.record.begin() + static_cast<std::ptrdiff_t>(kept)) != bytes.end();
    const bool more = std::search(bytes.begin(), bytes.end(), head, row.record.begin() + static_cast<std::ptrdiff_t>(kept + 8)) != bytes.end();
    if (!stays || more)
      throw std::runtime_error("message " + std::to_string(row.number) + " was not cut as planned");
  }
}

}  // namespace

TFixtureBuild BuildSmsIos16(const TFixtureRecipe& recipe, const std::string& path, TIos16Set set) {
  // Built under a name of its own and renamed into place at the end (tests that make the same
  // fixture at the same time never meet in one file).
  const std::string work = path + ".building-" + std::to_string(std::random_device()());
  TFixtureBuild build;
  build.path = work;
  build.rows.resize(static_cast<std::size_t>(recipe.row_count));
  {
    TFixtureDb db(work, recipe.page_size);
    // A deleted message leaves the conversation with its join row, as the phone deletes it.
    const auto remove = [&](const std::vector<TFixtureRow*>& rows) {
      DeleteFixtureRows(db, recipe.table, rows, [&] {
        for (const TFixtureRow* row : rows)
          db.Exec("DELETE FROM chat_message_join WHERE message_id = " + std::to_string(row->row_id));
      });
    };
    db.Begin();
    for (const std::string& sql : recipe.setup_sql) db.Exec(sql);
    for (int n = 0; n < recipe.row_count; ++n) {
      TFixtureRow& row = build.rows[static_cast<std::size_t>(n)];
      const TIos16Message m = FixtureIos16Message(set, n);
      row.number = n;
      row.deleted = m.deleted;
      row.planned = row.deleted ? TPlannedArea::Scatter : TPlannedArea::None;
      row.marker = MakeMarker(!row.deleted, recipe.tag, n);
      recipe.before_row(db, n);
      row.values = recipe.make_row(n, row.marker);
      // The cut message goes now, and this one takes its cell's tail.
      if (m.takes_tail_of >= 0) {
        TFixtureRow& cut = build.rows[static_cast<std::size_t>(m.takes_tail_of)];
        db.Commit();
        remove({&cut});
        cut.planned = TPlannedArea::TailTaken;
        row.values = TakingTheTail(recipe, work, cut, FixtureIos16Message(set, m.takes_tail_of), std::move(row.values));
        db.Begin();
      }
      row.row_id = db.Insert(recipe.table, row.values);
      recipe.after_row(db, n, row.row_id);
    }
    db.Commit();
    build.overflow_pages = FixtureOverflowPages(db, recipe.table);
    std::vector<TFixtureRow*> deleted;
    for (TFixtureRow& row : build.rows)
      if (row.deleted && row.planned == TPlannedArea::Scatter) deleted.push_back(&row);
    remove(deleted);
    db.Close();
  }
  if (set == TIos16Set::DeletedUnreadable) CheckCuts(work, build);
  if (std::rename(work.c_str(), path.c_str()) != 0) {
    std::remove(work.c_str());
    throw std::runtime_error("cannot move the fixture into place: " + path);
  }
  build.path = path;
  return build;
}
