#pragma once
// Damaged fixture databases: one page of a finished file overwritten with bytes of no
// meaning, as a bad sector or a torn write leaves it. The page is an interior page of a
// table's b-tree (below its root), the table's root page, the schema part of page 1, or all of
// page 1 with the file header. Or one page whose bytes stay but that the file misdescribes,
// as a faulty tool leaves it: a leaf of the table also listed on the freelist, or the table's
// (interior) root page with the type byte of a leaf.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/fixturegen/fixture_db.h"

enum class TPageDamage { None, Interior, Root, SchemaPage, Header, FreelistedLeaf, RootTypedLeaf };

// The page (file page number) that the damage of the table goes to.
std::uint32_t FixturePageToDamage(sqlite3* db, const std::string& table, TPageDamage damage);
const char* FixtureDamageName(TPageDamage damage);
// Whether the damage of that name (the oracle's) overwrote its page: its records are lost.
bool FixtureDamageLosesPage(const std::string& name);
// Overwrites the page (page 1 from byte 100 on for the schema damage) with seeded noise, or
// lists it on the freelist, or gives it a leaf's type byte.
void DamageFixturePage(const std::string& path, std::uint32_t page, std::uint32_t page_size, TPageDamage damage,
                       std::uint64_t seed);
// Changes a closed database file's bytes in place (all of them read, edited, written back).
void EditFixtureFile(const std::string& path, const std::function<void(std::vector<std::uint8_t>& bytes)>& edit);
// Both for a closed database file; returns the page overwritten.
std::uint32_t DamageFixtureFile(const std::string& path, const std::string& table, TPageDamage damage,
                                std::uint64_t seed = 1);
