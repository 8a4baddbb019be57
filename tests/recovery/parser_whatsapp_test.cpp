// The WhatsApp parser against a generated ChatStorage.sqlite and its oracle, and hand-made
// freeblocks for the text cut at the end of a freeblock.
#include "recovery/parser_whatsapp.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <map>

#include "foundation/text_helpers.h"
#include "platform/base/temp_folder.h"
#include "platform/base/text.h"
#include "recovery/carved_marks.h"
#include "tests/recovery/support/table_fixtures.h"
#include "tests/recovery/support/test_image.h"

namespace {

// Builds the expected message for row n from the oracle's stored columns. Row id, deletion state
// and unknown marks stay at their defaults, which is harmless because Same never looks at them.
TZwamessage Truth(const TTableFixture& fixture, int n) {
  TZwamessage m;
  m.IsFromMe = static_cast<std::int32_t>(fixture.Integer(n, "ZISFROMME"));
  m.MessageDate = fixture.Real(n, "ZMESSAGEDATE");
  m.SentDate = fixture.Real(n, "ZSENTDATE");
  m.FromJid = fixture.Text(n, "ZFROMJID");
  // Listed messages have their text trimmed, so the stored text must be trimmed too before the two
  // can be equal.
  m.Text = Trim(fixture.Text(n, "ZTEXT"));
  m.ToJid = fixture.Text(n, "ZTOJID");
  return m;
}

// Dates are compared exactly, without tolerance, so a parser that rounded or shifted them would
// fail. Deleted, RowId and Unknown are left out, and tests that need them check them separately.
bool Same(const TZwamessage& a, const TZwamessage& b) {
  return a.IsFromMe == b.IsFromMe && a.MessageDate == b.MessageDate && a.SentDate == b.SentDate &&
         a.FromJid == b.FromJid && a.Text == b.Text && a.ToJid == b.ToJid;
}

// For failure messages only. The cut at 40 counts bytes and can split a multi-byte character, and
// the dates print with six decimals, so two dates that differ by less look alike here.
std::string Show(const TZwamessage& m) {
  return "[" + m.Text.substr(0, 40) + "] from " + m.FromJid + " to " + m.ToJid + " date " +
         std::to_string(m.MessageDate) + " sent " + std::to_string(m.SentDate) + " mine " + std::to_string(m.IsFromMe);
}

// The ZWAMESSAGE values of the recipe's row n with another text, the primary key as NULL.
std::vector<TFixtureValue> MessageValues(int n, const TFixtureValue& text) {
  const TFixtureRecipe recipe = WhatsappFixture({});
  std::vector<TFixtureValue> values = recipe.make_row(n, "Dwa#000000");
  // SQLite keeps an INTEGER PRIMARY KEY in the cell's row id and stores NULL in the record, so a
  // hand-made cell must do the same to look real.
  values[0] = std::monostate{};
  const std::vector<std::string> names = recipe.column_names(n);
  // The column is found by name, so this holds if the recipe reorders its columns; names and
  // values must run in parallel.
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == "ZTEXT") values[i] = text;
  return values;
}

// Runs the carving engine over an image held in memory, without TParserWhatsapp around it. The
// carver has to be attached before ParseTable, since it is what ties the engine to the returned
// list.
std::vector<TZwamessage> CarveMessages(const TTestImage& image) {
  std::vector<TZwamessage> items;
  TParserInfo engine(image.bytes, "ZWAMESSAGE", 29);
  TWhatsappCarver carver(engine, items);
  engine.ParseTable();
  return items;
}

}  // namespace

TEST(WhatsappParser, EveryDeletedMessageWithTextThatSurvivesIsRecovered) {
  const TTableFixture& fixture = TableFixture("whatsapp");
  const TParserWhatsapp parser(fixture.path);
  // The pointers lead into parser.Items, which is const and outlives the map. One row may have
  // several carved copies.
  std::map<int, std::vector<const TZwamessage*>> carved;
  for (const TZwamessage& m : parser.Items) {
    if (!m.Deleted) continue;
    const auto n = fixture.RowOfText(m.Text);
    if (!n || !fixture.oracle.rows[static_cast<std::size_t>(*n)].deleted) {
      ADD_FAILURE() << "a message that is no deleted row of the table: " << Show(m);
      continue;
    }
    carved[*n].push_back(&m);
  }
  // Also the short messages of small row ids whose cells' heads a freeblock's header took.
  std::map<std::string, int> intact, recovered;
  for (const int n : fixture.SurvivingDeletedRows()) {
    const TZwamessage truth = Truth(fixture, n);
    const TOracleRow& row = fixture.oracle.rows[static_cast<std::size_t>(n)];
    // Messages without text (or with control characters only) are not listed.
    if (StripChars(truth.Text, std::string("\x01\x02\x03")).empty()) {
      EXPECT_EQ(carved.count(n), 0u) << row.marker;
      continue;
    }
    const std::string area = fixture.SurvivalArea(n);
    // Counted before the lookup, so a lost message leaves the recovered count of its area behind.
    ++intact[area];
    const auto it = carved.find(n);
    // One copy equal to the row is enough; further damaged copies do not fail the test here.
    if (it == carved.end() ||
        std::none_of(it->second.begin(), it->second.end(), [&](const TZwamessage* m) { return Same(truth, *m); })) {
      ADD_FAILURE() << row.marker << " (" << area << ") lost; truth " << Show(truth);
      continue;
    }
    // A freeblock's header overwrites the first four bytes of the old cell, where the row id was,
    // so the row id has to be reported as 0.
    if (row.head_lost)
      for (const TZwamessage* m : it->second) EXPECT_EQ(m->RowId, 0) << row.marker;
    ++recovered[area];
  }
  // Without these checks an area missing from the fixture would pass the comparison below
  // unnoticed.
  for (const char* area : {"gap", "freeblock", "freelist-leaf", "overflow", "freeblock without its head"})
    EXPECT_GT(intact[area], 0) << "no surviving message in " << area;
  for (const auto& [area, count] : intact) EXPECT_EQ(recovered[area], count) << area;
}

TEST(WhatsappParser, ExistingMessagesAreListedOnceWithTheirValues) {
  const TTableFixture& fixture = TableFixture("whatsapp");
  const TParserWhatsapp parser(fixture.path);
  std::size_t existing = 0, without_text = 0, live = 0;
  bool seen_existing = false;
  for (const TZwamessage& m : parser.Items) {
    // The order matters below, where the existing messages are taken as one block at the end of
    // Items.
    EXPECT_FALSE(seen_existing && m.Deleted) << "a carved message after the existing ones";
    seen_existing = seen_existing || !m.Deleted;
    if (m.Deleted) continue;
    ++existing;
    without_text += m.Text.empty() ? 1 : 0;
  }
  // Existing messages come in row order; the text-less ones are there too (empty text).
  std::size_t index = parser.Items.size() - existing;
  // With 10 items of which 7 exist, index starts at 3 and moves on one item for each live row, so
  // a missing, repeated or misplaced message shifts the rest and shows as a mismatch.
  for (std::size_t n = 0; n < fixture.oracle.rows.size(); ++n) {
    if (fixture.oracle.rows[n].deleted) continue;
    ++live;
    ASSERT_LT(index, parser.Items.size());
    const TZwamessage& m = parser.Items[index++];
    EXPECT_TRUE(Same(Truth(fixture, static_cast<int>(n)), m)) << Show(m);
  }
  // The loop stops at the last live row, so only this count notices surplus messages after it.
  EXPECT_EQ(existing, live);
  EXPECT_GT(without_text, 0u);
}

TEST(WhatsappParser, CarvedCopiesOfExistingMessagesAreDropped) {
  // A fixture of its own, because the UPDATE below changes the database file.
  TFixtureOptions options;
  options.rows = 150;
  const TTableFixture fixture = MakeTableFixture("whatsapp", options, "whatsapp_copies");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(fixture.path.c_str(), &db), SQLITE_OK);
  // The longer value makes the cells outgrow their places, so SQLite writes them anew and frees
  // the old ones; with secure_delete off the freed bytes stay. ZTEXT is unchanged, so an old copy
  // still carries the text of a live row.
  ASSERT_EQ(sqlite3_exec(db,
                         "PRAGMA secure_delete=OFF; UPDATE ZWAMESSAGE SET ZSTANZAID = ZSTANZAID || "
                         "'-and-a-longer-stanza' WHERE Z_PK % 3 = 0",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  const auto is_live = [&](const TZwamessage& m) {
    const auto n = fixture.RowOfText(m.Text);
    return n && !fixture.oracle.rows[static_cast<std::size_t>(*n)].deleted;
  };
  std::vector<TZwamessage> carved;
  {
    TParserInfo engine(fixture.path, "ZWAMESSAGE");
    TWhatsappCarver carver(engine, carved);
    engine.ParseTable();
  }
  // Proves that there are copies to drop; otherwise the loop below could pass with nothing to
  // test.
  ASSERT_GT(std::count_if(carved.begin(), carved.end(), is_live), 0) << "the engine alone keeps such copies";
  const TParserWhatsapp parser(fixture.path);
  for (const TZwamessage& m : parser.Items)
    if (m.Deleted) EXPECT_FALSE(is_live(m)) << Show(m);
}

TEST(WhatsappCarver, TextRunningPastTheEndOfItsFreeblockKeepsThePartInside) {
  // A deleted message whose freeblock shrank when a newer cell took the end of it: the text
  // runs past the block, into the newer cell.
  const std::string text = "Dwa#000002 the beginning survives but the end of this message was overwritten later";
  const auto values = MessageValues(2, text);
  const std::size_t size = CellSize(3, values);
  TTestImage image(4096, 2);
  image.Schema({{"ZWAMESSAGE", 2}});
  // The cell ends flush with the page, so its last 40 bytes are 4056 to 4095.
  const std::size_t cell = 4096 - size;
  image.PutCell(2, cell, 3, values);
  // The newer cell's bytes over the last 40 bytes of the old one.
  for (std::size_t i = 4096 - 40; i < 4096; ++i) image.Put8(2, i, 0xEE);
  // Must follow PutCell, which would otherwise write the cell over the freeblock's header. The
  // block's size leaves out the 40 overwritten bytes.
  image.MakeFreeblock(2, cell, 0, static_cast<std::uint32_t>(size - 40));
  // A table leaf page (type 13) with no cells, whose freeblock chain starts at the old cell.
  image.PageHeader(2, 13, static_cast<std::uint32_t>(cell), 0, static_cast<std::uint32_t>(cell));
  const std::vector<TZwamessage> items = CarveMessages(image);
  ASSERT_EQ(items.size(), 1u);
  // The record ends with the text and the receiver (empty for a received message): the block
  // keeps all but the text's last 40 bytes, and the text says that it is only a part.
  EXPECT_EQ(items[0].Text, Trim(text.substr(0, text.size() - 40)) + "\u2026");
  EXPECT_NE(items[0].Unknown & TZwamessage::kTextCut, 0u);
  EXPECT_EQ(items[0].ToJid, "");
  EXPECT_EQ(items[0].FromJid, "4915140000002@s.whatsapp.net");
  EXPECT_EQ(items[0].RowId, 0);
}

TEST(WhatsappCarver, MessagesWithoutReadableTextAreNotListed) {
  TTestImage image(4096, 2);
  image.Schema({{"ZWAMESSAGE", 2}});
  // No cells, no freeblocks and content starting at 4096: all three messages lie in the
  // unallocated gap, with their heads intact.
  image.PageHeader(2, 13, 0, 0, 4096);
  image.PutCell(2, 3000, 20, MessageValues(20, std::string("\x01\x02\x03\x1f")));
  image.PutCell(2, 2500, 21, MessageValues(21, TFixtureValue{}));
  // The one readable message shows that the page is carved at all, and its blanks show that the
  // text is trimmed.
  image.PutCell(2, 2000, 22, MessageValues(22, std::string("  Dwa#000022 kept  ")));
  const std::vector<TZwamessage> items = CarveMessages(image);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].Text, "Dwa#000022 kept");
  EXPECT_EQ(items[0].RowId, 22);
  EXPECT_EQ(items[0].IsFromMe, 0);
  // Row 22 gives 430001320.25, and 430001318.75 for the sent date. Quarters are exact in binary,
  // so plain equality holds.
  EXPECT_EQ(items[0].MessageDate, 430000000.0 + 22 * 60.0 + 0.25);
  EXPECT_EQ(items[0].SentDate, 430000000.0 + 22 * 60.0 + 0.25 - 1.5);
}

TEST(WhatsappParser, MissingFileGivesNothing) {
  const ScopedTempFolder folder("tl_wa_");
  // The folder is new and empty, so the constructor has to cope with a path where no database
  // exists.
  const TParserWhatsapp parser(folder.Path() + "ChatStorage.sqlite");
  EXPECT_TRUE(parser.Items.empty());
}

// Every value a carved message gives is its row's, or the message marks it unknown (shown
// empty); a text cut off is the start of its row's text with the fragment mark.
TEST(WhatsappParser, CarvedValuesAreTheirRowsOrMarkedUnknown) {
  const TTableFixture& fixture = TableFixture("whatsapp");
  const TParserWhatsapp parser(fixture.path);
  int checked = 0;
  for (const TZwamessage& m : parser.Items) {
    if (!m.Deleted) continue;
    const auto n = fixture.RowOfText(m.Text);
    // Messages that match no row are reported by the recovery test above.
    if (!n) continue;
    ++checked;
    TZwamessage truth = Truth(fixture, *n);
    // Trimmed a second time, because removing control characters can uncover blanks at the ends.
    truth.Text = Trim(StripChars(truth.Text, std::string("\x01\x02\x03")));
    const auto unknown = [&](std::uint32_t bit) { return (m.Unknown & bit) != 0; };
    std::string wrong;
    // A cut text needs both the fragment mark and a matching start; without the flag the whole
    // text must be equal.
    if (unknown(TZwamessage::kTextCut) ? !(IsFragmentText(m.Text) && truth.Text.starts_with(WithoutFragmentMark(m.Text)))
                                       : m.Text != truth.Text)
      wrong += " text";
    // A value marked unknown must also be zero, so a guess cannot hide behind the mark.
    if (unknown(TZwamessage::kMessageDateUnknown) ? m.MessageDate != 0 : m.MessageDate != truth.MessageDate)
      wrong += " date";
    if (unknown(TZwamessage::kSentDateUnknown) ? m.SentDate != 0 : m.SentDate != truth.SentDate) wrong += " sent";
    // Not checked when unknown, since 0 is also a real answer here and cannot stand for an empty
    // value.
    if (!unknown(TZwamessage::kFromMeUnknown) && m.IsFromMe != truth.IsFromMe) wrong += " direction";
    if (unknown(TZwamessage::kFromJidUnknown) ? !m.FromJid.empty() : m.FromJid != truth.FromJid) wrong += " from";
    if (unknown(TZwamessage::kToJidUnknown) ? !m.ToJid.empty() : m.ToJid != truth.ToJid) wrong += " to";
    EXPECT_TRUE(wrong.empty()) << fixture.oracle.rows[static_cast<std::size_t>(*n)].marker
                               << " gives values not its own:" << wrong << "; " << Show(m) << " truth " << Show(truth);
  }
  EXPECT_GT(checked, 0);
}
