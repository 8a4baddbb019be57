#include <gtest/gtest.h>

#include <cstdint>

#include "recovery/key_table.h"

TEST(KeyTable, EveryKeyIsKeptWithItsValueThroughGrowth) {
  // Key 0 and the largest key, keys that differ only in their high bits, and enough keys to
  // grow the table several times.
  TKeyTable table;
  const std::uint64_t kSpecial[] = {0, UINT64_MAX, 1ULL << 63, 1ULL << 32, 1};
  for (const std::uint64_t key : kSpecial) EXPECT_TRUE(table.Insert(key, static_cast<std::int64_t>(key % 1000) - 7));
  for (std::uint64_t i = 2; i < 5000; ++i) EXPECT_TRUE(table.Insert(i << 40, static_cast<std::int64_t>(i)));
  EXPECT_EQ(table.Count(), 5u + 4998u);
  for (const std::uint64_t key : kSpecial) {
    EXPECT_FALSE(table.Insert(key, 99)) << key;
    ASSERT_NE(table.Find(key), nullptr) << key;
    EXPECT_EQ(*table.Find(key), static_cast<std::int64_t>(key % 1000) - 7) << key;
  }
  for (std::uint64_t i = 2; i < 5000; ++i) ASSERT_EQ(*table.Find(i << 40), static_cast<std::int64_t>(i));
  EXPECT_FALSE(table.Contains(5000ULL << 40));
  EXPECT_FALSE(table.Contains(2));

  table.Assign(0, 41);
  table.Assign(3ULL << 40, 42);
  table.Assign(12345, 43);  // not there: nothing happens
  EXPECT_EQ(*table.Find(0), 41);
  EXPECT_EQ(*table.Find(3ULL << 40), 42);
  EXPECT_FALSE(table.Contains(12345));

  table.Clear();
  EXPECT_EQ(table.Count(), 0u);
  EXPECT_FALSE(table.Contains(0));
  EXPECT_FALSE(table.Contains(UINT64_MAX));
  table.Reserve(100);
  EXPECT_TRUE(table.Insert(0));
  EXPECT_TRUE(table.Contains(0));
}

TEST(KeyTable, InsertingAnotherTableAddsItsKeysAndKeepsTheValuesAlreadyThere) {
  TKeyTable table;
  TKeyTable other;
  for (std::uint64_t i = 1; i < 3000; ++i) EXPECT_TRUE(table.Insert(i << 20, static_cast<std::int64_t>(i)));
  // Half of the other's keys are there already, with other values; key 0 only in the other.
  for (std::uint64_t i = 1500; i < 6000; ++i) EXPECT_TRUE(other.Insert(i << 20, -static_cast<std::int64_t>(i)));
  EXPECT_TRUE(other.Insert(0, 77));
  table.InsertAll(other);
  EXPECT_EQ(table.Count(), 6000u);
  for (std::uint64_t i = 1; i < 6000; ++i)
    ASSERT_EQ(*table.Find(i << 20), i < 3000 ? static_cast<std::int64_t>(i) : -static_cast<std::int64_t>(i)) << i;
  EXPECT_EQ(*table.Find(0), 77);
  EXPECT_EQ(other.Count(), 4501u);  // the other stays as it was
}
