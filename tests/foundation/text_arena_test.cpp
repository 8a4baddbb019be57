#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/text_arena.h"

TEST(TextArena, TextsKeepTheirBytesWhileMoreAreAdded) {
  // Sizes around the block sizes: texts that fill a block, spill into the next one and exceed
  // the largest block each keep their own bytes.
  const std::size_t kSizes[] = {0, 1, 7, 4095, 4096, 4097, 100, std::size_t{5} << 20, 3, 8191};
  TTextArena texts;
  std::vector<std::pair<std::string, std::string_view>> kept;
  for (int round = 0; round < 300; ++round) {
    for (const std::size_t size : kSizes) {
      if (size > 4096 * 2 && round % 100 != 0) continue;
      std::string text(size, static_cast<char>('a' + (round + size) % 26));
      const std::string_view view = texts.Copy(text);
      kept.emplace_back(std::move(text), view);
    }
  }
  for (const auto& [text, view] : kept) ASSERT_EQ(view, text);
  EXPECT_GE(texts.BlockBytes(), std::size_t{15} << 20);
}

TEST(TextArena, JoinsPiecesAndClears) {
  TTextArena texts;
  texts.Reserve(16);
  EXPECT_EQ(texts.Join({"/var/", "", "mobile/", "x"}), "/var/mobile/x");
  EXPECT_EQ(texts.Join({"", ""}), "");
  const std::string_view long_text = texts.Join({std::string(20, 'x'), "y"});
  EXPECT_EQ(long_text, std::string(20, 'x') + "y");
  (void)texts.Copy("odd");
  struct TPair {
    std::int64_t a = 7;
    double b = 0.5;
  };
  const std::span<TPair> pairs = texts.NewArray<TPair>(3);
  ASSERT_EQ(pairs.size(), 3u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pairs.data()) % alignof(TPair), 0u);
  EXPECT_EQ(pairs[2].a, 7);
  EXPECT_TRUE(texts.NewArray<TPair>(0).empty());
  // Moved, the texts stay where they are; the arena moved from starts afresh.
  TTextArena moved = std::move(texts);
  EXPECT_EQ(long_text, std::string(20, 'x') + "y");
  EXPECT_EQ(texts.BlockBytes(), 0u);
  EXPECT_EQ(texts.Copy("again"), "again");
  EXPECT_EQ(moved.Copy("more"), "more");
  EXPECT_EQ(long_text, std::string(20, 'x') + "y");
  moved.Clear();
  EXPECT_EQ(moved.BlockBytes(), 0u);
}
