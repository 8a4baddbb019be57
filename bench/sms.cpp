// The message parser on generated sms.db files of 100,000 and of 600,000 messages (about a fifth
// of them deleted) in a chat for every 20 messages: carving the deleted messages, reading the
// existing ones and the tables around them, and joining every message with its handle, chat and
// attachments, as the scan does, with the carve on one thread and on as many as it gains from. Figures: seconds, MB/s of file bytes, messages, and the peak
// resident memory of the whole. The yardstick is SQLite itself joining the same tables and
// reading every column of the result (what the sqlite3 command-line tool does with kJoinSql,
// without printing); with "--db PATH" the tool can be timed on the very same files. The carve
// of the deleted messages is also timed alone, and each run prints a digest of every message
// the parser gives (all fields, in order), so that two builds can be shown to give the same.
//   bench_sms [--db PATH]   (without --db the databases are generated into a temporary folder)
// PATH is the database of 100,000 messages; the one of 600,000 is kept beside it as
// PATH.600000 (written when missing). The case of 700,000 messages is the message table shaped
// like a phone's (every second message deleted; see bench/phone_messages.h), generated once
// into the build folder.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

#include "bench/bench_main.h"
#include "bench/peak_memory.h"
#include "bench/phone_messages.h"
#include "platform/base/files.h"
#include "platform/base/temp_folder.h"
#include "recovery/parser_sms.h"
#include "recovery/sms_readers.h"
#include "tests/recovery/support/message_digest.h"
#include "tools/fixturegen/schemas.h"

namespace {

constexpr int kMessages = 100000;
constexpr int kManyMessages = 600000;
constexpr int kPhoneMessages = 700000;

std::string g_database;

// The generated database of this many messages.
const std::string& Database(int messages) {
  static const ScopedTempFolder folder("tl_bench_");
  static std::map<int, std::string> paths;
  std::string& path = paths[messages];
  if (!path.empty()) return path;
  if (messages == kPhoneMessages) return path = PhoneMessagesDatabase();
  if (messages == kMessages && !g_database.empty()) return path = g_database;
  path = g_database.empty() ? folder.Path() + "sms-" + std::to_string(messages) + ".db"
                            : g_database + "." + std::to_string(messages);
  if (!PathExists(path)) {
    std::fprintf(stderr, "generating %s ...\n", path.c_str());
    TFixtureOptions options;
    options.rows = messages;
    WriteFixtureDatabase("sms-bench", path, options);
  }
  return path;
}

struct TJoinResult {
  std::int64_t messages = 0;
  std::int64_t deleted = 0;
  std::int64_t with_chat = 0;
  std::int64_t with_handle = 0;
  std::int64_t attachments = 0;
};

// What the scan does with the lists: chat titles of group chats from their members, then for
// each message its handle, its chat (the last pair wins) and its attachments.
TJoinResult ParseAndJoin(const std::string& path, int carve_threads) {
  TJoinResult result;
  const TParserSMS parser(path, carve_threads);
  TSQLiteDatabase db(path);
  const TParsercaht_message_join chat_messages(db);
  TParserChat chats(db);
  const TParserHandle handles(db);
  const TParserChat_Handle_join chat_handles(db);
  const TParser_message_attach_join message_attachments(db);
  const TParserAttach attachments(db);
  for (TChat& chat : chats.Items) {
    if (chat.RoomName.empty()) continue;
    std::string title;
    for (const TChatHandlePair& pair : chat_handles.PairsOfChat(chat.RowId))
      if (const TMSMHandle* handle = handles.Find(pair.HandleId)) title += (title.empty() ? "" : ", ") + handle->Id;
    chat.Identifier = title.empty() ? chat.RoomName : title;
  }
  for (const TMessage& m : parser.Items) {
    ++result.messages;
    result.deleted += m.Deleted ? 1 : 0;
    if (m.RowId == -1) continue;
    if (m.HandleId != -1 && handles.Find(m.HandleId) != nullptr) ++result.with_handle;
    if (m.Deleted) continue;
    if (const TChatMessagePair* pair = chat_messages.LastPairOfMessage(m.RowId)) {
      result.with_chat += chats.Find(pair->ChatId) != nullptr ? 1 : 0;
    }
    if (m.HasAttachments == 1)
      for (const TMessageAttachmentPair& pair : message_attachments.PairsOfMessage(m.RowId))
        result.attachments += attachments.Find(pair.AttachmentId) != nullptr ? 1 : 0;
  }
  return result;
}

void BM_ParseCarveAndJoin(benchmark::State& state) {
  const std::string& path = Database(static_cast<int>(state.range(0)));
  const double file_bytes = static_cast<double>(FileSizeOf(path).value_or(0));
  std::int64_t peak = 0;
  TJoinResult result;
  for (auto _ : state) {
    state.PauseTiming();
    ResetPeakMemory();
    const std::int64_t before = StatusBytes("VmRSS:");
    state.ResumeTiming();
    result = ParseAndJoin(path, static_cast<int>(state.range(1)));
    benchmark::DoNotOptimize(result);
    state.PauseTiming();
    peak = std::max(peak, StatusBytes("VmHWM:") - before);
    state.ResumeTiming();
  }
  state.counters["MB/s"] = benchmark::Counter(file_bytes * static_cast<double>(state.iterations()) / 1e6,
                                              benchmark::Counter::kIsRate);
  state.counters["file_MB"] = file_bytes / 1e6;
  state.counters["messages"] = static_cast<double>(result.messages);
  state.counters["deleted"] = static_cast<double>(result.deleted);
  state.counters["with_chat"] = static_cast<double>(result.with_chat);
  state.counters["with_handle"] = static_cast<double>(result.with_handle);
  state.counters["attachments"] = static_cast<double>(result.attachments);
  state.counters["peak_bytes"] = static_cast<double>(peak);
  state.counters["peak_x_file"] = static_cast<double>(peak) / file_bytes;
  const TParserSMS parser(path, static_cast<int>(state.range(1)));
  std::fprintf(stderr, "messages %lld threads %lld: messages digest %016llx of %zu messages\n",
               static_cast<long long>(state.range(0)), static_cast<long long>(state.range(1)),
               static_cast<unsigned long long>(MessagesDigest(parser.Items)), parser.Items.size());
}
// Second argument: the threads the carve runs on (0: as many as the file gains from).
BENCHMARK(BM_ParseCarveAndJoin)
    ->ArgsProduct({{kMessages, kManyMessages, kPhoneMessages}, {1, 0}})
    ->ArgNames({"messages", "threads"})
    ->Unit(benchmark::kMillisecond)->Iterations(3);

// The carve of the message table alone, as the parser runs it.
void BM_CarveMessages(benchmark::State& state) {
  const std::string& path = Database(static_cast<int>(state.range(0)));
  const double file_bytes = static_cast<double>(FileSizeOf(path).value_or(0));
  std::vector<TMessage> items;
  TCarveStats stats;
  for (auto _ : state) {
    items.clear();
    TParserInfo engine(path, "message");
    CarveTable<TMessageCarver>(engine, static_cast<int>(state.range(1)), items, engine.ColumnCount);
    stats = engine.Stats();
    benchmark::DoNotOptimize(items.data());
  }
  state.counters["MB/s"] = benchmark::Counter(file_bytes * static_cast<double>(state.iterations()) / 1e6,
                                              benchmark::Counter::kIsRate);
  state.counters["carved"] = static_cast<double>(items.size());
  state.counters["candidates"] = static_cast<double>(stats.candidates);
  std::fprintf(stderr, "messages %lld threads %lld: carved digest %016llx of %zu messages\n",
               static_cast<long long>(state.range(0)), static_cast<long long>(state.range(1)),
               static_cast<unsigned long long>(MessagesDigest(items)), items.size());
}
BENCHMARK(BM_CarveMessages)
    ->ArgsProduct({{kMessages, kManyMessages, kPhoneMessages}, {1, 0}})
    ->ArgNames({"messages", "threads"})
    ->Unit(benchmark::kMillisecond)->Iterations(3);

// Every message with its handle, its chats and their members, and its attachments.
constexpr char kJoinSql[] =
    "SELECT * FROM message m LEFT JOIN handle h ON h.ROWID = m.handle_id "
    "LEFT JOIN chat_message_join cm ON cm.message_id = m.ROWID LEFT JOIN chat c ON c.ROWID = cm.chat_id "
    "LEFT JOIN chat_handle_join ch ON ch.chat_id = c.ROWID "
    "LEFT JOIN message_attachment_join ma ON ma.message_id = m.ROWID "
    "LEFT JOIN attachment a ON a.ROWID = ma.attachment_id";

void BM_SqliteJoin(benchmark::State& state) {
  const std::string& path = Database(static_cast<int>(state.range(0)));
  std::int64_t rows = 0;
  for (auto _ : state) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(("file:" + path + "?immutable=1").c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                        nullptr) != SQLITE_OK) {
      state.SkipWithError("cannot open");
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, kJoinSql, -1, &statement, nullptr) != SQLITE_OK) state.SkipWithError("cannot prepare");
    rows = 0;
    while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
      ++rows;
      for (int i = 0, n = sqlite3_column_count(statement); i < n; ++i) {
        if (sqlite3_column_type(statement, i) == SQLITE_BLOB) {
          benchmark::DoNotOptimize(sqlite3_column_blob(statement, i));
        } else {
          benchmark::DoNotOptimize(sqlite3_column_text(statement, i));
        }
      }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_SqliteJoin)->Arg(kMessages)->Arg(kManyMessages)->Arg(kPhoneMessages)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return RunDatabaseBenchmarks(argc, argv, g_database); }
