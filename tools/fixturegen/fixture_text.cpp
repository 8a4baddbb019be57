/*
 * Makes filler text for fixture rows. Both functions draw from the caller's generator, so the same
 * seed and order of calls give the same text.
 */
#include "tools/fixturegen/fixture_text.h"

namespace {

constexpr const char* kWords[] = {"alpha", "bravo",  "charlie", "delta", "echo", "foxtrot",  "golf",  "hotel",
                                  "india", "juliet", "kilo",    "lima",  "mike", "november", "oscar", "papa"};

}  // namespace

std::string FixtureGuid(std::mt19937_64& random) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string guid;
  for (int i = 0; i < 36; ++i) guid += (i == 8 || i == 13 || i == 18 || i == 23) ? '-' : kHex[random() % 16];
  return guid;
}

std::string FixtureWords(std::mt19937_64& random, std::size_t length) {
  std::string text;
  while (text.size() < length) {
    if (!text.empty()) text += ' ';
    text += kWords[random() % 16];
  }
  // Cuts the last word to reach the exact length: "alpha bravo" at 8 becomes "alpha br".
  text.resize(length);
  return text;
}
