// sms.db of iOS 5: the tables, indexes and triggers as the phone creates them (see sms_ios5.h).
#include <sqlite3.h>

#include <array>
#include <cstdio>
#include <map>
#include <random>
#include <stdexcept>

#include "tools/fixturegen/fixture_layout.h"
#include "tools/fixturegen/fixture_text.h"
#include "tools/fixturegen/sms_ios5.h"

namespace {

// Describes how to build and fill an iOS 5 sms.db for tests. Kind, direction, person, date and
// text of a message are computed from its number n alone, so code that checks a fixture can ask
// the FixtureIos5 functions what row n holds. SmsFixtureIos5 packs these rules into a recipe: the
// setup SQL, before_row, which defines read() and adds the conversations at row 0, make_row for
// the message row, and after_row, which ties MMS parts and iMessage pictures to the row id. The
// triggers then keep the counters of msg_group. SmsFixtureIos5ManyParts turns that recipe into a
// single MMS with many parts.
const TFixtureLayout& MessageIos5() {
  // Built on the first call and shared by reference. CreateTableSql, ColumnNames and
  // ValuesInLayout all take this one layout, so a column added or moved here changes for the table
  // and the rows together.
  static const TFixtureLayout layout = {
      {"ROWID", "INTEGER PRIMARY KEY AUTOINCREMENT"},
      {"address", "TEXT"},
      {"date", "INTEGER"},
      {"text", "TEXT"},
      {"flags", "INTEGER"},
      {"replace", "INTEGER"},
      {"svc_center", "TEXT"},
      {"group_id", "INTEGER"},
      {"association_id", "INTEGER"},
      {"height", "INTEGER"},
      {"UIFlags", "INTEGER"},
      {"version", "INTEGER"},
      {"subject", "TEXT"},
      {"country", "TEXT"},
      {"headers", "BLOB"},
      {"recipients", "BLOB"},
      {"read", "INTEGER"},
      {"madrid_attributedBody", "BLOB"},
      {"madrid_handle", "TEXT"},
      {"madrid_version", "INTEGER"},
      {"madrid_guid", "TEXT"},
      {"madrid_type", "INTEGER"},
      {"madrid_roomname", "TEXT"},
      {"madrid_service", "TEXT"},
      {"madrid_account", "TEXT"},
      {"madrid_account_guid", "TEXT"},
      {"madrid_flags", "INTEGER"},
      {"madrid_attachmentInfo", "BLOB"},
      {"madrid_url", "TEXT"},
      {"madrid_error", "INTEGER"},
      {"is_madrid", "INTEGER"},
      {"madrid_date_read", "INTEGER"},
      {"madrid_date_delivered", "INTEGER"},
  };
  return layout;
}

// The other tables, indexes and triggers, in the order the phone's schema lists them.
std::vector<std::string> OtherSql() {
  // SQLite keeps the text of a CREATE statement in sqlite_master, so a change of spacing or case
  // here shows in the finished database. Several statements index the message table or hang
  // triggers on it, so that table has to exist before they run.
  return {
      "CREATE TABLE _SqliteDatabaseProperties (key TEXT, value TEXT, UNIQUE(key))",
      "CREATE TABLE msg_group (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, type INTEGER, newest_message INTEGER, "
      "unread_count INTEGER, hash INTEGER)",
      "CREATE TABLE group_member (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, group_id INTEGER, address TEXT, "
      "country TEXT)",
      "CREATE TABLE msg_pieces (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, message_id INTEGER, data BLOB, part_id "
      "INTEGER, preview_part INTEGER, content_type TEXT, height INTEGER, version INTEGER, flags INTEGER, content_id "
      "TEXT, content_loc TEXT, headers BLOB)",
      "CREATE TABLE madrid_attachment (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, attachment_guid TEXT, created_date "
      "INTEGER, start_date INTEGER, filename TEXT, uti_type TEXT, mime_type TEXT, transfer_state INTEGER, "
      "is_incoming INTEGER, message_id INTEGER)",
      "CREATE INDEX madrid_attachment_message_index ON madrid_attachment(message_id)",
      "CREATE INDEX madrid_attachment_guid_index ON madrid_attachment(attachment_guid)",
      "CREATE INDEX madrid_attachment_filename_index ON madrid_attachment(filename)",
      "CREATE TABLE madrid_chat (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, style INTEGER, state INTEGER, account_id "
      "TEXT, properties BLOB, chat_identifier TEXT, service_name TEXT, guid TEXT, room_name TEXT, account_login TEXT, "
      "participants BLOB)",
      "CREATE INDEX madrid_chat_style_index ON madrid_chat(style)",
      "CREATE INDEX madrid_chat_state_index ON madrid_chat(state)",
      "CREATE INDEX madrid_chat_account_id_index ON madrid_chat(account_id)",
      "CREATE INDEX madrid_chat_chat_identifier_index ON madrid_chat(chat_identifier)",
      "CREATE INDEX madrid_chat_service_name_index ON madrid_chat(service_name)",
      "CREATE INDEX madrid_chat_guid_index ON madrid_chat(guid)",
      "CREATE INDEX madrid_chat_room_name_index ON madrid_chat(room_name)",
      "CREATE INDEX madrid_chat_account_login_index ON madrid_chat(account_login)",
      "CREATE INDEX message_group_index ON message(group_id, ROWID)",
      "CREATE INDEX message_flags_index ON message(flags)",
      "CREATE TRIGGER insert_unread_message AFTER INSERT ON message WHEN NOT read(new.flags) BEGIN UPDATE msg_group "
      "SET unread_count = (SELECT unread_count FROM msg_group WHERE ROWID = new.group_id) + 1 WHERE ROWID = "
      "new.group_id; END",
      "CREATE TRIGGER mark_message_unread AFTER UPDATE ON message WHEN read(old.flags) AND NOT read(new.flags) BEGIN "
      "UPDATE msg_group SET unread_count = (SELECT unread_count FROM msg_group WHERE ROWID = new.group_id) + 1 WHERE "
      "ROWID = new.group_id; END",
      "CREATE TRIGGER mark_message_read AFTER UPDATE ON message WHEN NOT read(old.flags) AND read(new.flags) BEGIN "
      "UPDATE msg_group SET unread_count = (SELECT unread_count FROM msg_group WHERE ROWID = new.group_id) - 1 WHERE "
      "ROWID = new.group_id; END",
      "CREATE TRIGGER delete_message AFTER DELETE ON message WHEN NOT read(old.flags) BEGIN UPDATE msg_group SET "
      "unread_count = (SELECT unread_count FROM msg_group WHERE ROWID = old.group_id) - 1 WHERE ROWID = "
      "old.group_id; END",
      "CREATE TRIGGER insert_newest_message AFTER INSERT ON message WHEN new.ROWID >= IFNULL((SELECT MAX(ROWID) FROM "
      "message WHERE message.group_id = new.group_id), 0) BEGIN UPDATE msg_group SET newest_message = new.ROWID "
      "WHERE ROWID = new.group_id; END",
      "CREATE TRIGGER delete_newest_message AFTER DELETE ON message WHEN old.ROWID = (SELECT newest_message FROM "
      "msg_group WHERE ROWID = old.group_id) BEGIN UPDATE msg_group SET newest_message = (SELECT ROWID FROM message "
      "WHERE group_id = old.group_id AND ROWID = (SELECT max(ROWID) FROM message WHERE group_id = old.group_id)) "
      "WHERE ROWID = old.group_id; END",
      "CREATE INDEX pieces_message_index ON msg_pieces(message_id)",
      "CREATE TRIGGER delete_pieces AFTER DELETE ON message BEGIN DELETE from msg_pieces where old.ROWID == "
      "msg_pieces.message_id; END",
      "CREATE INDEX madrid_guid_index ON message(madrid_guid)",
      "CREATE INDEX madrid_roomname_service_index ON message(madrid_roomname, madrid_service)",
      "CREATE INDEX madrid_handle_service_index ON message(madrid_handle, madrid_service)",
  };
}

// An even count ties the person to the direction, since FixtureIos5FromMe goes by the parity of n:
// persons 0, 2 and 4 get even numbers, which are received, and 1, 3 and 5 get odd ones, which are
// sent. An odd count would mix the directions and change which addresses are written as typed.
constexpr int kPersons = 6;
constexpr int kEmailPerson = 5;       // reached by iMessage only, at an e-mail address
// Row ids in msg_group start at 1, so persons 0 to 5 take rows 1 to 6 and the group takes 7. This
// holds as long as before_row inserts the persons in order and the group after them.
constexpr int kGroup = kPersons + 1;  // msg_group row id of the group MMS conversation
// Seconds from 1970 to 2001-01-01 00:00 UTC. iMessage dates count from the later moment, SMS and
// MMS dates from the earlier, and both stand in the same date column.
constexpr std::int64_t kAppleEpoch = 978307200;
constexpr std::int64_t kFirstDate = 1325419200;  // 2012-01-01 12:00 UTC, seconds since 1970

// Replies of signs alone, as people send them.
constexpr std::array<const char*, 14> kShortReplies = {
    "?",  ":)", "??",           "!!!",       "...",          "\xE2\x80\xA6", ";-)",
    "^^", "-",  "\xE2\x80\x94", "\xC2\xBF?", "\xE3\x80\x82", "\xE2\x82\xAC", "\xEF\xA3\xBF"};

// U+FFFC in UTF-8: one character, three bytes.
constexpr const char* kObjectReplacement = "\xEF\xBF\xBC";

int Person(int n) {
  return n % kPersons;
}

// The number is completed by a single digit, so this form holds for persons 0 to 9; person 2 gives
// "+15550100102".
std::string PersonAddress(int person) {
  return person == kEmailPerson ? "lena@example.com" : "+1555010010" + std::to_string(person);
}

// The persons whose number is written two ways, as the phone keeps what each side wrote: the
// number the user typed, "(555) 010-0102", on the messages sent by SMS and MMS; the number the
// network gave, "+15550100102", on those received and on iMessages. The conversation's member is
// written as typed for the first of them and as given for the second.
constexpr int kTypedMemberPerson = 2, kGivenMemberPerson = 3;

// Each of the two has one spelling in message and the other in group_member. Person 2 gets n % 6
// == 2, which are received iMessages with the given number, while the member is typed; person 3
// gets n % 6 == 3, which are sent, so the SMS and MMS carry the typed number while the member is
// the given one.
bool WrittenTwoWays(int person) {
  return person == kTypedMemberPerson || person == kGivenMemberPerson;
}

std::string TypedAddress(int person) {
  return "(555) 010-010" + std::to_string(person);
}

// The address of a person's conversation, as group_member holds it.
std::string MemberAddress(int person) {
  return person == kTypedMemberPerson ? TypedAddress(person) : PersonAddress(person);
}

// Messages lie an hour and a half apart, with up to 6 seconds added so that the steps are uneven.
// Dates still rise with n: from 6 to 7 the extra falls from 6 to 0 and the step is 5394 seconds.
// The cast comes before the product so that a large n does not overflow int.
std::int64_t UnixDate(int n) {
  return kFirstDate + static_cast<std::int64_t>(n) * 5400 + n % 7;
}

// Marks the rows whose text is asked for at length 6144, more than a default page of 4096 can
// hold, so SQLite spills them to overflow pages. Row 30 is an SMS and big; row 152 also leaves 30
// but is an iMessage, so it stays small. A much larger page_size option would let these rows fit
// in a page.
bool IsBig(int n) {
  return n % 61 == 30 && FixtureIos5Kind(n) == TIos5MessageKind::Sms && !FixtureIos5IsShortReply(n);
}

// False for 13, 33, 53 and so on. These numbers also leave 1 when divided by 4, so an MMS without
// text still has a picture in FixtureIos5PictureName.
bool HasTextPart(int n) {
  return n % 20 != 13;
}

// An iMessage with a picture: its text holds the attachment's placeholder (and, for some, a
// caption of one sign).
bool HasIMessagePicture(int n) {
  // Short replies are excluded because their text must stay the bare signs, with no placeholder. A
  // number with n % 8 == 6 is even, so these pictures belong to received messages; 14 is the
  // first.
  return FixtureIos5Kind(n) == TIos5MessageKind::IMessage && !FixtureIos5IsShortReply(n) && n % 8 == 6;
}

std::string PartsFolder(int n) {
  char folder[16];
  // Both values stay below 256 for n of zero or more, so the result is five characters and fits
  // the buffer. For n = 13 it is "0d/5b", as 13 * 7 = 91.
  std::snprintf(folder, sizeof folder, "%02x/%02x", n % 256, (n * 7) % 256);
  return folder;
}

// The phone's read(flags), which its triggers call: whether a message is read.
void ReadFunction(sqlite3_context* context, int, sqlite3_value** values) {
  // Bit 2 alone decides: flags 2 and 3 count as read, 0 does not. The read column of message plays
  // no part in this. A NULL in flags converts to 0 and so counts as unread.
  sqlite3_result_int(context, (sqlite3_value_int64(values[0]) & 2) != 0 ? 1 : 0);
}

// Writes the parts of an MMS, whose text lives here and not in message.text. The part numbers are
// fixed: 0 the SMIL page, 1 the text, 2 the picture. A missing text leaves a gap, so message 13
// has parts 0 and 2.
void AddPieces(TFixtureDb& db, int n, std::int64_t row_id) {
  const auto blob = [](const std::string& text) { return TFixtureBlob(text.begin(), text.end()); };
  const std::string picture = FixtureIos5PictureName(n);
  std::string smil = "<smil><body><par dur=\"5000ms\">";
  // The src names must equal the content_loc values given to the pieces below, since that is how
  // the page refers to its parts.
  if (!picture.empty()) smil += "<img src=\"" + picture + "\" region=\"Image\"/>";
  if (HasTextPart(n)) smil += "<text src=\"text_0001.txt\" region=\"Text\"/>";
  smil += "</par></body></smil>";
  const auto piece = [&](std::int64_t part, const TFixtureBlob& data, const std::string& type, const std::string& id,
                         const std::string& location) {
    // Values follow the column order of msg_pieces, from ROWID to headers. message_id carries the
    // row id of the message, which the delete_pieces trigger uses to remove the parts along with
    // it.
    db.Insert("msg_pieces", {std::monostate{}, row_id, data, part, std::int64_t{0}, type, std::int64_t{0},
                             std::int64_t{0}, std::int64_t{0}, id, location, std::monostate{}});
  };
  piece(0, blob(smil), "application/smil", "<smil>", "smil.xml");
  if (HasTextPart(n)) piece(1, blob(FixtureIos5Text(n)), "text/plain", "<text_0001>", "text_0001.txt");
  // The piece holds the path of the picture as bytes, not the picture itself. The "-2" in the file
  // name repeats the part number.
  if (!picture.empty())
    piece(2, blob("~/Library/SMS/Parts/" + PartsFolder(n) + "/" + std::to_string(row_id) + "-2.jpg"), "image/jpeg",
          "<" + picture + ">", picture);
}

void AddIMessagePicture(TFixtureDb& db, int n, std::int64_t row_id) {
  // The seed comes from n alone, so the attachment's guid is the same whatever options.seed is.
  std::mt19937_64 random(static_cast<std::uint64_t>(n) * 104729 + 5);
  const std::string guid = "at_0_" + FixtureGuid(random);
  // The guid is stored in its own column and again as a folder of the filename, so both must come
  // from the same string. The created date is the message's own, counted from 2001.
  db.Insert("madrid_attachment",
            {std::monostate{}, guid, FixtureIos5AppleDate(n), std::int64_t{0},
             "~/Library/SMS/Attachments/" + PartsFolder(n) + "/" + guid + "/" + FixtureIos5PictureName(n),
             std::string("public.jpeg"), std::string("image/jpeg"), std::int64_t{5},
             std::int64_t{FixtureIos5FromMe(n) ? 0 : 1}, row_id});
}

std::vector<TFixtureValue> MessageRow(int n, const std::string& marker, std::uint64_t seed) {
  // Each row has its own generator, so its random values do not depend on which rows were made
  // before it. They feed the body and madrid_guid of iMessages; the text has a generator of its
  // own.
  std::mt19937_64 random(seed * 1000003 + static_cast<std::uint64_t>(n));
  const TIos5MessageKind kind = FixtureIos5Kind(n);
  const bool from_me = FixtureIos5FromMe(n);
  const int group = kind == TIos5MessageKind::GroupMms ? kGroup : Person(n) + 1;
  // Holds what the kinds share; the branches below add their own columns. The marker goes into
  // subject, the one column that carries it.
  std::map<std::string, TFixtureValue> v = {
      {"replace", std::int64_t{0}}, {"group_id", std::int64_t{group}}, {"association_id", std::int64_t{0}},
      {"height", std::int64_t{0}},  {"UIFlags", std::int64_t{0}},      {"version", std::int64_t{0}},
      {"subject", marker},          {"read", std::int64_t{1}},         {"is_madrid", std::int64_t{0}},
  };
  if (kind == TIos5MessageKind::IMessage) {
    // From 40 to 199 random bytes stand in for the attributed text. They are drawn before
    // madrid_guid from the same generator, so a change to the size or the order gives other guids.
    TFixtureBlob body(40 + random() % 160);
    for (auto& b : body) b = static_cast<std::uint8_t>(random());
    v["date"] = FixtureIos5AppleDate(n);
    v["text"] = FixtureIos5Text(n);
    // With flags 0 the triggers see an iMessage as unread, although its read column is 1:
    // inserting one raises unread_count of its conversation and deleting it lowers the count
    // again.
    v["flags"] = std::int64_t{0};
    v["madrid_attributedBody"] = body;
    v["madrid_handle"] = FixtureIos5WrittenAddress(n);
    v["madrid_version"] = std::int64_t{10};
    v["madrid_guid"] = FixtureGuid(random);
    v["madrid_type"] = std::int64_t{0};
    v["madrid_service"] = std::string("iMessage");
    v["madrid_account"] = std::string("e:owner@example.com");
    v["madrid_account_guid"] = std::string("0D4E2A3B-7C1F-4E55-9A2B-5C6D7E8F9012");
    v["madrid_flags"] = std::int64_t{from_me ? 36869 : 12289};
    v["madrid_error"] = std::int64_t{0};
    v["is_madrid"] = std::int64_t{1};
    // A received message has a read time 30 seconds after its date, a sent one a delivery time 5
    // seconds after; the other field is 0. For n = 2 the date is 347122802 and the read time
    // 347122832.
    v["madrid_date_read"] = std::int64_t{from_me ? 0 : FixtureIos5AppleDate(n) + 30};
    v["madrid_date_delivered"] = std::int64_t{from_me ? FixtureIos5AppleDate(n) + 5 : 0};
    return ValuesInLayout(MessageIos5(), v);
  }
  // SMS and MMS: dated in seconds since 1970, sent or received in `flags`.
  v["date"] = UnixDate(n);
  // Both values have bit 2 set, so read(flags) is true and SMS and MMS rows leave unread_count
  // alone.
  v["flags"] = std::int64_t{from_me ? 3 : 2};
  v["country"] = std::string("us");
  if (!from_me) v["svc_center"] = std::string("+15550009999");
  // An MMS gets no text here because AddPieces stores it as a part.
  if (kind == TIos5MessageKind::Sms) {
    v["text"] = FixtureIos5Text(n);
  }
  // A group MMS names its sender when received; a sent one stands in its group alone.
  if (kind != TIos5MessageKind::GroupMms) {
    v["address"] = FixtureIos5WrittenAddress(n);
  } else if (!from_me) {
    v["address"] = FixtureIos5GroupMember(n / 10 % 2);
  }
  return ValuesInLayout(MessageIos5(), v);
}

// The MMS whose row the database of one MMS of many parts holds.
constexpr int kManyPartsMms = 3;

TDeletionPlan Ios5Plan() {
  TDeletionPlan plan;
  plan.gap_pages = 4;
  plan.freeblock_pages = 4;
  plan.freelist_pages = 3;
  plan.overflow_rows = true;
  plan.scatter_percent = 10;
  return plan;
}

}  // namespace

// The order of the tests settles overlaps. Message 29 falls to person 5 but is a group MMS, as the
// first test wins; 8 leaves 3 when divided by 5 but is an iMessage, as 8 % 3 == 2 comes first.
// Message 3 passes down to MMS, and 0 to SMS.
TIos5MessageKind FixtureIos5Kind(int n) {
  if (n % 10 == 9) return TIos5MessageKind::GroupMms;
  if (Person(n) == kEmailPerson || n % 3 == 2) return TIos5MessageKind::IMessage;
  if (n % 5 == 3) return TIos5MessageKind::Mms;
  return TIos5MessageKind::Sms;
}

bool FixtureIos5FromMe(int n) {
  return n % 2 == 1;
}

std::int64_t FixtureIos5AppleDate(int n) {
  return UnixDate(n) - kAppleEpoch;
}

// Gives the address as group_member holds it, which can differ from the row's own: for n = 3 this
// is "+15550100103" while FixtureIos5WrittenAddress gives "(555) 010-0103". Empty for a group MMS,
// which has two members.
std::string FixtureIos5Address(int n) {
  return FixtureIos5Kind(n) == TIos5MessageKind::GroupMms ? std::string() : MemberAddress(Person(n));
}

std::string FixtureIos5WrittenAddress(int n) {
  const TIos5MessageKind kind = FixtureIos5Kind(n);
  if (kind == TIos5MessageKind::GroupMms)
    return FixtureIos5FromMe(n) ? std::string() : FixtureIos5GroupMember(n / 10 % 2);
  const int person = Person(n);
  // The typed form needs a person written two ways, a sent message and a kind other than iMessage.
  // Message 3 meets all of these; message 2, a received iMessage, keeps the given number.
  const bool typed = WrittenTwoWays(person) && kind != TIos5MessageKind::IMessage && FixtureIos5FromMe(n);
  return typed ? TypedAddress(person) : PersonAddress(person);
}

bool FixtureIos5WrittenTwoWays(int n) {
  return FixtureIos5Kind(n) != TIos5MessageKind::GroupMms && WrittenTwoWays(Person(n));
}

std::string FixtureIos5GroupMember(int member) {
  return PersonAddress(member % 2);
}

// MMS of either sort are left out, so 18 is no short reply although 18 % 7 == 4. Message 4 is the
// first, and 11 gives "?": 11 / 7 + 13 = 14, which wraps to index 0.
bool FixtureIos5IsShortReply(int n) {
  const TIos5MessageKind kind = FixtureIos5Kind(n);
  return n % 7 == 4 && (kind == TIos5MessageKind::Sms || kind == TIos5MessageKind::IMessage);
}

std::string FixtureIos5Text(int n) {
  // Offset so that the planned deletions take "?" and ":)" among others.
  if (FixtureIos5IsShortReply(n)) return kShortReplies[static_cast<std::size_t>(n / 7 + 13) % kShortReplies.size()];
  const TIos5MessageKind kind = FixtureIos5Kind(n);
  if ((kind == TIos5MessageKind::Mms || kind == TIos5MessageKind::GroupMms) && !HasTextPart(n)) return {};
  // Message 38 gives "?" followed by the placeholder, as 38 % 16 == 6; message 14 gives the
  // placeholder alone.
  if (HasIMessagePicture(n)) return n % 16 == 6 ? std::string("?") + kObjectReplacement : kObjectReplacement;
  // Seeded by n and not by options.seed, so callers can recompute the text knowing just the
  // number. An ordinary message asks for a length from 10 to 149.
  std::mt19937_64 words(static_cast<std::uint64_t>(n) * 7919 + 17);
  const std::size_t length = IsBig(n) ? 6144 : 10 + static_cast<std::size_t>(words() % 140);
  const std::string lead = kind == TIos5MessageKind::Mms || kind == TIos5MessageKind::GroupMms ? "MMS " : "Message ";
  return lead + std::to_string(n) + ": " + FixtureWords(words, length);
}

std::string FixtureIos5PictureName(int n) {
  const TIos5MessageKind kind = FixtureIos5Kind(n);
  if (kind == TIos5MessageKind::Mms || kind == TIos5MessageKind::GroupMms) {
    // An MMS without a picture returns an empty string, which AddPieces takes as the sign to leave
    // out the image tag and the third part. Message 13 gives "IMG_1013.jpg".
    return n % 4 == 1 || !HasTextPart(n) ? "IMG_" + std::to_string(1000 + n) + ".jpg" : std::string();
  }
  return HasIMessagePicture(n) ? "IMG_" + std::to_string(1000 + n) + ".JPG" : std::string();
}

TFixtureRecipe SmsFixtureIos5(const TFixtureOptions& options) {
  TFixtureRecipe recipe;
  recipe.table = "message";
  recipe.tag = "sms5";
  recipe.row_count = options.rows > 0 ? options.rows : 600;
  recipe.page_size = options.page_size > 0 ? options.page_size : 4096;
  recipe.seed = options.seed;
  recipe.plan = Ios5Plan();
  // The message table comes first, because the indexes and triggers appended next refer to it.
  recipe.setup_sql = {CreateTableSql("message", MessageIos5())};
  for (std::string& sql : OtherSql()) recipe.setup_sql.push_back(std::move(sql));
  recipe.is_big = IsBig;
  recipe.column_names = [](int) { return ColumnNames(MessageIos5()); };
  recipe.before_row = [](TFixtureDb& db, int n) {
    // The setup below must happen once, before the first message: the triggers update msg_group
    // rows that have to exist by then.
    if (n != 0) return;
    // SQLite ties such a function to the connection and does not store it in the file. The
    // triggers on message call read(), so without it an insert into that table fails, and a later
    // connection that changes these rows must define its own.
    if (sqlite3_create_function(db.Handle(), "read", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, ReadFunction,
                                nullptr, nullptr) != SQLITE_OK)
      throw std::runtime_error("cannot define read(flags)");
    db.Exec("INSERT INTO _SqliteDatabaseProperties VALUES ('counter_in_all', '0')");
    // A conversation with each person (their number, or the e-mail address iMessages go to),
    // then the group MMS conversation of the first two.
    for (int person = 0; person < kPersons; ++person) {
      // newest_message and unread_count start at 0 and are moved by the triggers. A NULL count
      // would stay NULL, since NULL + 1 is NULL.
      db.Insert("msg_group",
                {std::monostate{}, std::int64_t{0}, std::int64_t{0}, std::int64_t{0}, std::int64_t{100000 + person}});
      db.Insert("group_member", {std::monostate{}, std::int64_t{person + 1}, MemberAddress(person),
                                 person == kEmailPerson ? TFixtureValue{} : TFixtureValue{std::string("us")}});
    }
    db.Insert("msg_group",
              {std::monostate{}, std::int64_t{1}, std::int64_t{0}, std::int64_t{0}, std::int64_t{100000 + kGroup}});
    for (int member = 0; member < 2; ++member)
      db.Insert("group_member",
                {std::monostate{}, std::int64_t{kGroup}, FixtureIos5GroupMember(member), std::string("us")});
  };
  // Runs with the row id of the stored message, which the parts and attachments need as their
  // message_id.
  recipe.after_row = [](TFixtureDb& db, int n, std::int64_t row_id) {
    const TIos5MessageKind kind = FixtureIos5Kind(n);
    if (kind == TIos5MessageKind::Mms || kind == TIos5MessageKind::GroupMms) AddPieces(db, n, row_id);
    if (HasIMessagePicture(n)) AddIMessagePicture(db, n, row_id);
  };
  // The seed is copied into the callback because options is a reference that may be gone when the
  // callback runs.
  recipe.make_row = [seed = options.seed](int n, const std::string& marker) { return MessageRow(n, marker, seed); };
  return recipe;
}

TFixtureRecipe SmsFixtureIos5ManyParts(const TFixtureOptions& options) {
  // Starts from the ordinary recipe and keeps its schema, page size and before_row, so the
  // conversation that the one message belongs to still exists.
  TFixtureRecipe recipe = SmsFixtureIos5(options);
  // Here the rows option counts the text parts, and the pictures as well, not messages. The
  // default 3000 gives 6001 pieces: the SMIL page, 3000 texts and 3000 pictures.
  const int parts = options.rows > 0 ? options.rows : 3000;
  recipe.row_count = 1;
  recipe.plan = TDeletionPlan();
  recipe.is_big = [](int) { return false; };
  // The row number is ignored: the single row is built as message 3, a sent MMS to person 3. Its
  // expected values must be asked for with kManyPartsMms, not with 0.
  recipe.make_row = [seed = options.seed](int, const std::string& marker) {
    return MessageRow(kManyPartsMms, marker, seed);
  };
  recipe.after_row = [parts](TFixtureDb& db, int, std::int64_t row_id) {
    const auto blob = [](const std::string& text) { return TFixtureBlob(text.begin(), text.end()); };
    const auto piece = [&](std::int64_t part, const TFixtureBlob& data, const std::string& type,
                           const std::string& location) {
      db.Insert("msg_pieces", {std::monostate{}, row_id, data, part, std::int64_t{0}, type, std::int64_t{0},
                               std::int64_t{0}, std::int64_t{0}, "<" + location + ">", location, std::monostate{}});
    };
    piece(0, blob("<smil><body></body></smil>"), "application/smil", "smil.xml");
    // Texts take part numbers from 1 and pictures go on after the last text, but names and
    // contents count from 0. With 3000 parts, text_0.txt is part 1 and IMG_5000.jpg is part 3001.
    for (int i = 0; i < parts; ++i) piece(1 + i, blob(FixtureManyPartsText(i)), "text/plain", FixtureManyPartsTextName(i));
    for (int i = 0; i < parts; ++i)
      piece(1 + parts + i,
            blob("~/Library/SMS/Parts/" + PartsFolder(kManyPartsMms) + "/" + std::to_string(row_id) + "-" +
                 std::to_string(i) + ".jpg"),
            "image/jpeg", FixtureManyPartsPictureName(i));
  };
  return recipe;
}

// Takes the index from 0, not the part_id, which is one higher. The text follows from that index
// alone, so a checker can rebuild it without the fixture's seed.
std::string FixtureManyPartsText(int part) {
  std::mt19937_64 words(static_cast<std::uint64_t>(part) * 6151 + 3);
  return "Part " + std::to_string(part) + ": " + FixtureWords(words, 200);
}

std::string FixtureManyPartsTextName(int part) { return "text_" + std::to_string(part) + ".txt"; }

std::string FixtureManyPartsPictureName(int part) { return "IMG_" + std::to_string(5000 + part) + ".jpg"; }
