// Message databases of iOS 16, whose texts are often only in attributedBody: every message is
// listed with its words, kept and deleted alike, whatever form the length of its string takes;
// where text and body both hold words the text stands; bodies damaged in any way make their own
// message's text one that cannot be read (kept and deleted alike listed saying so, the category
// read in part) and stop nothing else.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "device/manifest_file.h"
#include "platform/base/text.h"
#include "recovery/carved_marks.h"
#include "recovery/database_damage.h"
#include "recovery/message_scan.h"
#include "recovery/parser_sms.h"
#include "recovery/unread_reason.h"
#include "tests/recovery/support/table_fixtures.h"
#include "tools/fixturegen/sms_ios16.h"

namespace {

// The text rows of a scan by the fixture's messages: each by its date (each message has its own),
// or where a deleted record lost its date (its end, past a long body, is gone) by the marker its
// words begin with.
struct TScanned {
  std::map<int, const TDisplaySMSRecord*> rows;
  int text_rows = 0;
  int deleted = 0;
};

TScanned ByMessage(const TTableFixture& fixture, const TDisplaySMSList& records, bool hostile) {
  std::map<double, int> dates;
  for (int n = 0; n < FixtureIos16Rows(hostile); ++n)
    dates[static_cast<double>(FixtureIos16Message(hostile, n).date)] = n;
  TScanned scanned;
  for (const TDisplaySMSRecord& r : records) {
    EXPECT_TRUE(r.IsText) << "no message of these has an attachment";
    const auto it = dates.find(r.Date);
    std::optional<int> n = it != dates.end() ? std::optional<int>(it->second) : std::nullopt;
    if (!n && r.Deleted && (r.Unknown & kUnknownDate) != 0) n = fixture.RowOfText(r.Text);
    if (!n) {
      ADD_FAILURE() << "a row of no message: " << r.Date << ": " << r.Text.substr(0, 40);
      continue;
    }
    EXPECT_EQ(scanned.rows.count(*n), 0u) << "message " << *n << " listed twice";
    scanned.rows[*n] = &r;
    ++scanned.text_rows;
    scanned.deleted += r.Deleted ? 1 : 0;
  }
  return scanned;
}

}  // namespace

TEST(MessageBodies, EveryMessageOfIos16IsListedWithItsWordsKeptAndDeleted) {
  const TTableFixture& fixture = TableFixture("sms-16");
  TDisplaySMSList records;
  TDatabaseDamage damage;
  ScanMessageRecords(TManifestFile(), fixture.path, records, &damage);
  EXPECT_FALSE(damage.Damaged);
  EXPECT_FALSE(damage.AnyUnread()) << testing::PrintToString(damage.Unread);
  const TScanned scanned = ByMessage(fixture, records, false);
  // All thirteen: the ten kept, six of them with their words only in the body, and the three
  // deleted, whose words are only there too.
  EXPECT_EQ(scanned.text_rows, 13);
  EXPECT_EQ(scanned.deleted, 3);
  for (int n = 0; n < FixtureIos16Rows(false); ++n) {
    const TIos16Message m = FixtureIos16Message(false, n);
    SCOPED_TRACE("message " + std::to_string(n));
    ASSERT_EQ(scanned.rows.count(n), 1u) << "not listed";
    const TDisplaySMSRecord& r = *scanned.rows.at(n);
    EXPECT_EQ(r.Deleted, m.deleted);
    if ((r.Unknown & kUnknownDirection) == 0) EXPECT_EQ(r.IsFromMe, m.from_me ? 1 : 0);
    EXPECT_EQ(r.Address, m.address);
    EXPECT_EQ(r.Unknown & kUnknownText, 0u);
    if (m.deleted && IsFragmentText(r.Text)) {
      // A deleted message whose record lost its end (its overflow pages reused) keeps the start
      // of its words.
      EXPECT_TRUE(m.Shown().starts_with(WithoutFragmentMark(r.Text))) << r.Text.substr(0, 60);
      EXPECT_GT(r.Text.size(), 100u);
      continue;
    }
    EXPECT_EQ(r.Text.str(), m.Shown()) << r.Text.substr(0, 60);
  }
  // Where both hold words, the text's stand.
  EXPECT_NE(scanned.rows.at(10)->Text.find("The words of the text column"), std::string::npos);
  EXPECT_EQ(scanned.rows.at(kIos16LongRow)->Text.size(), 2359u);
  EXPECT_EQ(scanned.rows.at(kIos16HugeRow)->Text.size(), 33000u);
}

TEST(MessageBodies, TheParserGivesTheBodysWordsAsTheMessagesText) {
  const TTableFixture& fixture = TableFixture("sms-16");
  const TParserSMS parser(fixture.path);
  std::map<int, int> carved;
  for (const TMessage& message : parser.Items) {
    const auto n = fixture.RowOfText(message.Text);
    ASSERT_TRUE(n.has_value()) << message.Text.substr(0, 40);
    const TIos16Message m = FixtureIos16Message(false, *n);
    EXPECT_EQ(message.Deleted, m.deleted) << *n;
    EXPECT_EQ(message.Unknown & TMessage::kTextUnknown, 0u) << *n;
    if (message.Deleted) {
      ++carved[*n];
      continue;
    }
    EXPECT_EQ(message.Text, m.Shown()) << *n;
  }
  for (const int n : {2, 5, 8}) EXPECT_GE(carved[n], 1) << "deleted message " << n << " not carved";
}

TEST(MessageBodies, DamagedBodiesMakeOnlyTheirOwnMessagesTextsUnreadable) {
  const TTableFixture& fixture = TableFixture("sms-16-hostile");
  TDisplaySMSList records;
  TDatabaseDamage damage;
  ScanMessageRecords(TManifestFile(), fixture.path, records, &damage);
  // Read in part: some records hold values that cannot be read.
  EXPECT_EQ(damage.Unread, std::vector<std::string>{kUnreadableValuesReason});
  EXPECT_FALSE(damage.Damaged);
  const TScanned scanned = ByMessage(fixture, records, true);
  int unreadable = 0, deleted_unreadable = 0, deleted_unreadable_intact = 0;
  for (int n = 0; n < FixtureIos16Rows(true); ++n) {
    const TIos16Message m = FixtureIos16Message(true, n);
    SCOPED_TRACE("message " + std::to_string(n) + " " + BodyFaultName(m.fault));
    const auto it = scanned.rows.find(n);
    const bool readable = !m.Shown().empty();
    const bool intact = !m.deleted || fixture.oracle.rows[static_cast<std::size_t>(n)].record_intact;
    // (Every deleted record with words of this file lies whole in its page's free space; of the
    // others a freed cell's header may have taken the start.)
    if (m.deleted && readable) EXPECT_TRUE(intact);
    if (m.deleted && !readable && intact) ++deleted_unreadable_intact;
    if (!intact && it == scanned.rows.end()) continue;
    ASSERT_NE(it, scanned.rows.end()) << "not listed";
    const TDisplaySMSRecord& r = *it->second;
    EXPECT_EQ(r.Deleted, m.deleted);
    if (readable) {
      EXPECT_EQ(r.Text.str(), m.Shown());
      EXPECT_EQ(r.Unknown & kUnknownText, 0u);
      EXPECT_EQ(r.Unknown & kUnreadableText, 0u);
    } else {
      // Listed, its text said to be one that cannot be read.
      EXPECT_EQ(r.Text.str(), "");
      EXPECT_NE(r.Unknown & kUnreadableText, 0u);
      EXPECT_EQ(r.Unknown & kUnknownText, 0u);
      ++unreadable;
      deleted_unreadable += m.deleted ? 1 : 0;
    }
  }
  // Every kept one (the giant faults among them), and every deleted one whose record lies whole
  // (more than half of them).
  EXPECT_GT(2 * deleted_unreadable_intact, static_cast<int>(UnreadableBodyFaults().size()));
  EXPECT_GE(deleted_unreadable, deleted_unreadable_intact);
  EXPECT_EQ(unreadable - deleted_unreadable,
            static_cast<int>(UnreadableBodyFaults().size() + GiantBodyFaults().size()));
}

// Deleted messages whose words cannot be read from what is left of them: a body damaged in any
// way beside a text "", and records cut inside their bodies by the later messages that took their
// cells' tails (their dates went with the tails). Each is listed as deleted, saying its words
// cannot be read; one cut inside its string keeps the string's start; one cut inside a body that
// is no archive, its date gone too, holds nothing that says it was a message and is not listed.
TEST(MessageBodies, DeletedMessagesWhoseWordsCannotBeReadAreListedSayingSo) {
  constexpr TIos16Set kSet = TIos16Set::DeletedUnreadable;
  const TTableFixture& fixture = TableFixture("sms-16-deleted-unreadable");
  TDisplaySMSList records;
  TDatabaseDamage damage;
  ScanMessageRecords(TManifestFile(), fixture.path, records, &damage);
  EXPECT_EQ(damage.Unread, std::vector<std::string>{kUnreadableValuesReason});
  std::map<double, int> dates;
  int faults = 0, cut_before_words = 0;
  for (int n = 0; n < FixtureIos16Rows(kSet); ++n) {
    const TIos16Message m = FixtureIos16Message(kSet, n);
    dates[static_cast<double>(m.date)] = n;
    faults += m.deleted && m.cut == TIos16Cut::None ? 1 : 0;
    cut_before_words += m.cut != TIos16Cut::None && m.cut != TIos16Cut::InString && m.fault == TBodyFault::None ? 1 : 0;
  }
  ASSERT_EQ(faults, static_cast<int>(UnreadableBodyFaults().size()));
  std::map<int, const TDisplaySMSRecord*> dated;
  int undated = 0, fragments = 0;
  for (const TDisplaySMSRecord& r : records) {
    SCOPED_TRACE(r.Text.substr(0, 40));
    if ((r.Unknown & kUnknownDate) != 0) {
      // Its date went with its record's tail.
      EXPECT_TRUE(r.Deleted);
      if (!r.Text.empty()) {
        const std::optional<int> n = fixture.RowOfText(r.Text);
        ASSERT_TRUE(n.has_value());
        const TIos16Message m = FixtureIos16Message(kSet, *n);
        EXPECT_EQ(m.cut, TIos16Cut::InString);
        EXPECT_TRUE(IsFragmentText(r.Text));
        EXPECT_TRUE(WithoutFragmentMark(r.Text).starts_with(m.Shown().substr(0, 11))) << r.Text.str();
        ++fragments;
        continue;
      }
      EXPECT_NE(r.Unknown & kUnreadableText, 0u);
      EXPECT_TRUE(r.Address == "+15550160001" || r.Address == "lena.hart@example.com") << r.Address;
      ++undated;
      continue;
    }
    const auto it = dates.find(r.Date);
    ASSERT_NE(it, dates.end()) << "a row of no message: " << r.Date;
    EXPECT_EQ(dated.count(it->second), 0u) << "message " << it->second << " listed twice";
    dated[it->second] = &r;
  }
  int deleted_dated = 0;
  for (int n = 0; n < FixtureIos16Rows(kSet); ++n) {
    const TIos16Message m = FixtureIos16Message(kSet, n);
    SCOPED_TRACE("message " + std::to_string(n) + " " + BodyFaultName(m.fault));
    const auto it = dated.find(n);
    if (m.cut != TIos16Cut::None) {
      EXPECT_EQ(it, dated.end()) << "a cut message keeps no date";
      continue;
    }
    if (m.deleted && it == dated.end()) continue;  // its date lost with its overflow pages: among the undated
    ASSERT_NE(it, dated.end()) << "not listed";
    const TDisplaySMSRecord& r = *it->second;
    EXPECT_EQ(r.Deleted, m.deleted);
    EXPECT_EQ(r.Address, m.address);
    if (!m.deleted) {
      EXPECT_EQ(r.Text.str(), m.Shown());
      EXPECT_EQ(r.Unknown & kUnreadableText, 0u);
      continue;
    }
    ++deleted_dated;
    EXPECT_EQ(r.Text.str(), "");
    EXPECT_NE(r.Unknown & kUnreadableText, 0u);
    EXPECT_EQ(r.Unknown & kUnknownText, 0u);
  }
  // Every deleted message but the one cut inside a body that is no archive: each with a damaged
  // body, by its date or (its date lost) among the undated; each cut before its words, undated.
  EXPECT_EQ(fragments, 1);
  EXPECT_GE(undated, cut_before_words);
  EXPECT_EQ(deleted_dated + undated, faults + cut_before_words);
}
