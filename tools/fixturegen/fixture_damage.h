#pragma once
// Damaged fixture databases: one page of a finished file overwritten with bytes of no
// meaning, as a bad sector or a torn write leaves it. The page is an interior page of a
// table's b-tree (below its root), the table's root page, the schema part of page 1, or all of
// page 1 with the file header.
#include <cstdint>
#include <string>

#include "tools/fixturegen/fixture_db.h"

enum class TPageDamage { None, Interior, Root, SchemaPage, Header };

// The page (file page number) that the damage of the table goes to.
std::uint32_t FixturePageToDamage(sqlite3* db, const std::string& table, TPageDamage damage);
const char* FixtureDamageName(TPageDamage damage);
// Overwrites the page (page 1 from byte 100 on for the schema damage) with seeded noise.
void DamageFixturePage(const std::string& path, std::uint32_t page, std::uint32_t page_size, TPageDamage damage,
                       std::uint64_t seed);
// Both for a closed database file; returns the page overwritten.
std::uint32_t DamageFixtureFile(const std::string& path, const std::string& table, TPageDamage damage,
                                std::uint64_t seed = 1);
