// Carving on several threads finds what one thread finds: the same records, byte for byte and
// in the same order, and the same counts, whatever pages each thread gets: records in every
// free area, records joined with freed overflow pages, copies of one record on several pages
// (each kept once, on the page one thread meets it first).
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "recovery/carved_record.h"
#include "recovery/parser_ab_multi_value.h"
#include "recovery/parser_bookmarks.h"
#include "recovery/parser_callhistory.h"
#include "recovery/parser_contact.h"
#include "recovery/parser_notes.h"
#include "recovery/parser_sms.h"
#include "tests/recovery/support/message_digest.h"
#include "tests/recovery/support/generic_carver.h"
#include "tests/recovery/support/table_fixtures.h"

namespace {

struct TParallelCase {
  const char* name;
  const char* schema;
  const char* table;
  TFixtureOptions options;
};

void PrintTo(const TParallelCase& c, std::ostream* out) {
  *out << c.name;
}

const TTableFixture& FixtureOf(const TParallelCase& c) {
  static std::map<std::string, TTableFixture> made;
  auto it = made.find(c.name);
  if (it == made.end()) it = made.emplace(c.name, MakeTableFixture(c.schema, c.options, c.name)).first;
  return it->second;
}

class ParallelCarve : public testing::TestWithParam<TParallelCase> {};

TEST_P(ParallelCarve, EveryThreadCountFindsTheRecordsOfOneThreadInTheirOrder) {
  const TTableFixture& fixture = FixtureOf(GetParam());
  const TCarveResult single = CarveFile(fixture.path, GetParam().table, true, 1);
  ASSERT_GT(single.rows.size(), 0U);
  for (const int threads : {2, 3, 8}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    const TCarveResult parallel = CarveFile(fixture.path, GetParam().table, true, threads);
    EXPECT_EQ(parallel.rows.size(), single.rows.size());
    EXPECT_TRUE(SameCarve(parallel, single));
    // Dropping the records counts the same.
    EXPECT_EQ(CarveFile(fixture.path, GetParam().table, false, threads).accepted, single.accepted);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, ParallelCarve,
    testing::Values(TParallelCase{"carving", "carving", "items", {}},
                    TParallelCase{"carving_small_pages", "carving", "items", {.rows = 0, .page_size = 1024, .seed = 5}},
                    TParallelCase{
                        "carving_large_pages", "carving", "items", {.rows = 3000, .page_size = 16384, .seed = 9}},
                    TParallelCase{"messages_38", "sms-38", "message", {}},
                    TParallelCase{"messages_51", "sms-51", "message", {}}),
    [](const testing::TestParamInfo<TParallelCase>& info) { return std::string(info.param.name); });

// The fixtures hold what makes the merge work: records on freed overflow pages, and copies of
// one record on several pages, which the threads meet apart.
TEST(ParallelCarve, TheCarvingFixtureHoldsJoinedRecordsAndCopies) {
  const TCarveResult single = CarveFile(FixtureOf({"carving", "carving", "items", {}}).path, "items", true, 1);
  EXPECT_GT(single.stats.overflow_joined, 0);
  EXPECT_GT(single.stats.dropped_duplicate, 0);
}

// The message parser carves on several threads too: every message, value and flag as one
// thread gives them, in the same order, after the same counts.
TEST(ParallelCarve, TheMessageParserFindsOnEveryThreadCountWhatOneThreadFinds) {
  for (const TParallelCase& c :
       {TParallelCase{"messages_38", "sms-38", "message", {}}, TParallelCase{"messages_51", "sms-51", "message", {}},
        TParallelCase{"messages_small_pages", "sms-51", "message", {.page_size = 1024, .seed = 7}},
        TParallelCase{"messages_ios5", "sms-ios5", "message", {.page_size = 1024, .seed = 3}}}) {
    SCOPED_TRACE(c.name);
    const std::string& path = FixtureOf(c).path;
    const TParserSMS single(path, 1);
    const auto deleted =
        std::count_if(single.Items.begin(), single.Items.end(), [](const TMessage& m) { return m.Deleted; });
    ASSERT_GT(deleted, 0);
    for (const int threads : {2, 3, 8}) {
      SCOPED_TRACE(std::to_string(threads) + " threads");
      const TParserSMS parallel(path, threads);
      EXPECT_TRUE(SameMessages(parallel.Items, single.Items));
      EXPECT_EQ(parallel.CarveStats(), single.CarveStats());
    }
  }
}

// The shared carve of the table parsers with a carver that adds to two lists (calls of the old
// table, records of the newer one): each list and the cut-off flags come out as on one thread.
struct TCallCarve {
  std::vector<TZCallRecord> records;
  std::vector<TCall> calls;
  std::vector<bool> truncated;
  TCarveStats stats;
};

TCallCarve CarveCalls(const std::string& path, const char* table, TCallLayout layout, int threads) {
  TCallCarve carve;
  TParserInfo engine(path, table);
  carve.truncated = CarveTable<TCallCarver>(engine, threads, carve.records, carve.calls, layout);
  carve.stats = engine.Stats();
  return carve;
}

bool SameCalls(const TCallCarve& a, const TCallCarve& b) {
  const auto same_record = [](const TZCallRecord& x, const TZCallRecord& y) {
    return x.RowId == y.RowId && x.Answered == y.Answered && x.Originated == y.Originated &&
           std::memcmp(&x.ZDate, &y.ZDate, sizeof x.ZDate) == 0 &&
           std::memcmp(&x.ZDuration, &y.ZDuration, sizeof x.ZDuration) == 0 && x.ZAddress == y.ZAddress &&
           x.Deleted == y.Deleted && x.Unknown == y.Unknown;
  };
  const auto same_call = [](const TCall& x, const TCall& y) {
    return x.RowId == y.RowId && x.Address == y.Address && x.CallDate == y.CallDate &&
           std::memcmp(&x.CallDuration, &y.CallDuration, sizeof x.CallDuration) == 0 && x.Answered == y.Answered &&
           x.Deleted == y.Deleted && x.Unknown == y.Unknown;
  };
  return std::ranges::equal(a.records, b.records, same_record) && std::ranges::equal(a.calls, b.calls, same_call) &&
         a.truncated == b.truncated && a.stats == b.stats;
}

TEST(ParallelCarve, TheTableParsersSharedCarveKeepsEachListInTheOrderOfOneThread) {
  for (const TParallelCase& c :
       {TParallelCase{"calls_7", "calls-7", "call", {}}, TParallelCase{"calls_8", "calls-8", "ZCALLRECORD", {}}}) {
    SCOPED_TRACE(c.name);
    const TCallLayout layout = std::string(c.table) == "call" ? TCallLayout::Ios7 : TCallLayout::Ios8;
    const TCallCarve single = CarveCalls(FixtureOf(c).path, c.table, layout, 1);
    ASSERT_GT(single.records.size() + single.calls.size(), 0U);
    for (const int threads : {2, 3, 8}) {
      SCOPED_TRACE(std::to_string(threads) + " threads");
      EXPECT_TRUE(SameCalls(CarveCalls(FixtureOf(c).path, c.table, layout, threads), single));
    }
  }
}

// The small table carvers (notes, note bodies, persons, multi-values, entries, bookmarks)
// carve on several threads too: every record with all its values, in the order one thread
// finds them. Each record is written out whole, reals by their bits.
class TRecordText {
 public:
  TRecordText& operator<<(std::int64_t value) { return Add(std::to_string(value)); }
  TRecordText& operator<<(std::uint64_t value) { return Add(std::to_string(value)); }
  TRecordText& operator<<(bool value) { return Add(value ? "1" : "0"); }
  TRecordText& operator<<(double value) { return Add(std::to_string(std::bit_cast<std::uint64_t>(value))); }
  TRecordText& operator<<(const std::string& value) { return Add("\"" + value + "\""); }
  TRecordText& operator<<(const std::optional<std::vector<std::uint8_t>>& value) {
    return Add(value ? "[" + std::string(value->begin(), value->end()) + "]" : "none");
  }
  template <typename T, std::size_t N>
  TRecordText& operator<<(const std::array<T, N>& values) {
    for (const T& value : values) *this << value;
    return *this;
  }
  std::string Text() const { return out_.str(); }

 private:
  TRecordText& Add(const std::string& text) {
    out_ << text << '|';
    return *this;
  }
  std::ostringstream out_;
};

std::string Describe(const TNoteRecord& r) {
  return (TRecordText() << r.RowId << r.Integers << r.CreationDate << r.ModificationDate << r.Author << r.Texts
                        << r.Title << r.UnknownColumns)
      .Text();
}
std::string Describe(const TNoteBodyRecord& r) {
  return (TRecordText() << r.RowId << r.Column1 << r.Column2 << r.Owner << r.Content << r.Column5 << r.Column6 << r.Used
                        << r.UnknownColumns)
      .Text();
}
std::string Describe(const TABPersonRecord& r) {
  return (TRecordText() << r.RowId << r.Texts << r.Integers << r.Blob26 << r.UnknownColumns).Text();
}
std::string Describe(const TABMultiValueRecord& r) {
  return (TRecordText() << r.UID << r.RecordId << r.Property << r.Identifier << r.Label << r.Value << r.Guid << r.Used
                        << r.UnknownColumns)
      .Text();
}
std::string Describe(const TABMultiValueEntryRecord& r) {
  return (TRecordText() << r.ParentId << r.Key << r.Value << r.UnknownColumns).Text();
}
std::string Describe(const TBookMarksRecord& r) {
  return (TRecordText() << r.RowId << r.Column1 << r.Parent << r.Type << r.Title << r.Url << r.NumChildren << r.Integers
                        << r.Texts << r.Real14 << r.Blobs << r.UnknownColumns)
      .Text();
}

// Every record a carver of the type finds on that many threads, described, and its carve counts.
struct TSmallCarve {
  std::vector<std::string> records;
  TCarveStats stats;
};

template <typename TParser, typename... TArgs>
std::function<TSmallCarve(const std::string&, int)> CarveWith(TArgs... args) {
  return [=](const std::string& path, int threads) {
    const TParser parser(path, args..., threads);
    TSmallCarve carve;
    for (const auto& record : parser.Records()) carve.records.push_back(Describe(record));
    if (parser.Engine() != nullptr) carve.stats = parser.Engine()->Stats();
    return carve;
  };
}

struct TSmallCarverCase {
  const char* name;
  const char* schema;
  std::function<TSmallCarve(const std::string& path, int threads)> carve;
};

TEST(ParallelCarve, TheSmallTableCarversFindOnEveryThreadCountWhatOneThreadFinds) {
  const TSmallCarverCase cases[] = {
      {"notes", "notes", CarveWith<TParserNotes>()},
      {"note bodies", "notes", CarveWith<TParserNoteBody>()},
      {"persons", "addressbook", CarveWith<TParserAddressbook>(std::string("9.0"))},
      {"multi-values", "addressbook", CarveWith<TParserABMultiValue>()},
      {"multi-value entries", "addressbook", CarveWith<TParserABMultiValueEntry>()},
      {"bookmarks", "bookmarks", CarveWith<TParserBookMarks>()},
  };
  for (const TSmallCarverCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string& path = TableFixture(c.schema).path;
    const TSmallCarve single = c.carve(path, 1);
    ASSERT_GT(single.records.size(), 0U);
    for (const int threads : {2, 3, 8}) {
      SCOPED_TRACE(std::to_string(threads) + " threads");
      const TSmallCarve parallel = c.carve(path, threads);
      EXPECT_EQ(parallel.records, single.records);
      EXPECT_EQ(parallel.stats, single.stats);
    }
  }
}

}  // namespace
