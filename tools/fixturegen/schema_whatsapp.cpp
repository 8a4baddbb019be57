// The WhatsApp chat database ChatStorage.sqlite: table ZWAMESSAGE (29 columns) and the chat
// sessions ZWACHATSESSION. The marker is the sender's push name and starts the message text.
// A received message has the partner as sender, a sent one as receiver; message n belongs to
// chat n modulo the number of chats (20 unless the options name another). The last partner's
// chat session is gone: its messages belong to no chat partner. The one before it has no name.
#include <map>
#include <random>

#include "tools/fixturegen/fixture_layout.h"
#include "tools/fixturegen/fixture_text.h"
#include "tools/fixturegen/schemas.h"

namespace {

// The order here is the column order of the table and of each row's values: the recipe passes one
// layout to CreateTableSql, ColumnNames and ValuesInLayout. make_row below sets no value for
// ZGROUPMEMBER, ZMEDIAITEM, ZMESSAGEINFO and ZMEDIASECTIONID.
const TFixtureLayout& FullMessageLayout() {
  // It must stay static: the recipe's functions hold a reference to the layout and run after
  // WhatsappRecipe has returned.
  static const TFixtureLayout layout = {
      {"Z_PK", "INTEGER PRIMARY KEY"},
      {"Z_ENT", "INTEGER"},
      {"Z_OPT", "INTEGER"},
      {"ZCHILDMESSAGESDELIVEREDCOUNT", "INTEGER"},
      {"ZCHILDMESSAGESPLAYEDCOUNT", "INTEGER"},
      {"ZCHILDMESSAGESREADCOUNT", "INTEGER"},
      {"ZDATAITEMVERSION", "INTEGER"},
      {"ZDOCID", "INTEGER"},
      {"ZENCRETRYCOUNT", "INTEGER"},
      {"ZFILTEREDRECIPIENTCOUNT", "INTEGER"},
      {"ZISFROMME", "INTEGER"},
      {"ZMESSAGEERRORSTATUS", "INTEGER"},
      {"ZMESSAGESTATUS", "INTEGER"},
      {"ZMESSAGETYPE", "INTEGER"},
      {"ZSORT", "INTEGER"},
      {"ZSPOTLIGHTSTATUS", "INTEGER"},
      {"ZSTARRED", "INTEGER"},
      {"ZCHATSESSION", "INTEGER"},
      {"ZGROUPMEMBER", "INTEGER"},
      {"ZMEDIAITEM", "INTEGER"},
      {"ZMESSAGEINFO", "INTEGER"},
      {"ZMESSAGEDATE", "TIMESTAMP"},
      {"ZSENTDATE", "TIMESTAMP"},
      {"ZFROMJID", "VARCHAR"},
      {"ZMEDIASECTIONID", "VARCHAR"},
      {"ZPUSHNAME", "VARCHAR"},
      {"ZSTANZAID", "VARCHAR"},
      {"ZTEXT", "VARCHAR"},
      {"ZTOJID", "VARCHAR"},
  };
  return layout;
}

// The layout without ZSENTDATE, as a trimmed database of a real phone has it.
const TFixtureLayout& LayoutWithoutSentDate() {
  // Derived from the full layout, so a column added there appears here too and the order of the
  // others is kept: 29 columns become 28.
  static const TFixtureLayout layout = [] {
    TFixtureLayout trimmed;
    for (const TFixtureColumn& column : FullMessageLayout())
      if (column.name != "ZSENTDATE") trimmed.push_back(column);
    return trimmed;
  }();
  return layout;
}

// The session rows are inserted below as a bare list of 15 values without names, so a change of
// the columns here needs the same change there.
constexpr const char* kSessionTable =
    "CREATE TABLE ZWACHATSESSION (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZARCHIVED INTEGER, "
    "ZCONTACTABID INTEGER, ZFLAGS INTEGER, ZMESSAGECOUNTER INTEGER, ZSESSIONTYPE INTEGER, ZUNREADCOUNT INTEGER, "
    "ZLASTMESSAGE INTEGER, ZLASTMESSAGEDATE TIMESTAMP, ZCONTACTJID VARCHAR, ZLASTMESSAGETEXT VARCHAR, "
    "ZPARTNERNAME VARCHAR, ZSAVEDINPUT VARCHAR)";

constexpr int kSessions = 20;

// Adding to 40000000 keeps that part at eight digits for fewer than 60 million sessions, so the
// ids are equally long. Session rows and messages both take their id from here, so a message of
// the lost chat still shows its partner's id.
std::string PartnerJid(int session) {
  return "49151" + std::to_string(40000000 + session) + "@s.whatsapp.net";
}

}  // namespace

namespace {

TFixtureRecipe WhatsappRecipe(const TFixtureOptions& options, const TFixtureLayout& layout) {
  TFixtureRecipe recipe;
  recipe.table = "ZWAMESSAGE";
  recipe.tag = "wa";
  recipe.row_count = options.rows > 0 ? options.rows : 1500;
  const int sessions = options.chats > 0 ? options.chats : kSessions;
  // With 20 sessions the rows get the keys 1 to 19, while message 19 refers to session 20, which
  // has no row. With one chat no session row is written at all.
  const int session_rows = sessions - 1;
  recipe.page_size = options.page_size > 0 ? options.page_size : 4096;
  recipe.seed = options.seed;
  recipe.plan.gap_pages = 8;
  recipe.plan.freeblock_pages = 8;
  recipe.plan.freelist_pages = 6;
  recipe.plan.overflow_rows = true;
  recipe.plan.scatter_percent = 10;
  recipe.setup_sql = {CreateTableSql("ZWAMESSAGE", layout), kSessionTable};
  // True for rows 33, 100, 167 and so on. It only asks for a long text: make_row tests for
  // textless rows first, so row 167 (167 % 41 is 3) stays without one.
  recipe.is_big = [](int n) { return n % 67 == 33; };
  recipe.column_names = [&layout](int) { return ColumnNames(layout); };
  recipe.before_row = [session_rows](TFixtureDb& db, int n) {
    // The sessions are all written ahead of message 0; the calls for later rows do nothing.
    if (n != 0) return;
    for (int session = 0; session < session_rows; ++session)
      db.Insert("ZWACHATSESSION",
                {std::int64_t{session + 1}, std::int64_t{4}, std::int64_t{1}, std::int64_t{0}, std::monostate{},
                 std::int64_t{0}, std::int64_t{0}, std::int64_t{0}, std::int64_t{0}, std::monostate{}, std::monostate{},
                 PartnerJid(session), std::monostate{},
                 session == session_rows - 1 ? TFixtureValue{} : TFixtureValue{"Partner " + std::to_string(session)},
                 std::monostate{}});
  };
  // make_row gets copies of these and of is_big, because the local recipe they come from does not
  // outlive this function.
  const int page_size = recipe.page_size;
  const std::uint64_t seed = options.seed;
  recipe.make_row = [page_size, seed, sessions, is_big = recipe.is_big, &layout](int n, const std::string& marker) {
    // Each row has its own generator, so its content depends on the seed and n and not on the
    // order in which rows are made. The factor keeps seeds apart: seed 2 starts at 2000006, which
    // seed 1 would reach only at row 1000003.
    std::mt19937_64 random(seed * 1000003 + static_cast<std::uint64_t>(n));
    const int session = n % sessions;
    // With an even number of chats, n and n % sessions are both odd or both even, so each chat
    // runs in one direction: of 20 chats, chat 19, the one without a session row, holds only sent
    // messages.
    const bool from_me = n % 2 == 1;
    // Messages are a minute apart. Every fourth date is whole and the others end in .25: row 4
    // gives 430000240, row 1 gives 430000060.25. Both are exact as doubles.
    const double date = 430000000.0 + n * 60.0 + (n % 4 == 0 ? 0.0 : 0.25);
    TFixtureValue text;
    // The same test sets ZMESSAGETYPE to 1 below, and the condition given to ShortenRows repeats
    // this test and the next, so all of them must change together.
    if (n % 41 == 3) {
      // A message without text (a picture, say).
    } else if (n % 53 == 7) {
      // Rows such as 7 and 60 hold three control characters and no marker; for them only ZPUSHNAME
      // carries it.
      text = std::string("\x01\x02\x03");
    } else {
      // A big text is one and a half pages, 6144 on pages of 4096, so its record cannot fit one
      // page and SQLite continues it on overflow pages. Other texts ask for 5 to 164.
      const std::size_t length = is_big(n) ? static_cast<std::size_t>(page_size) * 3 / 2 : 5 + random() % 160;
      text = marker + " " + FixtureWords(random, length);
    }
    // Values are keyed by column name, so one function serves both layouts; ZSENTDATE is set even
    // when the layout has no such column.
    std::map<std::string, TFixtureValue> v = {
        {"Z_PK", std::int64_t{n + 1}},
        {"Z_ENT", std::int64_t{9}},
        {"Z_OPT", std::int64_t{1 + n % 3}},
        {"ZCHILDMESSAGESDELIVEREDCOUNT", std::int64_t{0}},
        {"ZCHILDMESSAGESPLAYEDCOUNT", std::int64_t{0}},
        {"ZCHILDMESSAGESREADCOUNT", std::int64_t{0}},
        {"ZDATAITEMVERSION", std::int64_t{3}},
        {"ZDOCID", std::int64_t{1000 + n}},
        {"ZENCRETRYCOUNT", std::int64_t{0}},
        {"ZFILTEREDRECIPIENTCOUNT", std::int64_t{0}},
        {"ZISFROMME", std::int64_t{from_me ? 1 : 0}},
        {"ZMESSAGEERRORSTATUS", std::int64_t{0}},
        {"ZMESSAGESTATUS", std::int64_t{from_me ? 13 : 8}},
        {"ZMESSAGETYPE", std::int64_t{n % 41 == 3 ? 1 : 0}},
        {"ZSORT", std::int64_t{n}},
        {"ZSPOTLIGHTSTATUS", std::int64_t{0}},
        {"ZSTARRED", std::int64_t{0}},
        {"ZCHATSESSION", std::int64_t{session + 1}},
        {"ZMESSAGEDATE", StoredNumber(date)},
        {"ZSENTDATE", StoredNumber(date - 1.5)},
        {"ZFROMJID", from_me ? TFixtureValue{} : TFixtureValue{PartnerJid(session)}},
        {"ZPUSHNAME", marker},
        {"ZSTANZAID", FixtureGuid(random).substr(0, 20)},
        {"ZTEXT", text},
        {"ZTOJID", from_me ? TFixtureValue{PartnerJid(session)} : TFixtureValue{}},
    };
    return ValuesInLayout(layout, v);
  };
  // Some of the first messages are short ones: no stanza id, a text of a word.
  ShortenRows(
      recipe,
      [is_big = recipe.is_big](int n) { return n < 100 && n % 4 == 2 && n % 41 != 3 && n % 53 != 7 && !is_big(n); },
      {"ZFROMJID", "ZTOJID"});
  return recipe;
}

}  // namespace

TFixtureRecipe WhatsappFixture(const TFixtureOptions& options) {
  return WhatsappRecipe(options, FullMessageLayout());
}

// Only the layout differs from WhatsappFixture: for the same options, row and marker, make_row
// computes the same values.
TFixtureRecipe WhatsappNoSentDateFixture(const TFixtureOptions& options) {
  return WhatsappRecipe(options, LayoutWithoutSentDate());
}
