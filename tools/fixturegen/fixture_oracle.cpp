/*
 * Works out what became of each fixture row by searching the finished database file for its marker
 * and its encoded record. A page map, built from dbstat and the freelist, names the area of any
 * hit. For a deleted row the record is compared byte for byte, first the part on its own page,
 * then its overflow pages, and a small record that fails is tried again as a cell whose first four
 * bytes a freeblock header replaced. The result goes to JSON and back for the tests to read.
 */
#include "tools/fixturegen/fixture_oracle.h"

#include <sqlite3.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace {

// SQLite stores its header fields big-endian: the bytes 0x10 0x00 read as 4096.
std::uint32_t Read16(const std::string& bytes, std::size_t offset) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset])) << 8) |
         static_cast<unsigned char>(bytes[offset + 1]);
}

std::uint32_t Read32(const std::string& bytes, std::size_t offset) {
  return (Read16(bytes, offset) << 16) | Read16(bytes, offset + 2);
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// What each page of the file is, and the free areas of the table's own pages.
class TFileMap {
 public:
  // Keeps references to the file's bytes and to the overflow page set, so both must outlive the
  // map. The dbstat pass has to run before the freelist walk, which then labels the pages that
  // dbstat does not list as part of a b-tree.
  TFileMap(const std::string& bytes, const std::string& path, const std::string& table,
           const std::set<std::uint32_t>& overflow_before)
      : bytes_(bytes), overflow_before_(overflow_before) {
    page_size_ = Read16(bytes, 16);
    // The 16-bit field cannot hold 65536, so the file format writes 1 for it.
    if (page_size_ == 1) page_size_ = 65536;
    // Byte 20 of the file header is the space reserved at the end of each page.
    usable_ = page_size_ - static_cast<unsigned char>(bytes[20]);
    // Indexed by page number, which starts at 1, so entry 0 stays unused.
    kinds_.assign(bytes.size() / page_size_ + 1, "other");
    ReadDbstat(path, table);
    std::uint32_t trunk = Read32(bytes, 32);
    // Stops at the end of the chain, at a page number outside the file, or at a trunk already
    // visited, so a looped chain ends too.
    while (trunk != 0 && trunk < kinds_.size() && kinds_[trunk] != "freelist-trunk") {
      kinds_[trunk] = "freelist-trunk";
      const std::size_t base = static_cast<std::size_t>(trunk - 1) * page_size_;
      const std::uint32_t count = Read32(bytes, base + 4);
      // A trunk holds the next trunk's number, the leaf count and then the leaf numbers, four
      // bytes each: with 3 leaves the header ends at byte 20 and the rest of the page is old
      // content.
      trunk_header_end_[trunk] = 8 + 4 * count;
      for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t leaf = Read32(bytes, base + 8 + 4 * i);
        // A freed page that once held overflow content keeps that origin in its label, since
        // deleted payloads are expected there.
        if (leaf < kinds_.size()) kinds_[leaf] = overflow_before_.count(leaf) != 0 ? "overflow" : "freelist-leaf";
      }
      trunk = Read32(bytes, base);
    }
  }

  std::uint32_t PageOf(std::int64_t offset) const { return static_cast<std::uint32_t>(offset / page_size_) + 1; }
  std::uint32_t PageSize() const { return page_size_; }
  std::uint32_t Usable() const { return usable_; }

  // Only table pages are divided further, by their b-tree header; trunk pages split at the end of
  // their leaf list, and other pages return their label unchanged. Whatever lies in the content
  // area outside a freeblock counts as "cell", including fragments too small to be a freeblock.
  std::string Classify(std::int64_t offset) const {
    const std::uint32_t page = PageOf(offset);
    const std::int64_t in_page = offset % page_size_;
    const std::string& kind = kinds_[page];
    if (kind == "freelist-trunk") return in_page < trunk_header_end_.at(page) ? "freelist-trunk-header" : kind;
    if (kind != "table-leaf" && kind != "table-interior") return kind;
    const std::size_t base = static_cast<std::size_t>(page - 1) * page_size_;
    // On page 1 the b-tree header follows the 100-byte file header; offsets stored in the header
    // still count from the start of the page.
    const std::size_t header = page == 1 ? 100 : 0;
    const bool leaf = static_cast<unsigned char>(bytes_[base + header]) == 13;
    // A leaf header takes 8 bytes and an interior one 12, with two bytes per cell pointer after
    // it: a leaf with 10 cells has its pointers end at byte 28.
    const std::int64_t pointers_end = header + (leaf ? 8 : 12) + 2 * Read16(bytes_, base + header + 3);
    std::int64_t content = Read16(bytes_, base + header + 5);
    // A stored 0 stands for 65536, which two bytes cannot express.
    if (content == 0) content = 65536;
    if (in_page < pointers_end) return "page-header";
    if (in_page < content) return "gap";
    // A freeblock begins with the offset of the next block and its own size, two bytes each, so
    // one at 3000 with size 40 covers bytes 3000 to 3039. Next offset 0 ends the chain.
    for (std::uint32_t block = Read16(bytes_, base + header + 1); block != 0; block = Read16(bytes_, base + block)) {
      if (in_page >= block && in_page < block + Read16(bytes_, base + block + 2)) return "freeblock";
      if (block + 4 > page_size_) break;
    }
    return "cell";
  }

 private:
  void ReadDbstat(const std::string& path, const std::string& table) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    // dbstat is a virtual table that SQLite offers only when built with it; without it the prepare
    // fails here.
    if (sqlite3_prepare_v2(db, "SELECT pageno, name, pagetype FROM dbstat", -1, &statement, nullptr) != SQLITE_OK) {
      sqlite3_close(db);
      throw std::runtime_error("dbstat is missing");
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
      const auto page = static_cast<std::uint32_t>(sqlite3_column_int64(statement, 0));
      const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
      const std::string type = reinterpret_cast<const char*>(sqlite3_column_text(statement, 2));
      if (page >= kinds_.size()) continue;
      // An index has its own name in dbstat, so the pages of the table's indexes are "other" and
      // not table pages.
      if (name != table) {
        kinds_[page] = name == "sqlite_schema" || name == "sqlite_master" ? "schema" : "other";
      } else {
        kinds_[page] = type == "leaf" ? "table-leaf" : type == "internal" ? "table-interior" : "table-overflow";
      }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
  }

  const std::string& bytes_;
  const std::set<std::uint32_t>& overflow_before_;
  std::uint32_t page_size_ = 0;
  std::uint32_t usable_ = 0;
  std::vector<std::string> kinds_;
  std::map<std::uint32_t, std::int64_t> trunk_header_end_;
};

// How many payload bytes SQLite keeps in a table leaf cell; the rest goes to overflow pages. With
// 4096 usable bytes the limit is 4061 and the minimum 489. A payload of 5000 keeps 489 + 4511 %
// 4092 = 908 bytes, which leaves exactly one full overflow page. A payload of 4500 would keep
// 4500, over the limit, so it falls back to 489.
std::int64_t LocalSize(std::int64_t payload, std::int64_t usable) {
  const std::int64_t max_local = usable - 35;
  if (payload <= max_local) return payload;
  const std::int64_t min_local = ((usable - 12) * 32 / 255) - 23;
  const std::int64_t local = min_local + (payload - min_local) % (usable - 4);
  return local <= max_local ? local : min_local;
}

// Compares bytes `from` up to but not including `to` of the needle with the file at `offset`,
// which is where needle byte `from` should lie, not byte 0. A range outside the file is no match.
bool Matches(const std::string& bytes, std::int64_t offset, const std::vector<std::uint8_t>& needle,
             std::size_t from, std::size_t to) {
  if (offset < 0 || offset + static_cast<std::int64_t>(to - from) > static_cast<std::int64_t>(bytes.size()))
    return false;
  return std::memcmp(bytes.data() + offset, needle.data() + from, to - from) == 0;
}

// A record whose cell head a freeblock's header took: the cell as SQLite wrote it (payload
// size, row id, record) whose bytes after its first four are all in the file, at a marker.
void FindLostHead(const std::string& bytes, const TFileMap& map, const TFixtureRow& row,
                  const std::vector<std::uint8_t>& payload, const std::vector<std::int64_t>& marker_offsets,
                  TOracleRow& out) {
  constexpr std::size_t kFreeblockHeader = 4;
  std::vector<std::uint8_t> cell;
  AppendSqliteVarint(cell, payload.size());
  AppendSqliteVarint(cell, static_cast<std::uint64_t>(row.row_id));
  const std::size_t head = cell.size();
  // Offset of the first serial type within the cell. With payload size, row id and header size of
  // one byte each it is 3, inside the four bytes lost. A row id of 200 needs two bytes, which
  // makes it 4, and the function returns.
  const std::size_t first_serial = head + (payload[0] < 0x80 ? 1 : 2);
  // Only where the header took part of the record header (else the serial types survive and
  // the record counts as intact).
  if (first_serial >= kFreeblockHeader) return;
  cell.insert(cell.end(), payload.begin(), payload.end());
  // The search skips the first four bytes, because only what follows them can still be found in
  // the file.
  const auto marker_at = std::search(cell.begin() + static_cast<std::ptrdiff_t>(kFreeblockHeader), cell.end(),
                                     row.marker.begin(), row.marker.end());
  if (marker_at == cell.end()) return;
  const std::int64_t marker_in_cell = marker_at - cell.begin();
  for (const std::int64_t offset : marker_offsets) {
    const std::int64_t start = offset - marker_in_cell;
    // The cell must lie on one page and match from its fifth byte on; the first four are checked
    // below as a freeblock header instead.
    if (start < 0 || map.PageOf(start) != map.PageOf(start + static_cast<std::int64_t>(cell.size()) - 1) ||
        !Matches(bytes, start + static_cast<std::int64_t>(kFreeblockHeader), cell, kFreeblockHeader, cell.size()))
      continue;
    // The four bytes are a freeblock's header: a size that holds the cell, now or before the
    // page's free space took the block in, and no next block or one further up the page.
    const std::int64_t in_page = start % map.PageSize();
    // The block may be larger than the cell, since SQLite merges neighbouring free space. For a
    // 60-byte cell at byte 3900 of a page with 4096 usable bytes, a size from 60 to 196 passes,
    // and the next block must be 0 or start at or after this block's end, with room for its own
    // header.
    const std::int64_t block = Read16(bytes, static_cast<std::size_t>(start) + 2);
    const std::int64_t next = Read16(bytes, static_cast<std::size_t>(start));
    if (block < static_cast<std::int64_t>(cell.size()) || in_page + block > map.Usable() ||
        (next != 0 && (next < in_page + block || next + static_cast<std::int64_t>(kFreeblockHeader) > map.Usable())))
      continue;
    // record_intact stays false here; the offset is where the first serial type used to be, and
    // the area is that of the cell's start.
    out.head_lost = true;
    out.record_offset = start + static_cast<std::int64_t>(first_serial);
    out.record_area = map.Classify(start);
    return;
  }
}

}  // namespace

TFixtureOracle ComputeOracle(const TFixtureRecipe& recipe, const TFixtureBuild& build) {
  if (build.oracle) return *build.oracle;
  const std::string bytes = ReadWholeFile(build.path);
  const TFileMap map(bytes, build.path, recipe.table, build.overflow_pages);
  TFixtureOracle oracle;
  // For a path without a slash, npos + 1 wraps to 0 and the whole path is taken.
  oracle.database = build.path.substr(build.path.find_last_of('/') + 1);
  oracle.table = recipe.table;
  oracle.tag = recipe.tag;
  oracle.page_size = static_cast<int>(map.PageSize());
  oracle.column_count = build.rows.empty() ? 0 : static_cast<int>(build.rows.front().values.size());

  // Every marker in the file, found in one pass: "<L|D><tag>#" and six digits.
  std::map<std::string, std::vector<std::int64_t>> found;
  const std::string key = recipe.tag + "#";
  // Starts at 1 because the letter before the key is read, so a hit at 0 could have none.
  for (std::size_t pos = bytes.find(key, 1); pos != std::string::npos; pos = bytes.find(key, pos + 1)) {
    const char letter = bytes[pos - 1];
    if ((letter != 'L' && letter != 'D') || pos + key.size() + 6 > bytes.size()) continue;
    // Stored under the whole marker text with the offset of its letter; offsets come out in
    // ascending order. One marker can occur several times, for example when SQLite moved a cell
    // and left the old copy behind.
    found[bytes.substr(pos - 1, 1 + key.size() + 6)].push_back(static_cast<std::int64_t>(pos - 1));
  }

  for (const TFixtureRow& row : build.rows) {
    TOracleRow out;
    out.marker = row.marker;
    out.row_id = row.row_id;
    out.deleted = row.deleted;
    out.planned = PlannedAreaName(row.planned);
    out.edited = row.edited;
    const auto it = found.find(row.marker);
    if (it != found.end())
      for (const std::int64_t offset : it->second)
        out.marker_locations.push_back({offset, map.PageOf(offset), map.Classify(offset)});
    if (row.deleted) {
      // The record as SQLite wrote it: header-size varint, serial types, body.
      const std::vector<std::uint8_t> payload = row.record.empty() ? EncodeSqliteRecord(row.values) : row.record;
      // The header-size varint takes one byte below 128, else two are assumed. It is left out of
      // the comparison, so a record counts as intact from its first serial type on.
      const std::size_t first_serial = payload[0] < 0x80 ? 1 : 2;
      const auto size = static_cast<std::int64_t>(payload.size());
      const std::int64_t local = LocalSize(size, map.Usable());
      out.big = local < size;
      const std::string marker = row.marker;
      // Only the part on the row's own page is searched, as the bytes there are contiguous. If the
      // marker lies beyond it, its locations are still listed but the record is not checked.
      const auto marker_at = std::search(payload.begin() + static_cast<std::ptrdiff_t>(first_serial),
                                         payload.begin() + local, marker.begin(), marker.end());
      if (marker_at != payload.begin() + local && it != found.end()) {
        const std::int64_t marker_offset = marker_at - payload.begin();
        for (const std::int64_t offset : it->second) {
          // Turns a marker hit into the place of the first serial type: a marker at file offset
          // 10050 that sits at payload byte 50 after a one-byte header size gives 10001.
          const std::int64_t start = offset - (marker_offset - static_cast<std::int64_t>(first_serial));
          if (!Matches(bytes, start, payload, first_serial, static_cast<std::size_t>(local))) continue;
          out.record_intact = true;
          out.local_intact = true;
          out.record_offset = start;
          out.record_area = map.Classify(start);
          // The first matching copy in file order is the one reported.
          break;
        }
      }
      if (out.record_intact && out.big) {
        // Each overflow page's content must still be in the file, at byte 4 of a page.
        const std::int64_t chunk = map.Usable() - 4;
        // Each overflow page starts with the four-byte number of the next one, which leaves 4092
        // content bytes on a page with 4096 usable. The chain is not followed: a chunk counts as
        // present if some page holds it. One missing chunk ends the loop and leaves local_intact
        // true, which marks a fragment.
        for (std::int64_t from = local; from < size && out.record_intact; from += chunk) {
          const std::int64_t to = std::min(size, from + chunk);
          bool seen = false;
          const auto file_size = static_cast<std::int64_t>(bytes.size());
          for (std::int64_t page = 0; !seen && (page + 1) * map.PageSize() <= file_size; ++page)
            seen = Matches(bytes, page * map.PageSize() + 4, payload, static_cast<std::size_t>(from),
                           static_cast<std::size_t>(to));
          out.record_intact = seen;
        }
        // Replaces the area of the local part, while record_offset still points at that part on
        // its own page.
        if (out.record_intact) out.record_area = "overflow";
      }
      if (!out.record_intact && !out.big && it != found.end()) FindLostHead(bytes, map, row, payload, it->second, out);
    }
    oracle.rows.push_back(std::move(out));
  }
  return oracle;
}

// Optional facts are written only when set, and the record fields only for deleted rows, so
// FromJson must cope without them. "survived" is derived from the locations and is not read back.
TJsonValue TFixtureOracle::ToJson() const {
  TJsonValue::TArray rows_json;
  for (const TOracleRow& row : rows) {
    TJsonValue::TArray locations;
    for (const TOracleLocation& l : row.marker_locations)
      locations.push_back(TJsonValue::TObject{
          {"offset", l.offset}, {"page", static_cast<std::int64_t>(l.page)}, {"area", l.area}});
    TJsonValue::TObject object{{"marker", row.marker},          {"rowid", row.row_id},
                               {"deleted", row.deleted},        {"survived", !row.marker_locations.empty()},
                               {"locations", std::move(locations)}};
    if (row.edited) object["edited"] = true;
    if (row.deleted) {
      object["planned"] = row.planned;
      object["record_intact"] = row.record_intact;
      object["local_intact"] = row.local_intact;
      object["record_area"] = row.record_area;
      object["record_offset"] = row.record_offset;
      object["big"] = row.big;
      if (row.head_lost) object["head_lost"] = true;
    }
    rows_json.push_back(std::move(object));
  }
  TJsonValue::TObject object{{"database", database},   {"table", table},
                             {"tag", tag},             {"page_size", page_size},
                             {"column_count", column_count}, {"rows", std::move(rows_json)}};
  if (damaged_page != 0) {
    object["damaged_page"] = static_cast<std::int64_t>(damaged_page);
    object["damage"] = damage;
  }
  return object;
}

TFixtureOracle TFixtureOracle::FromJson(const TJsonValue& json) {
  TFixtureOracle oracle;
  oracle.database = json["database"].AsString();
  oracle.table = json["table"].AsString();
  oracle.tag = json["tag"].AsString();
  oracle.page_size = static_cast<int>(json["page_size"].AsInt());
  oracle.column_count = static_cast<int>(json["column_count"].AsInt());
  if (!json["damaged_page"].IsNull()) {
    oracle.damaged_page = static_cast<int>(json["damaged_page"].AsInt());
    oracle.damage = json["damage"].AsString();
  }
  for (const TJsonValue& r : json["rows"].AsArray()) {
    TOracleRow row;
    row.marker = r["marker"].AsString();
    row.row_id = r["rowid"].AsInt();
    row.deleted = r["deleted"].AsBool();
    row.planned = r["planned"].AsString();
    row.record_intact = r["record_intact"].AsBool();
    // Without a local_intact entry the record's own state is used, as a whole record implies a
    // whole local part.
    row.local_intact = r["local_intact"].IsNull() ? row.record_intact : r["local_intact"].AsBool();
    row.edited = !r["edited"].IsNull() && r["edited"].AsBool();
    row.record_area = r["record_area"].AsString();
    // -1 matches the field's default and means no record was found.
    row.record_offset = r["record_offset"].IsNull() ? -1 : r["record_offset"].AsInt();
    row.big = r["big"].AsBool();
    row.head_lost = !r["head_lost"].IsNull() && r["head_lost"].AsBool();
    for (const TJsonValue& l : r["locations"].AsArray())
      row.marker_locations.push_back(
          {l["offset"].AsInt(), static_cast<std::uint32_t>(l["page"].AsInt()), l["area"].AsString()});
    oracle.rows.push_back(std::move(row));
  }
  return oracle;
}

void WriteOracle(const TFixtureOracle& oracle, const std::string& path) {
  // Written beside and renamed into place: a reader never sees half an oracle.
  const std::string work = path + ".writing-" + std::to_string(getpid()) + "-" + std::to_string(std::random_device()());
  {
    std::ofstream out(work, std::ios::binary | std::ios::trunc);
    out << oracle.ToJson().Write(1);
    // Flushing brings out write errors that buffering would hide, before the old oracle is
    // replaced.
    if (!out.flush()) {
      std::remove(work.c_str());
      throw std::runtime_error("cannot write " + path);
    }
  }
  // The inner block has closed the stream by now, so the renamed file is complete.
  if (std::rename(work.c_str(), path.c_str()) != 0) {
    std::remove(work.c_str());
    throw std::runtime_error("cannot write " + path);
  }
}

TFixtureOracle ReadOracle(const std::string& path) { return TFixtureOracle::FromJson(ParseJson(ReadWholeFile(path))); }
