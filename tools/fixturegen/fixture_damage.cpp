#include "tools/fixturegen/fixture_damage.h"

#include <sqlite3.h>

#include <cstdio>
#include <random>
#include <stdexcept>
#include <vector>

std::uint32_t FixturePageToDamage(sqlite3* db, const std::string& table, TPageDamage damage) {
  if (damage == TPageDamage::SchemaPage || damage == TPageDamage::Header) return 1;
  TFixtureStatement root(db, "SELECT rootpage FROM sqlite_master WHERE name = ?1");
  root.Bind(1, table);
  if (!root.Step()) throw std::runtime_error("no table " + table);
  const auto root_page = static_cast<std::uint32_t>(root.ColumnInt(0));
  if (damage == TPageDamage::Root) return root_page;
  std::vector<std::uint32_t> interior;
  TFixtureStatement pages(db, "SELECT pageno FROM dbstat WHERE name = ?1 AND pagetype = 'internal'");
  pages.Bind(1, table);
  while (pages.Step())
    if (static_cast<std::uint32_t>(pages.ColumnInt(0)) != root_page)
      interior.push_back(static_cast<std::uint32_t>(pages.ColumnInt(0)));
  if (interior.empty()) throw std::runtime_error("the table has no interior page below its root");
  return interior[interior.size() / 2];
}

const char* FixtureDamageName(TPageDamage damage) {
  switch (damage) {
    case TPageDamage::Interior: return "interior";
    case TPageDamage::Root: return "root";
    case TPageDamage::SchemaPage: return "schema";
    case TPageDamage::Header: return "header";
    case TPageDamage::None: break;
  }
  return "";
}

void DamageFixturePage(const std::string& path, std::uint32_t page, std::uint32_t page_size, TPageDamage damage,
                       std::uint64_t seed) {
  const std::uint32_t from = damage == TPageDamage::SchemaPage ? 100 : 0;
  std::vector<unsigned char> bytes(page_size - from);
  std::mt19937_64 random(seed * 31 + page);
  for (auto& b : bytes) b = static_cast<unsigned char>(random());
  std::FILE* file = std::fopen(path.c_str(), "r+b");
  if (file == nullptr) throw std::runtime_error("cannot damage " + path);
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
      sqlite3_close(db);
      throw std::runtime_error("cannot open " + path);
    }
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
