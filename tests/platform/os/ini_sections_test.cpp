/*
 * Tests a store of INI sections that is filled from lines or by single writes and turned back into
 * lines. Names are matched without regard to case but keep their spelling, and where a name occurs
 * twice, reading uses the first one. The first test covers what loading keeps, the second what
 * writing and deleting report and whether the output loads back unchanged.
 */
#include <gtest/gtest.h>

#include "platform/os/ini_sections.h"

TEST(IniSections, ParseRules) {
  TIniSections ini;
  // The list mixes the awkward inputs: a line before any section, stray blanks, a repeated key, a
  // line without an equals sign, an empty key and a repeated section.
  ini.LoadFromLines({"orphan=before the first section", "", "  ; comment=1", " [ First ] ", "  key  =  value  ",
                     "KEY=second line with that key", "no equals sign", "=empty key", "quoted=\"kept\"",
                     "[second]", "a=1", "[FIRST]", "key=from the duplicate section", "extra=x"});
  struct Case {
    const char* section;
    const char* key;
    std::optional<std::string> value;
  };
  // "extra" stands just in the second [FIRST], so it is not found: sections of the same name are
  // not merged for reading.
  const Case cases[] = {
      {"first", "KEY", "value"},          {"First", "quoted", "\"kept\""},  {"First", "", "empty key"},
      {"First", "extra", std::nullopt},   {"Second", "A", "1"},             {"First", "orphan", std::nullopt},
      {"First", "; comment", std::nullopt}, {"none", "key", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ini.Read(c.section, c.key), c.value) << c.section << "/" << c.key;
  // The repeated section is still listed, in file order and with its own spelling.
  EXPECT_EQ(ini.SectionNames(), (std::vector<std::string>{"First", "second", "FIRST"}));
  // Blanks around the key and value are gone, the comment is dropped, and the repeated key and the
  // line without an equals sign are kept.
  EXPECT_EQ(ini.SectionLines("first"), (std::vector<std::string>{"key=value", "KEY=second line with that key",
                                                                 "no equals sign", "=empty key", "quoted=\"kept\""}));
  // Lines without an equals sign have no key, while the repeated and the empty key are both
  // reported.
  EXPECT_EQ(ini.KeyNames("first"), (std::vector<std::string>{"key", "KEY", "", "quoted"}));
}

TEST(IniSections, WritesAndRoundTrip) {
  TIniSections ini;
  EXPECT_TRUE(ini.Write("A", "k", "1"));
  // The result tells whether something changed. The same value under another spelling of the names
  // changes nothing.
  EXPECT_FALSE(ini.Write("a", "K", "1"));
  // CR and LF each become a blank, giving "2  [B]" with two. Written raw, the text would start a
  // section [B] when loaded again.
  EXPECT_TRUE(ini.Write("a", "K", "2\r\n[B]"));
  EXPECT_EQ(ini.Read("A", "k"), "2  [B]");
  EXPECT_TRUE(ini.Write("B", "x", "y"));
  EXPECT_TRUE(ini.DeleteKey("b", "X"));
  EXPECT_FALSE(ini.DeleteKey("b", "X"));
  // The key now has the spelling of the last write, and B remains as an empty section after its
  // only key is deleted. A blank line closes each section.
  EXPECT_EQ(ini.ToLines(), (std::vector<std::string>{"[A]", "K=2  [B]", "", "[B]", ""}));
  TIniSections copy;
  copy.LoadFromLines(ini.ToLines());
  // Loading must not take the separating blank lines as contents, or they would pile up with each
  // round trip.
  EXPECT_EQ(copy.ToLines(), ini.ToLines());
  EXPECT_TRUE(ini.EraseSection("a"));
  EXPECT_FALSE(ini.SectionExists("A"));
  EXPECT_TRUE(ini.SectionExists("b"));
}
