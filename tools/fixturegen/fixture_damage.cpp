/*
 * Picks one page of a closed SQLite file and spoils it, either by writing repeatable noise over it
 * or by changing a few bytes so that the file describes the page wrongly. The choice goes through
 * SQLite, which finds pages by sqlite_master and dbstat, while the change bypasses SQLite and goes
 * straight into the file. So the page number and page size are read first, the connection is
 * closed, and only then is the file written.
 */
#include "tools/fixturegen/fixture_damage.h"

#include <sqlite3.h>

#include <cstdio>
#include <functional>
#include <random>
#include <stdexcept>
#include <vector>

std::uint32_t FixturePageToDamage(sqlite3* db, const std::string& table, TPageDamage damage) {
  if (damage == TPageDamage::SchemaPage || damage == TPageDamage::Header) return 1;
  // A table's root page number comes from the schema; the lookup throws when the name is unknown.
  TFixtureStatement root(db, "SELECT rootpage FROM sqlite_master WHERE name = ?1");
  root.Bind(1, table);
  if (!root.Step()) throw std::runtime_error("no table " + table);
  const auto root_page = static_cast<std::uint32_t>(root.ColumnInt(0));
  if (damage == TPageDamage::Root || damage == TPageDamage::RootTypedLeaf) return root_page;
  if (damage == TPageDamage::FreelistedLeaf) {
    std::vector<std::uint32_t> leaves;
    // Sorting by path puts the leaves in b-tree order, so the one taken lies in the middle of the
    // table: of 7 leaves, the one at index 3.
    TFixtureStatement pages(db, "SELECT pageno FROM dbstat WHERE name = ?1 AND pagetype = 'leaf' ORDER BY path");
    pages.Bind(1, table);
    while (pages.Step()) leaves.push_back(static_cast<std::uint32_t>(pages.ColumnInt(0)));
    if (leaves.empty()) throw std::runtime_error("the table has no leaf page");
    return leaves[leaves.size() / 2];
  }
  std::vector<std::uint32_t> interior;
  TFixtureStatement pages(db, "SELECT pageno FROM dbstat WHERE name = ?1 AND pagetype = 'internal'");
  pages.Bind(1, table);
  while (pages.Step())
    if (static_cast<std::uint32_t>(pages.ColumnInt(0)) != root_page)
      interior.push_back(static_cast<std::uint32_t>(pages.ColumnInt(0)));
  // A root that is itself a leaf, or that points straight at leaves, leaves this list empty: the
  // table must be at least three levels deep.
  if (interior.empty()) throw std::runtime_error("the table has no interior page below its root");
  return interior[interior.size() / 2];
}

const char* FixtureDamageName(TPageDamage damage) {
  switch (damage) {
    case TPageDamage::Interior: return "interior";
    case TPageDamage::Root: return "root";
    case TPageDamage::SchemaPage: return "schema";
    case TPageDamage::Header: return "header";
    case TPageDamage::FreelistedLeaf: return "freelisted-leaf";
    case TPageDamage::RootTypedLeaf: return "root-typed-leaf";
    // No damage has an empty name, which FixtureDamageLosesPage takes as no page lost.
    case TPageDamage::None: break;
  }
  return "";
}

void EditFixtureFile(const std::string& path, const std::function<void(std::vector<std::uint8_t>& bytes)>& edit) {
  std::vector<std::uint8_t> bytes;
  {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) throw std::runtime_error("cannot read " + path);
    std::uint8_t buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(file);
  }
  edit(bytes);
  // Mode r+b writes over the old bytes without truncating, so an edit that shortens the vector
  // would leave the file's old tail in place.
  std::FILE* file = std::fopen(path.c_str(), "r+b");
  if (file == nullptr) throw std::runtime_error("cannot change " + path);
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  std::fclose(file);
  if (!written) throw std::runtime_error("cannot change " + path);
}

bool FixtureDamageLosesPage(const std::string& name) {
  return !name.empty() && name != FixtureDamageName(TPageDamage::FreelistedLeaf) &&
         name != FixtureDamageName(TPageDamage::RootTypedLeaf);
}

namespace {

std::uint32_t BigEndian32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
         static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
}

void PutBigEndian32(std::uint8_t* bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(value >> (24 - 8 * i));
}

// Adds the page to the leaves of the freelist's first trunk (there must be one with room).
void ListOnFreelist(std::vector<std::uint8_t>& bytes, std::uint32_t page, std::uint32_t page_size) {
  // SQLite's file header keeps the first trunk page at byte 32 and the count of free pages at byte
  // 36, both big-endian. A trunk of 0 means an empty freelist.
  const std::uint32_t trunk = BigEndian32(&bytes[32]);
  if (trunk == 0 || static_cast<std::size_t>(trunk) * page_size > bytes.size())
    throw std::runtime_error("the file has no freelist to list a page on");
  std::uint8_t* at = &bytes[static_cast<std::size_t>(trunk - 1) * page_size];
  const std::uint32_t count = BigEndian32(at + 4);
  // A trunk page holds the next trunk's number, its leaf count, then 4 bytes per leaf. With
  // 4096-byte pages a count of 1021 still fits one more (8 + 4 * 1022 = 4096), and 1022 is
  // refused.
  if (8 + 4 * (count + 1) > page_size) throw std::runtime_error("the freelist's first trunk is full");
  PutBigEndian32(at + 8 + 4 * count, page);
  PutBigEndian32(at + 4, count + 1);
  // The total in the file header must grow with the trunk's own count, or the freelist would
  // contradict itself as well as the table.
  PutBigEndian32(&bytes[36], BigEndian32(&bytes[36]) + 1);
}

}  // namespace

void DamageFixturePage(const std::string& path, std::uint32_t page, std::uint32_t page_size, TPageDamage damage,
                       std::uint64_t seed) {
  if (damage == TPageDamage::FreelistedLeaf) {
    EditFixtureFile(path, [&](std::vector<std::uint8_t>& bytes) { ListOnFreelist(bytes, page, page_size); });
    return;
  }
  if (damage == TPageDamage::RootTypedLeaf) {
    EditFixtureFile(path, [&](std::vector<std::uint8_t>& bytes) {
      // The b-tree header starts the page, except on page 1, where it follows the 100-byte file
      // header. Type 5 is an interior table page and 13 a table leaf; the rest of the page stays
      // as it was.
      std::uint8_t& type = bytes.at(static_cast<std::size_t>(page - 1) * page_size + (page == 1 ? 100 : 0));
      if (type != 5) throw std::runtime_error("the root page is no interior page");
      type = 13;
    });
    return;
  }
  const std::uint32_t from = damage == TPageDamage::SchemaPage ? 100 : 0;
  std::vector<unsigned char> bytes(page_size - from);
  // Mixing in the page number gives different pages different noise under one seed, while the same
  // seed and page repeat the same bytes.
  std::mt19937_64 random(seed * 31 + page);
  for (auto& b : bytes) b = static_cast<unsigned char>(random());
  std::FILE* file = std::fopen(path.c_str(), "r+b");
  if (file == nullptr) throw std::runtime_error("cannot damage " + path);
  // Pages count from 1, so page 3 of 4096 bytes starts at offset 8192.
  const bool written = std::fseek(file, static_cast<long>(page - 1) * page_size + from, SEEK_SET) == 0 &&
                       std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  std::fclose(file);
  if (!written) throw std::runtime_error("cannot damage " + path);
}

std::uint32_t DamageFixtureFile(const std::string& path, const std::string& table, TPageDamage damage,
                                std::uint64_t seed) {
  std::uint32_t page = 0;
  std::uint32_t page_size = 0;
  {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      // SQLite can hand back a connection even when opening fails, so it is closed on this path
      // too.
      sqlite3_close(db);
      throw std::runtime_error("cannot open " + path);
    }
    // Statements live inside this block or the calls it makes, so they are finalized before either
    // sqlite3_close, which refuses a connection that still has open statements.
    try {
      page = FixturePageToDamage(db, table, damage);
      TFixtureStatement size(db, "PRAGMA page_size");
      if (size.Step()) page_size = static_cast<std::uint32_t>(size.ColumnInt(0));
    } catch (...) {
      sqlite3_close(db);
      throw;
    }
    sqlite3_close(db);
  }
  DamageFixturePage(path, page, page_size, damage, seed);
  return page;
}
