// The message database sms.db: table "message" as iOS 6 and 7 created it (38 columns), and as
// iOS 8 left it (the same table with 13 columns added at its end, so that the rows written
// before keep their 38-column records), with the chats, handles, attachments and the three
// join tables around it. The marker starts each message's text.
#include <map>
#include <random>

#include "tools/fixturegen/fixture_layout.h"
#include "tools/fixturegen/fixture_text.h"
#include "tools/fixturegen/schemas.h"
#include "tools/fixturegen/sms_history.h"
#include "tools/fixturegen/sms_ios16.h"

namespace {

const TFixtureLayout& Message38() {
  static const TFixtureLayout layout = {
      {"ROWID", "INTEGER PRIMARY KEY AUTOINCREMENT"},
      {"guid", "TEXT UNIQUE NOT NULL"},
      {"text", "TEXT"},
      {"replace", "INTEGER DEFAULT 0"},
      {"service_center", "TEXT"},
      {"handle_id", "INTEGER DEFAULT 0"},
      {"subject", "TEXT"},
      {"country", "TEXT"},
      {"attributedBody", "BLOB"},
      {"version", "INTEGER DEFAULT 0"},
      {"type", "INTEGER DEFAULT 0"},
      {"service", "TEXT"},
      {"account", "TEXT"},
      {"account_guid", "TEXT"},
      {"error", "INTEGER DEFAULT 0"},
      {"date", "INTEGER"},
      {"date_read", "INTEGER"},
      {"date_delivered", "INTEGER"},
      {"is_delivered", "INTEGER DEFAULT 0"},
      {"is_finished", "INTEGER DEFAULT 0"},
      {"is_emote", "INTEGER DEFAULT 0"},
      {"is_from_me", "INTEGER DEFAULT 0"},
      {"is_empty", "INTEGER DEFAULT 0"},
      {"is_delayed", "INTEGER DEFAULT 0"},
      {"is_auto_reply", "INTEGER DEFAULT 0"},
      {"is_prepared", "INTEGER DEFAULT 0"},
      {"is_read", "INTEGER DEFAULT 0"},
      {"is_system_message", "INTEGER DEFAULT 0"},
      {"is_sent", "INTEGER DEFAULT 0"},
      {"has_dd_results", "INTEGER DEFAULT 0"},
      {"is_service_message", "INTEGER DEFAULT 0"},
      {"is_forward", "INTEGER DEFAULT 0"},
      {"was_downgraded", "INTEGER DEFAULT 0"},
      {"is_archive", "INTEGER DEFAULT 0"},
      {"cache_has_attachments", "INTEGER DEFAULT 0"},
      {"cache_roomnames", "TEXT"},
      {"was_data_detected", "INTEGER DEFAULT 0"},
      {"was_deduplicated", "INTEGER DEFAULT 0"},
  };
  return layout;
}

}  // namespace

const TFixtureLayout& Message51() {
  static const TFixtureLayout layout = [] {
    TFixtureLayout l = Message38();
    const TFixtureLayout added = {
        {"is_audio_message", "INTEGER DEFAULT 0"},
        {"is_played", "INTEGER DEFAULT 0"},
        {"date_played", "INTEGER"},
        {"item_type", "INTEGER DEFAULT 0"},
        {"other_handle", "INTEGER DEFAULT 0"},
        {"group_title", "TEXT"},
        {"group_action_type", "INTEGER DEFAULT 0"},
        {"share_status", "INTEGER DEFAULT 0"},
        {"share_direction", "INTEGER DEFAULT 0"},
        {"is_expirable", "INTEGER DEFAULT 0"},
        {"expire_state", "INTEGER DEFAULT 0"},
        {"message_action_type", "INTEGER DEFAULT 0"},
        {"message_source", "INTEGER DEFAULT 0"},
    };
    l.insert(l.end(), added.begin(), added.end());
    return l;
  }();
  return layout;
}

namespace {

const std::vector<std::string>& OtherTables() {
  static const std::vector<std::string> sql = {
      "CREATE TABLE chat (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT UNIQUE NOT NULL, style INTEGER, "
      "state INTEGER, account_id TEXT, properties BLOB, chat_identifier TEXT, service_name TEXT, room_name TEXT, "
      "account_login TEXT, is_archived INTEGER DEFAULT 0, last_addressed_handle TEXT, display_name TEXT)",
      "CREATE TABLE handle (ROWID INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, id TEXT NOT NULL, country TEXT, "
      "service TEXT NOT NULL, uncanonicalized_id TEXT, UNIQUE (id, service))",
      "CREATE TABLE attachment (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT UNIQUE NOT NULL, created_date "
      "INTEGER DEFAULT 0, start_date INTEGER DEFAULT 0, filename TEXT, uti TEXT, mime_type TEXT, transfer_state "
      "INTEGER DEFAULT 0, is_outgoing INTEGER DEFAULT 0, user_info BLOB, transfer_name TEXT, total_bytes INTEGER "
      "DEFAULT 0)",
      "CREATE TABLE chat_message_join (chat_id INTEGER REFERENCES chat (ROWID) ON DELETE CASCADE, message_id "
      "INTEGER REFERENCES message (ROWID) ON DELETE CASCADE, PRIMARY KEY (chat_id, message_id))",
      "CREATE TABLE message_attachment_join (message_id INTEGER REFERENCES message (ROWID) ON DELETE CASCADE, "
      "attachment_id INTEGER REFERENCES attachment (ROWID) ON DELETE CASCADE, UNIQUE(message_id, attachment_id))",
      "CREATE TABLE chat_handle_join (chat_id INTEGER REFERENCES chat (ROWID) ON DELETE CASCADE, handle_id INTEGER "
      "REFERENCES handle (ROWID) ON DELETE CASCADE, UNIQUE(chat_id, handle_id))",
  };
  return sql;
}

constexpr const char* kObjectReplacement = "\xEF\xBF\xBC";

struct TSmsShape {
  int rows;
  int chats;
  int switch_row;  // the first row written with 51 columns; rows when the table keeps 38
};

bool IsGroupChat(int chat) {
  return chat % 10 == 3;
}
bool HasAttachment(int n) {
  return n % 17 == 5;
}
std::string Address(int chat) {
  return "+1555" + std::to_string(2000000 + chat);
}

// The texts of the messages: after the marker, words of `min` to `min + spread - 1`
// characters; with `big_rows`, every 61st message has a text of one and a half pages; with
// `bodies`, iMessages carry an attributed body (a blob of 40 to 199 bytes).
struct TSmsTexts {
  int min = 10;
  int spread = 150;
  bool big_rows = true;
  bool bodies = true;
};

// The name of the attachment of message n (every 17th message has one).
using TAttachmentNaming = std::string (*)(int n);

std::string CameraName(int n) { return "IMG_" + std::to_string(1000 + n) + ".JPG"; }

// Every other attachment a photo of a current phone's camera (HEIC), the others JPEG.
std::string HeicOrCameraName(int n) {
  return (n / 17) % 2 == 0 ? "IMG_" + std::to_string(1000 + n) + ".HEIC" : CameraName(n);
}

// Names a FAT or exFAT stick (or Windows) refuses, one of each kind, and two that a portable
// form makes one; then names it takes, among them "unlucky.jpg", the one the walks make fail.
std::string NameFatRefuses(int n) {
  static const char* const kNames[] = {
      "Meeting: notes.jpg", "Why?.png",   "say \"hi\".jpg", "<tag>.jpg", "a|b.mov",       "star*.m4a",
      "back\\slash.jpg",    "tab\there.jpg", "ends with dot.",  "line\nbreak.jpg", "CON.jpg",       "nul",
      "same:name.jpg",      "same?name.jpg", "unlucky.jpg",   "report.pdf", "\xC3\x9C" "ber \xE6\x97\xA5.jpg", "IMG_1.JPG",
  };
  constexpr int kCount = static_cast<int>(sizeof kNames / sizeof kNames[0]);
  const int k = n / 17;
  if (k == kCount) return std::string(230, 'L') + ".jpg";  // longer than a name may be
  return k < kCount ? kNames[k] : CameraName(n);
}

// `switch_row`: the first row written with 51 columns, as a share of the rows (1: none).
TFixtureRecipe SmsRecipe(const TFixtureOptions& options, int default_rows, double switch_row, TDeletionPlan plan,
                         TSmsTexts texts = {}, TAttachmentNaming attachment_name = CameraName) {
  TFixtureRecipe recipe;
  recipe.table = "message";
  recipe.tag = "sms";
  recipe.row_count = options.rows > 0 ? options.rows : default_rows;
  recipe.page_size = options.page_size > 0 ? options.page_size : 4096;
  recipe.seed = options.seed;
  recipe.plan = plan;
  const TSmsShape shape{recipe.row_count, std::max(4, recipe.row_count / 20),
                        static_cast<int>(recipe.row_count * switch_row)};
  recipe.setup_sql = OtherTables();
  recipe.setup_sql.insert(recipe.setup_sql.begin(), CreateTableSql("message", Message38()));
  const int page_size = recipe.page_size;
  const std::uint64_t seed = options.seed;
  recipe.is_big = [big = texts.big_rows](int n) { return big && n % 61 == 30; };
  recipe.column_names = [shape](int n) { return ColumnNames(n < shape.switch_row ? Message38() : Message51()); };
  recipe.before_row = [shape](TFixtureDb& db, int n) {
    if (n == 0) {
      // The chats and their handles: one handle each, a group chat two more.
      for (int chat = 0; chat < shape.chats; ++chat) {
        std::mt19937_64 random(static_cast<std::uint64_t>(chat) * 7919 + 11);
        const bool group = IsGroupChat(chat);
        const std::string identifier = group ? "chat" + std::to_string(100000000 + chat) : Address(chat);
        db.Insert("chat", {std::monostate{}, "iMessage;" + std::string(group ? "+;" : "-;") + identifier,
                           std::int64_t{group ? 43 : 45}, std::int64_t{3}, FixtureGuid(random), std::monostate{},
                           identifier, std::string("iMessage"), group ? TFixtureValue{identifier} : TFixtureValue{},
                           std::string("E:owner@example.com"), std::int64_t{0}, std::monostate{}, std::monostate{}});
        db.Insert("handle",
                  {std::monostate{}, Address(chat), std::string("us"), std::string("iMessage"), std::monostate{}});
      }
      for (int chat = 0; chat < shape.chats; ++chat) {
        TFixtureStatement join(db.Handle(), "INSERT INTO chat_handle_join VALUES(?1, ?2)");
        join.Bind(1, std::int64_t{chat + 1});
        join.Bind(2, std::int64_t{chat + 1});
        join.Step();
        if (!IsGroupChat(chat)) continue;
        for (const int other : {1, 2}) {
          const int member = (chat + other) % shape.chats;
          join.Reset();
          join.Bind(1, std::int64_t{chat + 1});
          join.Bind(2, std::int64_t{member + 1});
          join.Step();
        }
      }
    }
    if (n == shape.switch_row)
      for (const std::string& sql : AddColumnsSql("message", Message38(), Message51())) db.Exec(sql);
  };
  recipe.after_row = [shape, attachment_name](TFixtureDb& db, int n, std::int64_t row_id) {
    TFixtureStatement chat_join(db.Handle(), "INSERT INTO chat_message_join VALUES(?1, ?2)");
    chat_join.Bind(1, std::int64_t{n % shape.chats + 1});
    chat_join.Bind(2, row_id);
    chat_join.Step();
    if (!HasAttachment(n)) return;
    std::mt19937_64 random(static_cast<std::uint64_t>(n) * 104729 + 3);
    const std::string guid = "at_0_" + FixtureGuid(random);
    const std::string name = attachment_name(n);
    const bool heic = name.ends_with(".HEIC");
    const std::int64_t attachment =
        db.Insert("attachment", {std::monostate{}, guid, std::int64_t{400000000 + n}, std::int64_t{0},
                                 "~/Library/SMS/Attachments/" + guid.substr(5, 2) + "/" + guid + "/" + name,
                                 std::string(heic ? "public.heic" : "public.jpeg"),
                                 std::string(heic ? "image/heic" : "image/jpeg"), std::int64_t{5},
                                 std::int64_t{n % 2}, std::monostate{}, name, std::int64_t{40000 + n}});
    TFixtureStatement join(db.Handle(), "INSERT INTO message_attachment_join VALUES(?1, ?2)");
    join.Bind(1, row_id);
    join.Bind(2, attachment);
    join.Step();
  };
  recipe.make_row = [shape, page_size, seed, texts, is_big = recipe.is_big](int n, const std::string& marker) {
    std::mt19937_64 random(seed * 1000003 + static_cast<std::uint64_t>(n));
    const int chat = n % shape.chats;
    const bool from_me = n % 2 == 1;
    const bool sms = n % 3 == 0;
    const std::int64_t date = 400000000 + static_cast<std::int64_t>(n) * 600 + n % 7;
    std::string text = marker + " ";
    if (HasAttachment(n)) {
      text += kObjectReplacement;
    } else {
      const std::size_t length = is_big(n) ? static_cast<std::size_t>(page_size) * 3 / 2
                                           : static_cast<std::size_t>(texts.min) + random() % texts.spread;
      text += FixtureWords(random, length);
    }
    TFixtureBlob body(sms || !texts.bodies ? 0 : 40 + random() % 160);
    for (auto& b : body) b = static_cast<std::uint8_t>(random());
    std::map<std::string, TFixtureValue> v = {
        {"guid", FixtureGuid(random)},
        {"text", text},
        {"replace", std::int64_t{0}},
        {"handle_id", n % 50 == 7 ? TFixtureValue{} : TFixtureValue{std::int64_t{chat + 1}}},
        {"country", std::string("us")},
        {"attributedBody", body.empty() ? TFixtureValue{} : TFixtureValue{body}},
        {"version", std::int64_t{10}},
        {"type", std::int64_t{0}},
        {"service", std::string(sms ? "SMS" : "iMessage")},
        {"account", std::string(sms ? "p:+15550000000" : "e:owner@example.com")},
        {"account_guid", std::string("0D4E2A3B-7C1F-4E55-9A2B-5C6D7E8F9012")},
        {"error", std::int64_t{0}},
        {"date", date},
        {"date_read", std::int64_t{from_me ? 0 : date + 30}},
        {"date_delivered", std::int64_t{from_me ? date + 5 : 0}},
        {"is_delivered", std::int64_t{1}},
        {"is_finished", std::int64_t{1}},
        {"is_from_me", std::int64_t{from_me ? 1 : 0}},
        {"is_read", std::int64_t{from_me ? 0 : 1}},
        {"is_sent", std::int64_t{from_me ? 1 : 0}},
        {"cache_has_attachments", std::int64_t{HasAttachment(n) ? 1 : 0}},
        {"cache_roomnames",
         IsGroupChat(chat) ? TFixtureValue{"chat" + std::to_string(100000000 + chat)} : TFixtureValue{}},
        {"was_data_detected", std::int64_t{1}},
    };
    if (n >= shape.switch_row) {
      for (const char* name :
           {"is_audio_message", "is_played", "item_type", "other_handle", "group_action_type", "share_status",
            "share_direction", "is_expirable", "expire_state", "message_action_type", "message_source"})
        v[name] = std::int64_t{0};
      v["date_played"] = std::int64_t{0};
    }
    return ValuesInLayout(n < shape.switch_row ? Message38() : Message51(), v);
  };
  return recipe;
}

TDeletionPlan TestPlan() {
  TDeletionPlan plan;
  plan.gap_pages = 8;
  plan.freeblock_pages = 8;
  plan.freelist_pages = 6;
  plan.overflow_rows = true;
  plan.scatter_percent = 10;
  return plan;
}

}  // namespace

// Some of the first messages are short ones ("ok", "?"): a guid, the text and the service.
void WithShortMessages(TFixtureRecipe& recipe) {
  ShortenRows(recipe, [is_big = recipe.is_big](int n) { return n < 100 && n % 4 == 2 && !is_big(n); },
              {"guid", "service"});
}

TFixtureRecipe SmsFixture38(const TFixtureOptions& options) {
  TFixtureRecipe recipe = SmsRecipe(options, 1500, 1.0, TestPlan());
  WithShortMessages(recipe);
  return recipe;
}

TFixtureRecipe SmsFixture51(const TFixtureOptions& options) {
  TFixtureRecipe recipe = SmsRecipe(options, 1500, 0.4, TestPlan());
  WithShortMessages(recipe);
  return recipe;
}

TFixtureRecipe SmsFatNamesFixture(const TFixtureOptions& options) {
  // Every message kept (a few hundred): each attachment's file is one a recovery must save.
  return SmsRecipe(options, 340, 0.0, TDeletionPlan(), TSmsTexts{}, NameFatRefuses);
}

TFixtureRecipe SmsHeicFixture(const TFixtureOptions& options) {
  // Every message kept (a few hundred); every other attachment a HEIC photo.
  return SmsRecipe(options, 340, 0.0, TDeletionPlan(), TSmsTexts{}, HeicOrCameraName);
}

TFixtureRecipe SmsHistoryRecipe(const TFixtureOptions& options, int rows) {
  // Every row in the 51-column layout; the history decides what happens to them.
  return SmsRecipe(options, rows, 0.0, TDeletionPlan());
}

TFixtureRecipe SmsBenchFixture(const TFixtureOptions& options) {
  TDeletionPlan plan;
  plan.gap_pages = 50;
  plan.freeblock_pages = 50;
  plan.freelist_pages = 50;
  plan.scatter_percent = 21;
  return SmsRecipe(options, 100000, 0.4, plan);
}

TFixtureRecipe SmsPhoneFixture(const TFixtureOptions& options) {
  // A phone's message table after years of use: every second message deleted, texts of 20
  // to 200 characters and no attributed bodies, every row in the 51-column layout.
  TDeletionPlan plan;
  plan.every = 2;
  return SmsRecipe(options, 700000, 0.0, plan, TSmsTexts{20, 181, false, false});
}
