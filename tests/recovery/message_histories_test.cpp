// The message parser against generated message databases with the histories users leave
// (scattered deletions, whole conversations, deletions followed by new messages, long
// messages whose overflow pages were reused, emptied pages, edited texts, other scripts and
// emoji, later freed cells begun inside deleted texts, files with one damaged page, and files
// that misdescribe a page: a live leaf listed on the freelist too, an interior root typed a
// leaf), held against each file's oracle: every deleted
// message whose record survived whole is listed with all its values; every value of a listed
// message is the one its row had, or is marked unknown; a text of which only the start
// survived ends with "…"; every existing message is listed once, as existing, also from a
// damaged file (where its page can be read), which the parser reports as damaged.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "platform/base/text.h"
#include "recovery/carved_marks.h"
#include "recovery/parser_info.h"
#include "recovery/parser_sms.h"
#include "tests/recovery/support/generic_carver.h"
#include "tests/recovery/support/table_fixtures.h"
#include "tools/fixturegen/fixture_damage.h"

namespace {

// A listed message's row: by the marker its text starts with, or by its guid.
std::optional<int> RowOf(const TTableFixture& fixture, const std::map<std::string, int>& by_guid, const TMessage& m) {
  if (const auto n = fixture.RowOfText(m.Text)) return n;
  const auto it = by_guid.find(m.Guid);
  return it != by_guid.end() ? std::optional<int>(it->second) : std::nullopt;
}

// The page (file page number) of a file offset.
int PageOf(const TFixtureOracle& oracle, std::int64_t offset) {
  return static_cast<int>(offset / oracle.page_size) + 1;
}

// Where the live row's cell lies (0 when the oracle does not know).
int LivePage(const TOracleRow& row) {
  for (const TOracleLocation& location : row.marker_locations)
    if (location.area == "cell") return static_cast<int>(location.page);
  return 0;
}

// One version of a row's values, read by column name.
class TVersion {
 public:
  TVersion(const TTableFixture& fixture, int n, const std::vector<TFixtureValue>& values)
      : names_(fixture.recipe.column_names(n)), values_(values) {}
  TFixtureValue Value(const std::string& column) const {
    for (std::size_t i = 0; i < names_.size() && i < values_.size(); ++i)
      if (names_[i] == column) return values_[i];
    return {};
  }
  std::int64_t Integer(const std::string& column) const {
    const TFixtureValue value = Value(column);
    return std::holds_alternative<std::int64_t>(value) ? std::get<std::int64_t>(value) : 0;
  }
  std::string Text(const std::string& column) const {
    const TFixtureValue value = Value(column);
    return std::holds_alternative<std::string>(value) ? std::get<std::string>(value) : std::string();
  }

 private:
  std::vector<std::string> names_;
  const std::vector<TFixtureValue>& values_;
};

// The values a carved message gives that are not those of this version of its row: every
// value must be the row's, unless the message marks it unknown; a text that is cut off must be
// the start of the row's text with the fragment mark.
std::vector<std::string> Mismatches(const TVersion& row, const TMessage& m) {
  std::vector<std::string> wrong;
  const auto known = [&](std::uint32_t bit) { return (m.Unknown & bit) == 0; };
  const auto check = [&](bool same, const std::string& what) {
    if (!same) wrong.push_back(what);
  };
  const std::string guid = row.Text("guid");
  check(known(TMessage::kGuidUnknown) ? m.Guid == guid : guid.starts_with(m.Guid), "guid " + m.Guid);
  const std::string text = row.Text("text");
  if (!known(TMessage::kTextCut)) {
    const std::string_view part = WithoutFragmentMark(m.Text);
    check(IsFragmentText(m.Text) && part.size() < text.size() && text.starts_with(part), "cut text");
  } else {
    check(m.Text == (known(TMessage::kTextUnknown) ? text : std::string()), "text");
  }
  if (known(TMessage::kHandleUnknown)) check(m.HandleId == row.Integer("handle_id"), "handle");
  if (known(TMessage::kServiceUnknown)) check(m.Service == row.Text("service"), "service " + m.Service);
  if (known(TMessage::kDateUnknown)) check(m.Date == row.Integer("date"), "date " + std::to_string(m.Date));
  if (known(TMessage::kDateReadUnknown))
    check(m.DateRead == row.Integer("date_read"), "read date " + std::to_string(m.DateRead));
  if (known(TMessage::kFromMeUnknown)) check(m.IsFromMe == row.Integer("is_from_me"), "direction");
  if (known(TMessage::kAttachmentsUnknown))
    check(m.HasAttachments == row.Integer("cache_has_attachments"), "attachments");
  if (known(TMessage::kRoomNamesUnknown)) check(m.RoomNames == row.Text("cache_roomnames"), "room names");
  return wrong;
}

// A carved message holds the values of some version of its row (the last one, or one it had
// before a change moved its record), or marks them unknown.
void ExpectTrueOrUnknown(const TTableFixture& fixture, int n, const TMessage& m) {
  const TFixtureRow& row = fixture.build.rows[static_cast<std::size_t>(n)];
  std::vector<std::string> wrong = Mismatches(TVersion(fixture, n, row.values), m);
  for (const auto& older : row.older_values)
    if (!wrong.empty() && Mismatches(TVersion(fixture, n, older), m).empty()) wrong.clear();
  std::string list;
  for (const std::string& what : wrong) list += " " + what;
  EXPECT_TRUE(wrong.empty()) << row.marker << " [" << m.Text.substr(0, 40) << "] gives values not its own:" << list;
}

class MessageHistories : public ::testing::TestWithParam<const char*> {};

}  // namespace

TEST_P(MessageHistories, DeletedMessagesAreTrueOrMarkedAndExistingOnesListedOnce) {
  const TTableFixture& fixture = TableFixture(GetParam());
  const TFixtureOracle& oracle = fixture.oracle;
  const bool damaged = oracle.damaged_page != 0;
  // The damaged page's records are lost where its bytes were overwritten; a page the file only
  // misdescribes (listed on the freelist too, typed a leaf) keeps them all.
  const bool page_lost = FixtureDamageLosesPage(oracle.damage);
  const TParserSMS parser(fixture.path);
  EXPECT_EQ(parser.Damage.Damaged, damaged) << parser.Damage.Text;

  std::map<std::string, int> by_guid;
  for (std::size_t n = 0; n < oracle.rows.size(); ++n) by_guid[fixture.Text(static_cast<int>(n), "guid")] = static_cast<int>(n);
  std::map<int, std::vector<const TMessage*>> carved, live;
  for (const TMessage& m : parser.Items) {
    const auto n = RowOf(fixture, by_guid, m);
    if (!n) {
      ADD_FAILURE() << (m.Deleted ? "carved" : "existing") << " message of no row: [" << m.Text.substr(0, 40) << "]";
      continue;
    }
    (m.Deleted ? carved : live)[*n].push_back(&m);
  }

  // Carved messages: deleted rows only, each value true or unknown.
  int fragments = 0;
  for (const auto& [n, messages] : carved) {
    const TOracleRow& row = oracle.rows[static_cast<std::size_t>(n)];
    EXPECT_TRUE(row.deleted) << row.marker << (row.edited ? " (edited)" : "") << " listed as deleted";
    for (const TMessage* m : messages) {
      ExpectTrueOrUnknown(fixture, n, *m);
      fragments += (m->Unknown & TMessage::kTextCut) != 0 ? 1 : 0;
    }
  }

  // Deleted records inside whose text a later cell, freed since, begins: listed, the text cut
  // where that cell begins and marked, nothing after it read from the cell's bytes.
  for (std::size_t i = 0; i < oracle.rows.size(); ++i) {
    const TOracleRow& row = oracle.rows[i];
    if (row.planned != "foreign-cell") continue;
    const auto it = carved.find(static_cast<int>(i));
    ASSERT_NE(it, carved.end()) << row.marker << " is not listed";
    EXPECT_TRUE(std::any_of(it->second.begin(), it->second.end(),
                            [](const TMessage* m) { return (m->Unknown & TMessage::kTextCut) != 0; }))
        << row.marker << " is not cut where the later cell begins";
  }

  // Deleted rows whose record survived whole (on a page that can still be read): listed with
  // every value. A record whose part on its page survived but whose overflow pages went to
  // others is listed, if at all, as a fragment.
  int intact = 0, cut_off = 0;
  for (std::size_t i = 0; i < oracle.rows.size(); ++i) {
    const TOracleRow& row = oracle.rows[i];
    if (!row.deleted || !row.local_intact) continue;
    if (page_lost && PageOf(oracle, row.record_offset) == oracle.damaged_page) continue;
    // Without the file header the freelist is not known.
    if (oracle.damage == "header" && row.record_area != "gap" && row.record_area != "freeblock") continue;
    const int n = static_cast<int>(i);
    const auto it = carved.find(n);
    if (!row.record_intact) {
      ++cut_off;
      if (it == carved.end()) continue;
      for (const TMessage* m : it->second)
        EXPECT_NE(m->Unknown & TMessage::kTextCut, 0u) << row.marker << " lost its overflow pages but is not marked";
      continue;
    }
    ++intact;
    const bool whole = it != carved.end() && std::any_of(it->second.begin(), it->second.end(), [&](const TMessage* m) {
                         return m->Unknown == 0 && m->Text == fixture.Text(n, "text");
                       });
    EXPECT_TRUE(whole) << row.marker << " (" << row.record_area << ") is not listed whole";
  }
  EXPECT_GT(intact, 0);

  // Existing rows: each once, as existing, with its (last) text; in a damaged file those whose
  // page can be read.
  int existing = 0;
  for (std::size_t i = 0; i < oracle.rows.size(); ++i) {
    const TOracleRow& row = oracle.rows[i];
    if (row.deleted) continue;
    if (page_lost && (LivePage(row) == oracle.damaged_page || LivePage(row) == 0)) continue;
    ++existing;
    const auto it = live.find(static_cast<int>(i));
    ASSERT_NE(it, live.end()) << row.marker << " is not listed";
    ASSERT_EQ(it->second.size(), 1u) << row.marker;
    EXPECT_EQ(it->second.front()->Text, Trim(fixture.Text(static_cast<int>(i), "text"))) << row.marker;
    EXPECT_EQ(it->second.front()->Date, fixture.Integer(static_cast<int>(i), "date")) << row.marker;
  }
  RecordProperty("intact_deleted", intact);
  RecordProperty("overflow_lost", cut_off);
  RecordProperty("fragments_listed", fragments);
  RecordProperty("existing", existing);
}

INSTANTIATE_TEST_SUITE_P(Histories, MessageHistories,
                         ::testing::Values("sms-history-scattered", "sms-history-conversations", "sms-history-reuse",
                                           "sms-history-overflow", "sms-history-freelist", "sms-history-edited",
                                           "sms-history-unicode", "sms-history-foreign-cell", "sms-damaged-interior",
                                           "sms-damaged-root", "sms-damaged-schema", "sms-damaged-header",
                                           "sms-freelisted-leaf", "sms-root-typed-leaf"));

// The engine alone (no reader that drops carved copies of existing messages afterwards): a
// leaf that the message table's b-tree reaches but the freelist lists too holds live rows,
// none of which is carved as deleted; the freelist entry is reported as damage.
TEST(MessageHistoryPages, ALeafOfTheTreeIsLiveThoughTheFreelistListsIt) {
  const TTableFixture& fixture = TableFixture("sms-freelisted-leaf");
  TParserInfo engine(fixture.path, "message");
  TGenericCarver carver(engine, engine.ColumnCount, {{0x00, 0x55}});
  engine.ParseTable();
  EXPECT_TRUE(engine.Damage().Damaged);
  int carved = 0;
  for (const TCarvedRow& row : carver.Rows) {
    const auto n = fixture.RowOfText(row.Text(2));
    if (!n) continue;
    ++carved;
    EXPECT_TRUE(fixture.oracle.rows[static_cast<std::size_t>(*n)].deleted)
        << fixture.oracle.rows[static_cast<std::size_t>(*n)].marker << " carved as deleted";
  }
  EXPECT_GT(carved, 0);
  // Every row of the listed leaf is a live row of the table.
  int on_leaf = 0;
  for (const TOracleRow& row : fixture.oracle.rows) {
    if (row.deleted || LivePage(row) != fixture.oracle.damaged_page) continue;
    ++on_leaf;
    EXPECT_TRUE(engine.IsLiveRowId(row.row_id)) << row.marker;
  }
  EXPECT_GT(on_leaf, 0);
}
