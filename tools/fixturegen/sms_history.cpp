#include "tools/fixturegen/sms_history.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>

#include "tools/fixturegen/fixture_damage.h"
#include "tools/fixturegen/fixture_oracle.h"
#include "tools/fixturegen/fixture_text.h"

namespace {

// Words of several scripts: Chinese, Japanese, Korean, Hebrew and Arabic (written right to
// left), Cyrillic, Greek, accented Latin, emoji (beyond the first plane, one with a joiner
// sequence), and a name with an ampersand, which drawing must not take for an accelerator mark.
const std::vector<std::string>& UnicodeWords() {
  static const std::vector<std::string> words = {
      "\xE4\xBD\xA0\xE5\xA5\xBD",                          // 你好
      "\xE4\xB8\x96\xE7\x95\x8C",                          // 世界
      "\xE3\x81\x82\xE3\x82\x8A\xE3\x81\x8C\xE3\x81\xA8\xE3\x81\x86",  // ありがとう
      "\xEC\x95\x88\xEB\x85\x95",                          // 안녕
      "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D",                  // שלום
      "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7",          // مرحبا
      "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",  // привет
      "\xCE\xBA\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1",  // καλημέρα
      "cr\xC3\xA8me",                                      // crème
      "na\xC3\xAFve",                                      // naïve
      "\xF0\x9F\x98\x80",                                  // grinning face
      "\xF0\x9F\x8E\x89",                                  // party popper
      "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7",  // family (joined)
      "\xE2\x9D\xA4\xEF\xB8\x8F",                          // red heart with its variation selector
      "ok",
      "AT&T",
  };
  return words;
}

// Words of those scripts, at least `bytes` long (never cut inside a character).
std::string UnicodeText(std::mt19937_64& random, std::size_t bytes) {
  const auto& words = UnicodeWords();
  std::string text;
  while (text.size() < bytes) {
    if (!text.empty()) text += ' ';
    text += words[random() % words.size()];
  }
  return text;
}

struct THistory {
  TFixtureDb& db;
  const TFixtureRecipe& recipe;
  TFixtureBuild& build;
  std::mt19937_64 random;
  int inserted = 0;

  TFixtureRow& Row(int n) { return build.rows[static_cast<std::size_t>(n)]; }

  // Inserts the rows up to `end` (their fates already decided); `text` may give a row's text.
  void InsertUpTo(int end, const std::function<std::string(int n, const std::string& marker)>& text = {}) {
    db.Begin();
    if (inserted == 0)
      for (const std::string& sql : recipe.setup_sql) db.Exec(sql);
    for (; inserted < end; ++inserted) {
      TFixtureRow& row = Row(inserted);
      if (recipe.before_row) recipe.before_row(db, inserted);
      row.values = recipe.make_row(inserted, row.marker);
      if (text) {
        const std::string made = text(inserted, row.marker);
        if (!made.empty()) Set(inserted, "text", made);
      }
      row.row_id = db.Insert(recipe.table, row.values);
      if (recipe.after_row) recipe.after_row(db, inserted, row.row_id);
    }
    db.Commit();
    const std::set<std::uint32_t> overflow = FixtureOverflowPages(db, recipe.table);
    build.overflow_pages.insert(overflow.begin(), overflow.end());
  }

  // Deletes the rows (in the order given), reading their records first.
  void Delete(const std::vector<int>& numbers, TPlannedArea area, const std::function<void()>& after = {}) {
    std::vector<TFixtureRow*> rows;
    for (const int n : numbers) {
      TFixtureRow& row = Row(n);
      if (!row.deleted) throw std::logic_error("a row deleted that was planned to stay");
      row.planned = area;
      rows.push_back(&row);
    }
    DeleteFixtureRows(db, recipe.table, rows, after);
  }

  // A value of row n as the table now holds it, by column name.
  std::size_t Column(int n, const std::string& name) {
    const std::vector<std::string> names = recipe.column_names(n);
    const auto it = std::find(names.begin(), names.end(), name);
    if (it == names.end()) throw std::logic_error("no column " + name);
    return static_cast<std::size_t>(it - names.begin());
  }
  const TFixtureValue& Get(int n, const std::string& name) { return Row(n).values[Column(n, name)]; }
  void Set(int n, const std::string& name, TFixtureValue value) { Row(n).values[Column(n, name)] = std::move(value); }
  // Changes values of a written row, keeping the version it had.
  void Update(int n, const std::vector<std::pair<std::string, TFixtureValue>>& changes) {
    TFixtureRow& row = Row(n);
    row.older_values.push_back(row.values);
    std::string sql = "UPDATE " + recipe.table + " SET ";
    std::vector<TFixtureValue> values{row.row_id};
    for (std::size_t i = 0; i < changes.size(); ++i) {
      sql += (i == 0 ? "" : ", ") + changes[i].first + " = ?" + std::to_string(i + 2);
      values.push_back(changes[i].second);
      Set(n, changes[i].first, changes[i].second);
    }
    Exec(sql + " WHERE ROWID = ?1", values);
  }

  void Exec(const std::string& sql, const std::vector<TFixtureValue>& values) {
    TFixtureStatement statement(db.Handle(), sql);
    statement.BindAll(values);
    statement.Step();
  }
};

// The rows a share of which is picked at random (without repeats), in row order.
std::vector<int> Pick(std::mt19937_64& random, int from, int to, int percent) {
  std::vector<int> picked;
  std::uniform_int_distribution<int> dice(0, 99);
  for (int n = from; n < to; ++n)
    if (dice(random) < percent) picked.push_back(n);
  return picked;
}

void Mark(TFixtureBuild& build, const TFixtureRecipe& recipe, const std::vector<int>& numbers) {
  for (const int n : numbers) {
    TFixtureRow& row = build.rows[static_cast<std::size_t>(n)];
    row.deleted = true;
    row.marker = MakeMarker(false, recipe.tag, n);
  }
}

int ChatOf(const TFixtureRecipe& recipe, int n) {
  // The recipe spreads its rows over its chats in turn (one chat each 20 rows).
  const int chats = std::max(4, recipe.row_count / 20);
  return n % chats;
}

void RunHistory(THistory& h, TSmsHistory history) {
  const TFixtureRecipe& recipe = h.recipe;
  const int total = static_cast<int>(h.build.rows.size());
  const int page_size = recipe.page_size;
  std::mt19937_64& random = h.random;
  switch (history) {
    case TSmsHistory::Scattered: {
      // Single messages here and there.
      const std::vector<int> gone = Pick(random, 0, total, 12);
      Mark(h.build, recipe, gone);
      h.InsertUpTo(total);
      h.Delete(gone, TPlannedArea::Scatter);
      break;
    }
    case TSmsHistory::Conversations: {
      // Every message of one conversation in eight, with the conversation itself.
      std::vector<int> gone;
      std::set<int> chats;
      for (int n = 0; n < total; ++n)
        if (ChatOf(recipe, n) % 8 == 2) {
          gone.push_back(n);
          chats.insert(ChatOf(recipe, n));
        }
      Mark(h.build, recipe, gone);
      h.InsertUpTo(total);
      h.Delete(gone, TPlannedArea::Conversation, [&] {
        for (const int chat : chats) {
          for (const char* sql : {"DELETE FROM chat_message_join WHERE chat_id = ?1",
                                  "DELETE FROM chat_handle_join WHERE chat_id = ?1", "DELETE FROM chat WHERE ROWID = ?1"})
            h.Exec(sql, {std::int64_t{chat + 1}});
        }
      });
      break;
    }
    case TSmsHistory::Reuse: {
      // Recent messages deleted, then read receipts and new messages written into that space,
      // then some of the messages whose records moved deleted as well (their moved records
      // go back to free space, next to what is left of the first ones).
      const int first_batch = total * 5 / 6;
      const int region = first_batch * 2 / 3;
      const std::vector<int> gone = Pick(random, region, first_batch, 30);
      std::vector<int> moved_then_gone;
      for (int n = region; n < first_batch; ++n)
        if (!std::binary_search(gone.begin(), gone.end(), n) && n % 8 == 3) moved_then_gone.push_back(n);
      const std::vector<int> later = Pick(random, first_batch, total, 10);
      Mark(h.build, recipe, gone);
      Mark(h.build, recipe, moved_then_gone);
      Mark(h.build, recipe, later);
      h.InsertUpTo(first_batch);
      h.Delete(gone, TPlannedArea::Scatter);
      // Read receipts: a sent message's record grows when its read date is set, and moves.
      const auto receipts = [&](int from, int to) {
        h.db.Begin();
        for (int n = from; n < to; ++n) {
          TFixtureRow& row = h.Row(n);
          if ((row.deleted && row.planned != TPlannedArea::None) || n % 2 == 0) continue;
          h.Update(n, {{"date_read", std::int64_t{std::get<std::int64_t>(h.Get(n, "date")) + 45}},
                       {"is_read", std::int64_t{1}}});
        }
        h.db.Commit();
      };
      receipts(first_batch / 2, first_batch);
      h.InsertUpTo(total);
      receipts(first_batch, total);
      h.Delete(moved_then_gone, TPlannedArea::Scatter);
      h.Delete(later, TPlannedArea::Scatter);
      break;
    }
    case TSmsHistory::Overflow: {
      // Long messages (one to three pages), most of them deleted, then new long messages that
      // take the freed overflow pages.
      const auto long_text = [&](int n, const std::string& marker) -> std::string {
        if (n % 3 != 1) return {};
        std::mt19937_64 words(static_cast<std::uint64_t>(n) * 7717 + 5);
        const std::size_t length = static_cast<std::size_t>(page_size) * (1 + n % 3) + static_cast<std::size_t>(n % 97);
        return marker + " " + FixtureWords(words, length);
      };
      const int first_batch = total * 5 / 6;
      std::vector<int> gone;
      for (int n = 0; n < first_batch; ++n)
        if ((n % 3 == 1 && n % 5 != 0) || n % 23 == 4) gone.push_back(n);
      Mark(h.build, recipe, gone);
      h.InsertUpTo(first_batch, long_text);
      h.Delete(gone, TPlannedArea::Overflow);
      h.InsertUpTo(total, long_text);
      break;
    }
    case TSmsHistory::Freelist: {
      // A long run of messages deleted (their pages emptied onto the freelist), a few more
      // here and there, then new messages that take some of the free pages.
      const int first_batch = total * 9 / 10;
      std::vector<int> gone;
      for (int n = first_batch / 4; n < first_batch / 2; ++n) gone.push_back(n);
      const std::vector<int> scattered = Pick(random, first_batch / 2, first_batch, 5);
      Mark(h.build, recipe, gone);
      Mark(h.build, recipe, scattered);
      h.InsertUpTo(first_batch);
      h.Delete(gone, TPlannedArea::Freelist);
      h.Delete(scattered, TPlannedArea::Scatter);
      h.InsertUpTo(total);
      break;
    }
    case TSmsHistory::Edited: {
      // Texts changed after they were sent (longer or shorter), a few messages deleted.
      const std::vector<int> edited = Pick(random, 0, total, 15);
      std::vector<int> gone;
      for (const int n : Pick(random, 0, total, 6))
        if (!std::binary_search(edited.begin(), edited.end(), n)) gone.push_back(n);
      Mark(h.build, recipe, gone);
      h.InsertUpTo(total);
      h.db.Begin();
      for (const int n : edited) {
        TFixtureRow& row = h.Row(n);
        std::mt19937_64 words(static_cast<std::uint64_t>(n) * 4241 + 9);
        const std::string text = row.marker + " edited " + FixtureWords(words, n % 2 == 0 ? 12 : 220);
        h.Update(n, {{"text", text}});
        row.edited = true;
      }
      h.db.Commit();
      h.Delete(gone, TPlannedArea::Scatter);
      break;
    }
    case TSmsHistory::ForeignCell: {
      // Every sixth message long; single messages deleted here and there.
      const auto long_text = [&](int n, const std::string& marker) -> std::string {
        if (n % 6 != 1) return {};
        std::mt19937_64 words(static_cast<std::uint64_t>(n) * 3301 + 7);
        return marker + " " + FixtureWords(words, 420 + static_cast<std::size_t>(n % 61));
      };
      const std::vector<int> gone = Pick(random, 0, total, 14);
      Mark(h.build, recipe, gone);
      h.InsertUpTo(total, long_text);
      h.Delete(gone, TPlannedArea::Scatter);
      break;
    }
    case TSmsHistory::Unicode: {
      // Texts of other scripts and emoji, some of them long; deletions, then new messages.
      const auto unicode_text = [&](int n, const std::string& marker) -> std::string {
        std::mt19937_64 words(static_cast<std::uint64_t>(n) * 6151 + 1);
        const std::size_t length =
            n % 10 == 4 ? static_cast<std::size_t>(page_size) * 2 + static_cast<std::size_t>(n % 53) : 20 + n % 140;
        return marker + " " + UnicodeText(words, length);
      };
      const int first_batch = total * 11 / 12;
      std::vector<int> gone = Pick(random, 0, first_batch, 15);
      for (int n = 0; n < first_batch; ++n)
        if (n % 10 == 4 && n % 20 != 4 && !std::binary_search(gone.begin(), gone.end(), n)) gone.push_back(n);
      std::sort(gone.begin(), gone.end());
      Mark(h.build, recipe, gone);
      h.InsertUpTo(first_batch, unicode_text);
      h.Delete(gone, TPlannedArea::Scatter);
      h.InsertUpTo(total, unicode_text);
      break;
    }
  }
}

std::size_t VarintAt(const std::vector<std::uint8_t>& bytes, std::size_t at, std::int64_t& value) {
  value = 0;
  for (std::size_t i = 0; i < 9 && at + i < bytes.size(); ++i) {
    const std::uint8_t b = bytes[at + i];
    if (i == 8) {
      value = (value << 8) | b;
      return 9;
    }
    value = (value << 7) | (b & 0x7F);
    if ((b & 0x80) == 0) return i + 1;
  }
  return 0;
}

// Where the text (column 2) of a record (header-size varint first) begins in it; 0 when the
// record is too short to tell.
std::size_t TextOffset(const std::vector<std::uint8_t>& record) {
  std::int64_t header_size = 0;
  std::size_t at = VarintAt(record, 0, header_size);
  std::int64_t body = header_size;
  for (int column = 0; column < 2; ++column) {
    std::int64_t type = 0;
    const std::size_t length = VarintAt(record, at, type);
    if (length == 0) return 0;
    at += length;
    body += type >= 12 ? (type - 12 - (type % 2)) / 2 : 0;
  }
  return body > 0 && static_cast<std::size_t>(body) < record.size() ? static_cast<std::size_t>(body) : 0;
}

// Writes into a few deleted records' texts a freed cell of another deleted row: a freeblock
// header (no next block, a size that leaves out the block's tail, which a later cell took)
// where the cell's payload size and row id were, then that row's record. Only where both lie
// whole on one page, in free space (the deleted record's bytes were found intact).
void PlantForeignCells(const std::string& path, const TFixtureRecipe& recipe, TFixtureBuild& build) {
  EditFixtureFile(path, [&](std::vector<std::uint8_t>& bytes) {
    const auto page_size = static_cast<std::size_t>(recipe.page_size);
    // The foreign cells: the deleted rows with the shortest records, each used once.
    std::vector<TFixtureRow*> foreign;
    for (TFixtureRow& row : build.rows)
      if (row.deleted && !row.record.empty() && row.record[0] < 0x80) foreign.push_back(&row);
    std::sort(foreign.begin(), foreign.end(),
              [](const TFixtureRow* a, const TFixtureRow* b) { return a->record.size() < b->record.size(); });
    std::size_t next_foreign = 0;
    constexpr std::size_t kPlants = 4;
    constexpr std::size_t kKeptText = 24;  // the marker and a word stay
    std::size_t planted = 0;
    for (TFixtureRow& row : build.rows) {
      if (planted == kPlants || next_foreign >= foreign.size()) break;
      if (!row.deleted || row.record.size() < 400 || row.record.size() >= page_size / 2) continue;
      const std::size_t text = TextOffset(row.record);
      if (text == 0) continue;
      const auto found = std::search(bytes.begin(), bytes.end(), row.record.begin(), row.record.end());
      if (found == bytes.end()) continue;
      const auto record_at = static_cast<std::size_t>(found - bytes.begin());
      const std::size_t record_end = record_at + row.record.size();
      if (record_at / page_size != (record_end - 1) / page_size) continue;
      const TFixtureRow& other = *foreign[next_foreign];
      if (&other == &row) continue;
      const std::size_t plant = record_at + text + kKeptText;
      const std::size_t cell = 4 + other.record.size();
      if (plant + cell > record_end) continue;
      ++next_foreign;
      const std::size_t block = cell * 2 / 3;
      bytes[plant] = 0;
      bytes[plant + 1] = 0;
      bytes[plant + 2] = static_cast<std::uint8_t>(block >> 8);
      bytes[plant + 3] = static_cast<std::uint8_t>(block);
      std::copy(other.record.begin(), other.record.end(), bytes.begin() + static_cast<std::ptrdiff_t>(plant + 4));
      row.planned = TPlannedArea::ForeignCell;
      ++planted;
    }
    if (planted == 0) throw std::runtime_error("no deleted record to plant a foreign cell in");
  });
}

}  // namespace

TFixtureBuild BuildSmsHistory(const TFixtureRecipe& recipe, const std::string& path, TSmsHistory history,
                              TPageDamage damage, std::uint64_t seed) {
  // Built under a name of its own and renamed into place at the end (tests that make the same
  // fixture at the same time never meet in one file).
  const std::string work = path + ".building-" + std::to_string(std::random_device()());
  TFixtureBuild build;
  build.path = work;
  build.rows.resize(static_cast<std::size_t>(recipe.row_count));
  for (int n = 0; n < recipe.row_count; ++n) {
    build.rows[static_cast<std::size_t>(n)].number = n;
    build.rows[static_cast<std::size_t>(n)].marker = MakeMarker(true, recipe.tag, n);
  }
  std::uint32_t damaged_page = 0;
  {
    TFixtureDb db(work, recipe.page_size);
    THistory h{db, recipe, build, std::mt19937_64(seed * 2654435761ULL + 17)};
    RunHistory(h, history);
    if (damage != TPageDamage::None) damaged_page = FixturePageToDamage(db.Handle(), recipe.table, damage);
    db.Close();
  }
  if (history == TSmsHistory::ForeignCell) PlantForeignCells(work, recipe, build);
  if (damage != TPageDamage::None) {
    // The oracle is made from the whole file; then one page is overwritten.
    auto oracle = std::make_shared<TFixtureOracle>(ComputeOracle(recipe, build));
    oracle->database = path.substr(path.find_last_of('/') + 1);
    oracle->damaged_page = static_cast<int>(damaged_page);
    oracle->damage = FixtureDamageName(damage);
    DamageFixturePage(work, damaged_page, static_cast<std::uint32_t>(recipe.page_size), damage, seed);
    build.oracle = std::move(oracle);
  }
  if (std::rename(work.c_str(), path.c_str()) != 0) {
    std::remove(work.c_str());
    throw std::runtime_error("cannot move the fixture into place: " + path);
  }
  build.path = path;
  return build;
}
